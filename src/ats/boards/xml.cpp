#include "ats/boards/xml.h"

#include "ats/boards/client.h"
#include "base/format.h"
#include "base/text.h"

namespace kestrova::ats {

base::Status parseXML(std::string_view body, pugi::xml_document& out) {
  // parse_default leaves out parse_doctype, so a DOCTYPE with its internal
  // subset is skipped unread and custom entities are never defined; only
  // the predefined entities and character references are decoded.
  // Whitespace-only text is kept so character data reads exactly as sent.
  const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata;
  pugi::xml_parse_result r =
      out.load_buffer(body.data(), body.size(), options, pugi::encoding_auto);
  if (!r) {
    return base::Fail(base::Errorf("XML syntax error at offset %d: %s",
                                   static_cast<int64_t>(r.offset), r.description()));
  }
  if (!out.document_element()) {
    return base::Fail(base::Error::New("XML syntax error: no root element"));
  }
  return base::Ok();
}

std::string_view xmlLocalName(const pugi::xml_node& node) {
  std::string_view name = node.name();
  size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::vector<pugi::xml_node> xmlChildren(const pugi::xml_node& node, std::string_view local) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && xmlLocalName(c) == local) out.push_back(c);
  }
  return out;
}

pugi::xml_node xmlChild(const pugi::xml_node& node, std::string_view local) {
  pugi::xml_node found;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && xmlLocalName(c) == local) found = c;
  }
  return found;
}

std::string xmlText(const pugi::xml_node& node) {
  std::string out;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
  }
  // The parser passes bytes that are not UTF-8 through as sent; they become
  // U+FFFD here, as the JSON decoder does, so a posting read from a feed is
  // stored and read back as the same text.
  return base::ToValidUTF8(out);
}

std::string xmlChildText(const pugi::xml_node& node, std::string_view local) {
  return xmlText(xmlChild(node, local));
}

base::Status Client::getXML(const base::Context& ctx, const std::string& url,
                            pugi::xml_document& out) {
  DecodeFunc decode = [&url, &out](std::string_view body) -> base::Status {
    base::Status st = parseXML(body, out);
    if (!st) return base::Fail(base::Errorf("decode %s: %w", url, st.error()));
    return base::Ok();
  };
  return doStatus(ctx, "GET", url, {}, decode, std::nullopt,
                  "application/rss+xml, application/xml;q=0.9, */*;q=0.1", nullptr);
}

}  // namespace kestrova::ats
