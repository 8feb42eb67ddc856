// Raw bytes through the framing rules, UTF-8 check and dispatcher into the
// hand-card handler, with a driver that succeeds on even and fails on odd
// requests of an input and leaves a hand number either way.
#include <cstdint>

#include "FuzzServe.h"
#include "hand/BaseHandUnit.h"
#include "shell/InterfaceUnit.h"

namespace {

class TFuzzHand : public TBaseHand {
 public:
  bool IssueHand(std::string& HandNo) override { return Answer(HandNo); }
  bool ReadHand(std::string& HandNo) override { return Answer(HandNo); }
  bool EraseHand(std::string& HandNo) override { return Answer(HandNo); }
  size_t Request = 0;

 private:
  bool Answer(std::string& HandNo) {
    HandNo = "A008";
    return Request % 2 == 0;
  }
};

TFuzzHand* gDriver = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::StartUp(kHandKind);
  gDriver = new TFuzzHand();
  HandDriver = gDriver;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::TFakeConnection connection(std::string_view(reinterpret_cast<const char*>(data), size));
  fuzzing::Serve(connection, [](size_t requestIndex) { gDriver->Request = requestIndex; });
  return 0;
}
