#pragma once
// The RSS feed of We Work Remotely as a small tree: one GET through the
// board client's request core, parsed by parseXML (xml.h), with a web page
// told apart from broken XML. Elements are named by their local name.
#include <string>
#include <string_view>
#include <vector>

#include "ats/boards/client.h"

namespace kestrova::ats {

// One element: its local name, its own text (text and CDATA children
// joined, bytes that are not UTF-8 as U+FFFD) and its child elements in order.
struct xmlElement {
  std::string name;
  std::string text;
  std::vector<xmlElement> children;

  // The first child with this local name, or nullptr.
  const xmlElement* child(std::string_view local) const;
  // The text of the first child with this local name, or "".
  std::string childText(std::string_view local) const;
};

// GET url with the feed Accept header and parse the answer's document
// element into root. An HTML answer is a PageError; unreadable XML is
// "decode %s: %w".
base::Status getFeedXML(Client& c, const base::Context& ctx, const std::string& url,
                        xmlElement& root);

}  // namespace kestrova::ats
