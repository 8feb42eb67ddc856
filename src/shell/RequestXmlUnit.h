#pragma once
// What the request handlers of every kind read their documents with.
#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

// Parses a request into the document and answers its root element. Raises
// an error for text that is not XML or has no root element: such a request
// ends without a reply.
pugi::xml_node ParseRequest(pugi::xml_document& document, const std::string& request);

// Blanks and control characters off both ends.
std::string TrimControls(std::string_view text);

// The root's element children in document order: the data positions of a
// request. Text, comments and processing instructions take no position.
std::vector<pugi::xml_node> ElementChildren(const pugi::xml_node& root);

// The text of the child at the position, as the parser gives it (entities
// resolved, not trimmed). Raises an error when there is no such child, so a
// short request ends without a reply instead of reading what is not there.
std::string TextAt(const std::vector<pugi::xml_node>& children, size_t position);

// A 32-bit whole number in decimal with an optional sign; nothing else, not
// even blanks.
std::optional<int32_t> TryStrToInt32(std::string_view text);
// As above, raising "'<text>' is not a valid integer value".
int32_t StrToInt32(const std::string& text);
