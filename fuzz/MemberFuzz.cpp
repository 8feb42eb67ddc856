// Raw bytes through the framing rules, UTF-8 check and dispatcher into the
// member-card handler, with a driver that succeeds on even and fails on odd
// requests of an input; a read fills every output.
#include <cstdint>

#include "FuzzServe.h"
#include "member/BaseMemberUnit.h"
#include "shell/InterfaceUnit.h"

namespace {

class TFuzzMember : public TBaseMember {
 public:
  bool WriteMemberCard(const std::string&, const std::string&, const std::string&,
                       const std::string&, int32_t) override {
    return Request % 2 == 0;
  }
  bool ReadMemberCard(bool, std::string& CardNo, std::string& Password, std::string& ExpireDate,
                      std::string& GuestName, std::string& Score, int32_t) override {
    CardNo = "M0001";
    Password = "pw";
    ExpireDate = "2025-12-31";
    GuestName = "李四";
    Score = "1200";
    return Request % 2 == 0;
  }
  bool PrintMemberCard(const std::string&, const std::string&) override { return Request % 2 == 0; }
  size_t Request = 0;
};

TFuzzMember* gDriver = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::StartUp(kMemberKind);
  gDriver = new TFuzzMember();
  MemberDriver = gDriver;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::TFakeConnection connection(std::string_view(reinterpret_cast<const char*>(data), size));
  fuzzing::Serve(connection, [](size_t requestIndex) { gDriver->Request = requestIndex; });
  return 0;
}
