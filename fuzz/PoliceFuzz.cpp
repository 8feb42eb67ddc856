// Raw bytes through the framing rules, UTF-8 check and dispatcher into the
// police handler. The handler does not read the request, so the driver's
// guest is made from it instead: its GenderID is the request's first bytes
// and its other fields the whole request, which puts GuestToXml's number
// conversion and the reply's encoding under the fuzzer too. Every third
// request finds no guest.
#include <cstdint>

#include "FuzzServe.h"
#include "police/BasePoliceUnit.h"
#include "shell/InterfaceUnit.h"

namespace {

class TFuzzPolice : public TBasePolice {
 public:
  const TPoliceGuest* GetGuest() override {
    if (Request % 3 == 2) return nullptr;
    Guest = TPoliceGuest{};
    Guest.GenderID = Text.substr(0, 12);
    Guest.Name = Text;
    Guest.Address = Text;
    return &Guest;
  }
  size_t Request = 0;
  std::string Text;
  TPoliceGuest Guest;
};

TFuzzPolice* gDriver = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::StartUp(kPoliceKind);
  gDriver = new TFuzzPolice();
  PoliceDriver = gDriver;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The guest's text is the input's first request as UTF-8 text (the driver
  // holds UTF-8, as the handler decodes it).
  gDriver->Text = std::string(input.substr(0, input.find('\0')));
  fuzzing::TFakeConnection connection(input);
  fuzzing::Serve(connection, [](size_t requestIndex) { gDriver->Request = requestIndex; });
  return 0;
}
