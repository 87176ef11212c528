/*
 * Turns one feed answer into a tree of xmlElement values. getFeedXML hands do_ a decoder that
 * parses the body with pugixml, separates HTML pages from broken XML, and lets convert copy the
 * document element into the caller's root. The pugi document lives just as long as the decoder
 * call, so the tree holds its own strings.
 */
#include "ats/boards/remote_xml.h"

#include <pugixml.hpp>

#include "ats/boards/xml.h"
#include "base/format.h"
#include "base/text.h"

namespace kestrova::ats {
namespace {

// Walks depth first. An element at depth 64 keeps its name and text but loses its child elements.
void convert(const pugi::xml_node& node, xmlElement& out, int depth) {
  out.name = std::string(xmlLocalName(node));
  for (pugi::xml_node ch = node.first_child(); ch; ch = ch.next_sibling()) {
    switch (ch.type()) {
      case pugi::node_pcdata:
      case pugi::node_cdata:
        out.text += ch.value();
        break;
      case pugi::node_element:
        // Feeds are shallow; a deeper tree is cut rather than walked.
        if (depth < 64) {
          out.children.emplace_back();
          // The reference to back() holds during the recursion because the nested call appends to
          // that child's own list, not to this one.
          convert(ch, out.children.back(), depth + 1);
        }
        break;
      default:
        break;
    }
  }
  // As xmlText: bytes that are not UTF-8 read as U+FFFD.
  out.text = base::ToValidUTF8(out.text);
}

}  // namespace

const xmlElement* xmlElement::child(std::string_view local) const {
  for (const xmlElement& c : children) {
    if (c.name == local) return &c;
  }
  return nullptr;
}

std::string xmlElement::childText(std::string_view local) const {
  const xmlElement* c = child(local);
  return c ? c->text : std::string();
}

base::Status getFeedXML(Client& c, const base::Context& ctx, const std::string& url,
                        xmlElement& root) {
  // Captures url and root by reference, so the decoder must not outlive this call.
  DecodeFunc decode = [&url, &root](std::string_view body) -> base::Status {
    pugi::xml_document doc;
    base::Status parsed = parseXML(body, doc);
    if (!parsed) {
      std::string head = base::ToLower(base::TrimSpace(body.substr(0, 512)));
      if (head.starts_with("<!doctype html") || head.starts_with("<html")) {
        return base::Fail(NewPageError(url));
      }
      return base::Fail(Client::decodeFailure(url, parsed.error()));
    }
    pugi::xml_node top = doc.document_element();
    // A page that is well-formed XML parses without error, so the check on the document element's
    // name catches it here.
    if (base::EqualFold(xmlLocalName(top), "html")) return base::Fail(NewPageError(url));
    // Starts from an empty element, since convert appends and would otherwise add to an earlier
    // tree. A failed decode returns before this and leaves root as it was.
    root = xmlElement{};
    convert(top, root, 0);
    return base::Ok();
  };
  return c.do_(ctx, "GET", url, {}, decode, std::nullopt,
               "application/rss+xml, application/xml;q=0.9, */*;q=0.1");
}

}  // namespace kestrova::ats
