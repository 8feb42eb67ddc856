/*
 * Turns one XML request into a member-card operation on the installed driver and answers with a
 * DoorResponse reply that carries the card fields. HandleRequest reads the root's type and takes
 * the request data from the root's child elements by position. It then calls a Do method that
 * reaches the driver through MemberDriver, fills a TResponse and passes it to SendResponse. A
 * request of any other type returns before SendResponse, so the peer gets no reply and nothing is
 * logged beyond the received message.
 */
#include "member/MemberMessageHandlerUnit.h"

#include <optional>
#include <pugixml.hpp>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "config/LogFileUnit.h"
#include "member/BaseMemberUnit.h"
#include "shell/InterfaceUnit.h"
#include "shell/RequestXmlUnit.h"

namespace {

// HandleRequest compares types exactly, so a type of plain PrintMemberCard, without the trailing
// quote, matches no branch and gets no reply.
constexpr const char* kPrintType = "PrintMemberCard\"";
// The channel of a request that names none, or names it with a non-number.
constexpr int32_t kNoChannel = -1;

// Used only for the read flag, where the value 1 alone means true and any other number means
// false.
int32_t IntAt(const std::vector<pugi::xml_node>& children, size_t position) {
  return StrToInt32(TextAt(children, position));
}

// Example: children whose texts are "x", "1", "11" give 11 at position 2; a text of "abc", or only
// two children, gives -1, the hotel's own card.
int32_t ChannelAt(const std::vector<pugi::xml_node>& children, size_t position) {
  if (position >= children.size()) return kNoChannel;
  return TryStrToInt32(children[position].text().get()).value_or(kNoChannel);
}

}  // namespace

std::string member::TResponse::ToXml() const {
  return "<DoorResponse><RequestID>" + RequestID + "</RequestID><ResultCode>" + ResultCode +
         "</ResultCode><ResultMessage>" + ResultMessage + "</ResultMessage><CardNo>" + CardNo +
         "</CardNo><ExpireDate>" + ExpireDate + "</ExpireDate><GuestName>" + GuestName +
         "</GuestName><Score>" + Score + "</Score><Password>" + Password +
         "</Password></DoorResponse>";
}

void TMemberMessageHandler::HandleRequest(TConnection& connection, const std::string& request) {
  WriteLogLine("收到消息: \r\n" + request);

  pugi::xml_document document;
  member::TResponse response;
  const pugi::xml_node root = ParseRequest(document, request);
  // Any type other than the three below reaches the final else and returns without a reply.
  const std::string type = TrimControls(root.attribute("type").value());

  if (type == "WriteMemberCard") {
    // The card number comes from the request, not from the driver, so the reply echoes it whether
    // the write succeeds or fails. DoWriteMemberCard reads the same child again.
    const std::string cardNo = TextAt(ElementChildren(root), 1);
    const bool written = DoWriteMemberCard(root);
    response.ResultCode = written ? "200" : "500";
    response.ResultMessage = written ? "写卡成功" : "写卡失败";
    response.CardNo = cardNo;
    WriteLogLine((written ? "写卡成功,卡号为:" : "写卡失败,卡号为:") + cardNo);
  } else if (type == "ReadMemberCard") {
    const std::vector<pugi::xml_node> children = ElementChildren(root);
    // Child 0 is never read. Example: children "x", "1", "11" give readFlag true and channel 11.
    const bool readFlag = IntAt(children, 1) == 1;
    const int32_t channel = ChannelAt(children, 2);
    std::string cardNo, password, expireDate, guestName, score;
    // On failure the card fields of the reply stay empty, even if the driver wrote into the local
    // strings.
    if (DoReadMemberCard(readFlag, channel, cardNo, password, expireDate, guestName, score)) {
      response.ResultCode = "200";
      response.ResultMessage = "读卡成功";
      response.CardNo = cardNo;
      response.Password = password;
      response.ExpireDate = expireDate;
      response.GuestName = guestName;
      response.Score = score;
      // The password goes to the peer only, never to the log.
      WriteLogLine("读卡成功，卡号为：" + cardNo);
    } else {
      response.ResultCode = "500";
      response.ResultMessage = "读卡失败";
      WriteLogLine("读卡失败");
    }
  } else if (type == kPrintType) {
    // A print reply carries no card number: only the result code and message are set.
    const bool printed = DoPrintMemberCard(root);
    response.ResultCode = printed ? "200" : "500";
    response.ResultMessage = printed ? "打印卡成功" : "打印卡失败";
    WriteLogLine(printed ? "打印卡成功" : "打印卡失败");
  } else {
    return;
  }
  SendResponse(connection, response);
}

bool TMemberMessageHandler::DoWriteMemberCard(const pugi::xml_node& root) {
  const std::vector<pugi::xml_node> children = ElementChildren(root);
  const std::string cardNo = TextAt(children, 1);
  const std::string text1 = TextAt(children, 2);
  const std::string text2 = TextAt(children, 3);
  const std::string text3 = TextAt(children, 4);
  // Children 1 to 4 hold the card number and three texts, and child 5 the channel. A missing or
  // non-numeric channel becomes -1.
  const int32_t channel = ChannelAt(children, 5);
  TBaseMember* driver = MemberDriver;
  return driver ? driver->WriteMemberCard(cardNo, text1, text2, text3, channel) : false;
}

bool TMemberMessageHandler::DoReadMemberCard(bool readFlag, int32_t channel, std::string& cardNo,
                                             std::string& password, std::string& expireDate,
                                             std::string& guestName, std::string& score) {
  // The driver's defaults leave the outputs untouched, so clearing here makes a failed or absent
  // driver yield empty fields.
  cardNo.clear();
  password.clear();
  expireDate.clear();
  guestName.clear();
  score.clear();
  TBaseMember* driver = MemberDriver;
  return driver ? driver->ReadMemberCard(readFlag, cardNo, password, expireDate, guestName, score,
                                         channel)
                : false;
}

bool TMemberMessageHandler::DoPrintMemberCard(const pugi::xml_node& root) {
  const std::vector<pugi::xml_node> children = ElementChildren(root);
  const std::string cardNo = TextAt(children, 1);
  // Child 1 is the card number and child 2 the text to print.
  const std::string text = TextAt(children, 2);
  TBaseMember* driver = MemberDriver;
  return driver ? driver->PrintMemberCard(cardNo, text) : false;
}

void TMemberMessageHandler::SendResponse(TConnection& connection,
                                         const member::TResponse& response) {
  std::string bytes = response.ToXml();
  // The bytes written end with one zero byte after the closing tag, as in the hand handler.
  bytes.push_back('\0');
  try {
    // Every exception, of any type, stops here. The hand handler, by contrast, logs std::exception
    // messages.
    connection.Write(bytes);
  } catch (...) {
    // The peer has gone; there is no one left to tell.
  }
}
