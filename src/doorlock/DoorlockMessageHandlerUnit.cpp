/*
 * Parses a door-lock request, chooses the operation from the root's type attribute, runs it
 * through the installed Doorlock driver, and sends a fixed-shape XML reply ended by a zero byte,
 * logging each stage. An issue request's fields are read by their position among the root's
 * element children, not by their names. DoIssueCard only builds a TCardIssue, moved by the delay
 * settings. IssueCardWithRecords then chooses the validity, calls the driver and writes the
 * journal.
 */
#include "doorlock/DoorlockMessageHandlerUnit.h"

#include <charconv>
#include <pugixml.hpp>
#include <stdexcept>
#include <vector>

#include "config/LogFileUnit.h"
#include "config/SysOptionUnit.h"
#include "doorlock/BaseDoorlockUnit.h"
#include "doorlock/CardIssueUnit.h"
#include "shell/InterfaceUnit.h"
#include "shell/RequestXmlUnit.h"

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Only ASCII letters are folded; the bytes of multi-byte UTF-8 text are compared unchanged.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// The date sits at datePosition and the time in the next element; joined with a blank they are
// parsed as one value (positions 6 and 7 give check-in, 8 and 9 give check-out).
platform::TDateTime DateTimeAt(const std::vector<pugi::xml_node>& children, size_t datePosition) {
  std::string date = TextAt(children, datePosition);
  std::string time = TextAt(children, datePosition + 1);
  return platform::StrToDateTime(date + " " + time);
}

}  // namespace

bool BoolText(const std::string& text) {
  if (EqualsIgnoringCase(text, "true")) return true;
  std::string_view s = text;
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  // from_chars rejects a leading '+', so it is dropped here; for example " +1.5 " becomes "1.5",
  // which is true, while "0.0" is false.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The whole trimmed text must be one number, so "1x" and "yes" are false.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return false;
  return value != 0;
}

std::string TResponse::ToXml() const {
  // One allocation, with room for the 0x00 that SendResponse appends.
  std::string xml;
  // The fixed tags take 125 bytes and an int64 card number at most 20 more, so 160 also covers the
  // zero byte.
  xml.reserve(160 + RequestID.size() + ResultCode.size() + ResultMessage.size());
  xml += "<DoorResponse><RequestID>";
  xml += RequestID;
  xml += "</RequestID><ResultCode>";
  xml += ResultCode;
  xml += "</ResultCode><ResultMessage>";
  xml += ResultMessage;
  xml += "</ResultMessage><CardNo>";
  xml += std::to_string(CardNo);
  xml += "</CardNo></DoorResponse>";
  return xml;
}

void TDoorlockMessageHandler::HandleRequest(TConnection& connection, const std::string& request) {
  WriteLogLine("收到消息: \r\n" + request);

  pugi::xml_document document;
  const pugi::xml_node root = ParseRequest(document, request);

  std::string type;
  for (pugi::xml_attribute attribute : root.attributes()) {
    if (EqualsIgnoringCase(attribute.name(), "type")) {
      // The attribute name is matched in any letter case, but the value is compared exactly below.
      type = TrimControls(attribute.value());
      break;
    }
  }
  WriteLogLine("执行操作->");

  TResponse response;
  // Any other type sends no reply, yet the empty response is still logged below.
  if (type == "IssueCard") {
    int64_t cardNo = 0;
    const bool written = DoIssueCard(root, cardNo);
    // Element 4, the room number, is read again here only for the log line.
    const std::string roomNo = ElementChildren(root)[4].text().get();
    response.ResultCode = written ? "200" : "500";
    response.ResultMessage = written ? "发卡成功" : "发卡失败";
    response.CardNo = cardNo;
    WriteLogLine("房间(" + roomNo + (written ? ")发卡成功" : ")发卡失败"));
    SendResponse(connection, response);
  } else if (type == "ReadCard") {
    int64_t cardNo = 0;
    if (DoReadCard(cardNo)) {
      response.ResultCode = "200";
      response.ResultMessage = "读卡成功";
      response.CardNo = cardNo;
      WriteLogLine("读卡成功，卡号为：" + std::to_string(cardNo));
    } else {
      response.ResultCode = "500";
      response.ResultMessage = "读卡失败";
      WriteLogLine("读卡失败");
    }
    SendResponse(connection, response);
  } else if (type == "EraseCard") {
    if (DoEraseCard()) {
      response.ResultCode = "200";
      response.ResultMessage = "注销卡成功 ";
      WriteLogLine("注销卡成功");
    } else {
      response.ResultCode = "500";
      response.ResultMessage = "注销卡失败 ";
      WriteLogLine("注销卡失败");
    }
    SendResponse(connection, response);
  }

  WriteLogLine("返回数据:" + response.ToXml());
  WriteLogLine("完成一次操作");
}

bool TDoorlockMessageHandler::DoIssueCard(const pugi::xml_node& root, int64_t& cardNo) {
  const std::vector<pugi::xml_node> children = ElementChildren(root);
  TCardIssue issue;
  issue.RegisterId = TextAt(children, 1);
  issue.RoomBuildingCode = TextAt(children, 2);
  issue.RoomFloorCode = TextAt(children, 3);
  issue.RoomNo = TextAt(children, 4);
  issue.GuestName = TextAt(children, 5);
  // Check-in is moved earlier by DelayMinutes and check-out later by DelayMinutes2; for example,
  // 14:00 with DelayMinutes 30 becomes 13:30.
  issue.CheckIn = platform::IncMinutes(DateTimeAt(children, 6), -SysOption->DelayMinutes);
  issue.CheckOut = platform::IncMinutes(DateTimeAt(children, 8), SysOption->DelayMinutes2);
  issue.IsCopy = BoolText(TextAt(children, 10));
  // The optional twelfth element sets KeepConnection; without it, the flag keeps its current
  // value.
  if (children.size() > 11) KeepConnection.store(BoolText(TextAt(children, 11)));

  return IssueCardWithRecords(Doorlock, issue, cardNo);
}

bool TDoorlockMessageHandler::DoReadCard(int64_t& cardNo) {
  // The pointer is read once, so the null test and the call use the same driver.
  TBaseDoorlock* driver = Doorlock;
  return driver ? driver->ReadCard(cardNo) : false;
}

bool TDoorlockMessageHandler::DoEraseCard() {
  TBaseDoorlock* driver = Doorlock;
  return driver ? driver->EraseCard() : false;
}

void TDoorlockMessageHandler::SendResponse(TConnection& connection, const TResponse& response) {
  std::string bytes = response.ToXml();
  // The zero byte marks the end of the reply on the connection.
  bytes.push_back('\0');
  // Write errors are logged instead of raised, so HandleRequest still goes on to log the reply and
  // the end of the operation.
  try {
    connection.Write(bytes);
  } catch (const std::system_error& e) {
    WriteLogLine(e.code().message());
  } catch (const std::exception& e) {
    WriteLogLine(e.what());
  }
}
