#pragma once
// Reading XML answers (RSS feeds) by the local names of their elements, so a
// feed's namespace prefixes ("tt:location") do not matter.
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "base/errors.h"

namespace kestrova::ats {

// Parses one XML document. No document type declaration is processed and
// no entity other than XML's own and character references is expanded.
base::Status parseXML(std::string_view body, pugi::xml_document& out);

// The element's name without its namespace prefix.
std::string_view xmlLocalName(const pugi::xml_node& node);

// The child elements with this local name, in document order.
std::vector<pugi::xml_node> xmlChildren(const pugi::xml_node& node, std::string_view local);

// The last child element with this local name (a repeated element replaces
// the earlier one, as a record decoder reads it); an empty node when none.
pugi::xml_node xmlChild(const pugi::xml_node& node, std::string_view local);

// The character data directly inside the element (text and CDATA sections,
// in order); nested elements and comments are skipped. Bytes that are not
// UTF-8 read as U+FFFD.
std::string xmlText(const pugi::xml_node& node);

// xmlText of xmlChild(node, local).
std::string xmlChildText(const pugi::xml_node& node, std::string_view local);

}  // namespace kestrova::ats
