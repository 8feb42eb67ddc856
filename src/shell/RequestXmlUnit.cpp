/*
 * Helpers that turn a request's text into a pugixml tree and read positional element values and
 * integers from it. Each one raises an error wherever the request cannot be read, so the handler
 * ends without replying.
 */
#include "shell/RequestXmlUnit.h"

#include <charconv>
#include <stdexcept>

pugi::xml_node ParseRequest(pugi::xml_document& document, const std::string& request) {
  // Blank text between tags is kept, so that an element holding only blanks
  // gives those blanks as its value.
  pugi::xml_parse_result parsed =
      document.load_buffer(request.data(), request.size(),
                           pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
  if (!parsed) {
    throw std::runtime_error(std::string("the request is not XML: ") + parsed.description());
  }
  pugi::xml_node root = document.document_element();
  if (!root) throw std::runtime_error("the request has no root element");
  return root;
}

std::string TrimControls(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return std::string(s);
}

std::vector<pugi::xml_node> ElementChildren(const pugi::xml_node& root) {
  std::vector<pugi::xml_node> children;
  for (pugi::xml_node child : root.children()) {
    if (child.type() == pugi::node_element) children.push_back(child);
  }
  return children;
}

std::string TextAt(const std::vector<pugi::xml_node>& children, size_t position) {
  if (position >= children.size()) {
    throw std::runtime_error("the request has no element at position " + std::to_string(position));
  }
  // The position is zero-based; a child with no text gives an empty string.
  return children[position].text().get();
}

std::optional<int32_t> TryStrToInt32(std::string_view digits) {
  // from_chars takes a leading minus but not a plus, so a plus is stripped first and a minus right
  // after it is refused: "+7" gives 7, while "+-7" and "" give nothing.
  const bool plus = !digits.empty() && digits.front() == '+';
  if (plus) digits.remove_prefix(1);
  int32_t value = 0;
  const char* last = digits.data() + digits.size();
  auto [end, ec] = std::from_chars(digits.data(), last, value);
  // A value past the int32 range, such as "2147483648", sets ec; trailing text, such as "12 ",
  // leaves end short of last.
  if (digits.empty() || (plus && digits.front() == '-') || ec != std::errc() || end != last) {
    return std::nullopt;
  }
  return value;
}

int32_t StrToInt32(const std::string& text) {
  if (auto value = TryStrToInt32(text)) return *value;
  throw std::invalid_argument("'" + text + "' is not a valid integer value");
}
