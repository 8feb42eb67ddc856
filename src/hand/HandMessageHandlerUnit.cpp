/*
 * Turns one XML request into a hand-card operation on the installed driver and answers with a
 * DoorResponse reply. HandleRequest parses the request and picks the operation by the root's type
 * attribute. A Do method then calls the driver through HandDriver, and HandleRequest fills a
 * TResponse that SendResponse serialises and writes to the connection. Each step is logged.
 */
#include "hand/HandMessageHandlerUnit.h"

#include <pugixml.hpp>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "config/LogFileUnit.h"
#include "hand/BaseHandUnit.h"
#include "shell/InterfaceUnit.h"
#include "shell/RequestXmlUnit.h"

std::string hand::TResponse::ToXml() const {
  return "<DoorResponse><RequestID>" + RequestID + "</RequestID><ResultCode>" + ResultCode +
         "</ResultCode><ResultMessage>" + ResultMessage + "</ResultMessage><HandNo>" + HandNo +
         "</HandNo></DoorResponse>";
}

void THandMessageHandler::HandleRequest(TConnection& connection, const std::string& request) {
  WriteLogLine("收到消息: \r\n" + request);

  pugi::xml_document document;
  const pugi::xml_node root = ParseRequest(document, request);
  // The type is compared exactly. Any other value, or a missing attribute (an empty value in
  // pugixml), runs no branch and sends nothing.
  const std::string type = TrimControls(root.attribute("type").value());
  WriteLogLine("执行操作->");

  hand::TResponse response;
  // The same string is the driver's output in every branch, so it starts empty for each request.
  std::string handNo;
  if (type == "IssueHand") {
    if (DoIssueHand(handNo)) {
      response.ResultCode = "200";
      response.ResultMessage = "写手牌卡成功";
      WriteLogLine("写手牌卡成功");
    } else {
      response.ResultCode = "500";
      response.ResultMessage = "发手牌卡失败";
      WriteLogLine("发手牌失败");
    }
    // Also after a failure: whatever number the driver left.
    response.HandNo = handNo;
    SendResponse(connection, response);
  } else if (type == "ReadHand") {
    if (DoReadHand(handNo)) {
      response.ResultCode = "200";
      response.ResultMessage = "读手牌卡成功";
      response.HandNo = handNo;
      WriteLogLine("读手牌成功，卡号为：" + handNo);
    } else {
      response.ResultCode = "500";
      response.ResultMessage = "读手牌卡失败";
      WriteLogLine("读手牌失败");
    }
    SendResponse(connection, response);
  } else if (type == "EraseHand") {
    if (DoEraseHand(handNo)) {
      response.ResultCode = "200";
      response.ResultMessage = "注销手牌成功 ";
      response.HandNo = handNo;
      WriteLogLine("注销手牌成功");
    } else {
      response.ResultCode = "500";
      response.ResultMessage = "注销手牌失败 ";
      WriteLogLine("注销手牌失败");
    }
    SendResponse(connection, response);
  }

  // For an unknown type no reply is sent, yet the empty reply is still logged here.
  WriteLogLine("返回数据:" + response.ToXml());
  WriteLogLine("完成一次操作");
}

bool THandMessageHandler::DoIssueHand(std::string& handNo) {
  handNo.clear();
  TBaseHand* driver = HandDriver;
  // A null HandDriver counts as a failure, so the request still gets a 500 reply rather than none.
  return driver ? driver->IssueHand(handNo) : false;
}

bool THandMessageHandler::DoReadHand(std::string& handNo) {
  handNo.clear();
  TBaseHand* driver = HandDriver;
  return driver ? driver->ReadHand(handNo) : false;
}

bool THandMessageHandler::DoEraseHand(std::string& handNo) {
  handNo.clear();
  TBaseHand* driver = HandDriver;
  return driver ? driver->EraseHand(handNo) : false;
}

void THandMessageHandler::SendResponse(TConnection& connection, const hand::TResponse& response) {
  std::string bytes = response.ToXml();
  // The bytes written end with one zero byte after the closing tag.
  bytes.push_back('\0');
  try {
    // Only std::exception and its subclasses are caught here; any other thrown type leaves
    // HandleRequest.
    connection.Write(bytes);
  } catch (const std::system_error& e) {
    WriteLogLine(e.code().message());
  } catch (const std::exception& e) {
    WriteLogLine(e.what());
  }
}
