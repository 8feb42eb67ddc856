/*
 * Test drivers that are steered through files in a folder. Each call reads its settings from those
 * files at call time, then appends one line describing itself and its result to the trace file.
 * TTrace owns the folder path and a mutex that serializes appends, so lines from concurrent
 * connection threads never interleave. The hand and member drivers take success from whether the
 * failure marker exists, and they fill their output parameters whether or not they succeed. The
 * police driver builds a default guest, overlays fields from a settings file, or returns null.
 */
#include "kindserver/TestDrivers.h"

#include <fstream>
#include <sstream>

namespace kindserver {
namespace {

// Turns CR and LF into two-character backslash sequences so that every traced call stays on one
// line of the trace. Other bytes, multibyte UTF-8 included, pass through unchanged. For example,
// the five bytes a, CR, LF, b become a\r\nb, seven characters.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// Gives the "=1" or "=0" suffix of a trace line.
std::string Result(bool ok) {
  return ok ? "1" : "0";
}

}  // namespace

void TTrace::Add(const std::string& line) {
  // The lock spans opening, writing and closing. The stream is a temporary, so it is flushed and
  // closed at the end of the statement, and each line is on disk before Add returns.
  std::lock_guard lock(mutex_);
  // Binary mode keeps '\n' as a single byte, so the trace has the same line breaks on every
  // platform.
  std::ofstream(Dir / "driver-trace.txt", std::ios::app | std::ios::binary) << line << '\n';
}

// Checked on every call, so a test can create or delete the marker between two requests to the
// same server.
bool TTrace::Fails() const {
  return std::filesystem::exists(Dir / "driver-fails");
}

// Reads the whole file and strips any run of trailing CR and LF: "B12\r\n" gives "B12", and inner
// line breaks stay. The fallback applies only when the file cannot be opened; an existing empty
// file yields an empty string.
std::string TTrace::Setting(const char* name, const std::string& fallback) const {
  std::ifstream in(Dir / name, std::ios::binary);
  if (!in) return fallback;
  std::stringstream text;
  text << in.rdbuf();
  std::string value = text.str();
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
  return value;
}

// Returns a pointer into a thread_local record, which stays valid until the same thread calls
// GetGuest again.
const TPoliceGuest* TTestPolice::GetGuest() {
  // One record per connection thread, so that a caller reads its record
  // while another thread fills its own.
  thread_local TPoliceGuest guest;
  // Resetting first means overrides from an earlier call on this thread never carry over into a
  // later call.
  guest = TPoliceGuest{};
  guest.RoomNo = "0101";
  guest.EnterTime = "2024-01-15 14:00:00";
  guest.IdCardNo = "110101199001011234";
  guest.Name = "张三丰";
  guest.Nationality = "汉族";
  guest.GenderID = "1";
  guest.CountryCode = "CHN";
  guest.ProvinceCode = "110000";
  guest.Address = "北京市东城区1号";
  guest.Birthday = "1990-01-01";
  bool none = false;
  // A missing or empty guest.txt yields no lines, so the defaults above stand.
  std::istringstream lines(Trace.Setting("guest.txt", ""));
  for (std::string line; std::getline(lines, line);) {
    // Removes the CR of CRLF files so that both field names and "none" still compare equal.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // "none" only sets the flag; the loop goes on and still applies later Field=Value lines,
    // though the caller then gets null.
    if (line == "none") none = true;
    // The split is at the first '=', so a value may itself contain '=': "Address=a=b" sets Address
    // to "a=b".
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string field = line.substr(0, eq), value = line.substr(eq + 1);
    // The two arrays are parallel and must keep the same order. An unknown field name matches
    // nothing and is ignored, and a later line for the same field overwrites an earlier one.
    std::string* fields[] = {&guest.RoomNo,      &guest.EnterTime,    &guest.IdCardNo,
                             &guest.Name,        &guest.Nationality,  &guest.GenderID,
                             &guest.CountryCode, &guest.ProvinceCode, &guest.Address,
                             &guest.Birthday};
    const char* names[] = {"RoomNo",   "EnterTime",   "IdCardNo",     "Name",    "Nationality",
                           "GenderID", "CountryCode", "ProvinceCode", "Address", "Birthday"};
    for (size_t i = 0; i < std::size(names); ++i) {
      if (field == names[i]) *fields[i] = value;
    }
  }
  Trace.Add(std::string("GetGuest()=") + (none ? "none" : "guest"));
  return none ? nullptr : &guest;
}

void TTestHand::ShowOptions() {
  Trace.Add("ShowOptions()");
}
bool TTestHand::OpenPort() {
  Trace.Add("OpenPort()=1");
  return true;
}
void TTestHand::Beep() {
  Trace.Add("Beep()");
}
bool TTestHand::ClosePort() {
  Trace.Add("ClosePort()=1");
  return true;
}
bool TTestHand::IssueHand(std::string& HandNo) {
  return CardOperation("IssueHand", HandNo);
}
bool TTestHand::ReadHand(std::string& HandNo) {
  return CardOperation("ReadHand", HandNo);
}
bool TTestHand::EraseHand(std::string& HandNo) {
  return CardOperation("EraseHand", HandNo);
}

// Shared body of the three card operations. The incoming HandNo is saved for the trace before it
// is overwritten. HandNo is then always set to the hand-no setting, or "A008" when that file is
// absent, even when the operation reports failure.
bool TTestHand::CardOperation(const char* name, std::string& HandNo) {
  const bool ok = !Trace.Fails();
  const std::string given = HandNo;
  HandNo = Trace.Setting("hand-no", "A008");
  Trace.Add(std::string(name) + "(" + Escaped(given) + ")=" + Result(ok));
  return ok;
}

bool TTestMember::WriteMemberCard(const std::string& CardNo, const std::string& Text1,
                                  const std::string& Text2, const std::string& Text3,
                                  int32_t Channel) {
  // Every arguments is written escaped and comma-separated, and Channel is written in decimal.
  const bool ok = !Trace.Fails();
  Trace.Add("WriteMemberCard(" + Escaped(CardNo) + "," + Escaped(Text1) + "," + Escaped(Text2) +
            "," + Escaped(Text3) + "," + std::to_string(Channel) + ")=" + Result(ok));
  return ok;
}

bool TTestMember::ReadMemberCard(bool ReadFlag, std::string& CardNo, std::string& Password,
                                 std::string& ExpireDate, std::string& GuestName,
                                 std::string& Score, int32_t Channel) {
  const bool ok = !Trace.Fails();
  // All incoming output values are joined without separators and traced inside brackets, so a test
  // can see what the caller passed in.
  const std::string given = CardNo + Password + ExpireDate + GuestName + Score;
  // These fixed values are written whether ok is true or false.
  CardNo = "M0001";
  Password = "pw-8765";
  ExpireDate = "2025-12-31";
  GuestName = "李四";
  Score = "1200";
  Trace.Add("ReadMemberCard(" + std::string(ReadFlag ? "true" : "false") + ",[" + Escaped(given) +
            "]," + std::to_string(Channel) + ")=" + Result(ok));
  return ok;
}

bool TTestMember::PrintMemberCard(const std::string& CardNo, const std::string& Text) {
  const bool ok = !Trace.Fails();
  Trace.Add("PrintMemberCard(" + Escaped(CardNo) + "," + Escaped(Text) + ")=" + Result(ok));
  return ok;
}

}  // namespace kindserver
