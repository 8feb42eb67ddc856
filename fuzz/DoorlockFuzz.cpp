// Raw bytes from a PMS connection through the real framing rules, UTF-8
// check, dispatcher, door-lock handler, record store and MF1 driver, with
// the encoder stand-in behind the driver. Within one input, every second
// request finds the encoder failing, so both outcomes are reached.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>

#include "FuzzServe.h"
#include "doorlock/OstrelMF1_2009DoorlockUnit.h"
#include "shell/InterfaceUnit.h"

namespace {

using ClearCardInfoFn = int32_t (*)(int32_t, int32_t, uint8_t);
ClearCardInfoFn gClearCard = nullptr;

void EncoderFailsOnOddRequests(size_t requestIndex) {
  if (requestIndex % 2) {
    setenv("MF1SIM_FAIL", "-3", 1);
  } else {
    unsetenv("MF1SIM_FAIL");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::StartUp(kDoorlockKind,
                   std::string("EncoderLibrary=") + DOORLOCK_ENCODER_LIBRARY + "\r\n");
  unsetenv("MF1SIM_CARD");
  unsetenv("MF1SIM_TRACE");
  unsetenv("MF1SIM_DELAY_MS");
  Doorlock = new TOstrelMF1_2009Doorlock();
  // The same handle the driver gets: the card is blanked before each input,
  // so that an input reads back only the cards it wrote itself.
  void* library = dlopen(DOORLOCK_ENCODER_LIBRARY, RTLD_NOW);
  if (library) gClearCard = reinterpret_cast<ClearCardInfoFn>(dlsym(library, "ClearCardInfo"));
  if (!gClearCard) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  unsetenv("MF1SIM_FAIL");
  gClearCard(1, 1, 0);
  fuzzing::TFakeConnection connection(std::string_view(reinterpret_cast<const char*>(data), size));
  fuzzing::Serve(connection, EncoderFailsOnOddRequests);
  fuzzing::TrimDatabase();
  return 0;
}
