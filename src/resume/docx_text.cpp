#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "base/format.h"
#include "base/regex.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "platform/zip/zip.h"
#include "resume/extract.h"

namespace kestrova::resume {
namespace {

// A résumé's parts are a few hundred kilobytes; these leave room for the
// longest real documents and refuse a bomb long before memory runs short.
constexpr zip::Limits kDOCXLimits{.EntryMax = 16 << 20, .TotalMax = 32 << 20};

constexpr std::string_view kWordNS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kCompatNS = "http://schemas.openxmlformats.org/markup-compatibility/2006";

base::Error unreadable(const base::Error& why) {
  return i18n::Errorf("could not read DOCX: %w", "não foi possível ler o DOCX: %w", why);
}

// The text of one part: runs' text, their breaks and tabs, a line end per
// paragraph and a tab per table cell. Alternate content kept as a fallback
// beside the preferred choice is not read, so nothing comes out twice.
class partReader {
 public:
  std::string read(const pugi::xml_document& doc) {
    pugi::xml_node cur = doc.first_child();
    // Walked without recursion: the depth of the XML is the sender's choice.
    while (cur) {
      bool entered = visit(cur);
      if (entered && cur.first_child()) {
        cur = cur.first_child();
        continue;
      }
      if (entered) leave();
      while (cur && !cur.next_sibling()) {
        cur = cur.parent();
        if (cur == doc) return std::move(out_);
        leave();
      }
      if (cur) cur = cur.next_sibling();
    }
    return std::move(out_);
  }

 private:
  struct frame {
    size_t bindings;  // size of bindings_ before this element's own
    bool word;        // in the WordprocessingML namespace
    std::string local;
  };

  std::string_view uriOf(std::string_view prefix) const {
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
      if (it->first == prefix) return it->second;
    }
    return {};
  }

  // Opens an element (or writes character data); false when there is
  // nothing to descend into.
  bool visit(const pugi::xml_node& n) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
      if (in_text_) out_ += n.value();
      return false;
    }
    if (n.type() != pugi::node_element) return false;
    size_t mark = bindings_.size();
    for (const pugi::xml_attribute& a : n.attributes()) {
      std::string_view name = a.name();
      if (name == "xmlns") bindings_.emplace_back("", a.value());
      if (name.starts_with("xmlns:")) bindings_.emplace_back(name.substr(6), a.value());
    }
    std::string_view qname = n.name();
    size_t colon = qname.find(':');
    std::string_view prefix = colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
    std::string_view local = colon == std::string_view::npos ? qname : qname.substr(colon + 1);
    std::string_view uri = uriOf(prefix);
    if (uri == kCompatNS && local == "Fallback") {
      bindings_.resize(mark);
      return false;
    }
    bool word = uri == kWordNS;
    if (word) {
      if (local == "r") in_run_ = true;
      if (local == "t") in_text_ = true;
      if ((local == "br" || local == "cr") && in_run_) out_ += '\n';
      if (local == "tab" && in_run_) out_ += '\t';
    }
    stack_.push_back({mark, word, std::string(local)});
    return true;
  }

  void leave() {
    frame f = std::move(stack_.back());
    stack_.pop_back();
    bindings_.resize(f.bindings);
    if (!f.word) return;
    if (f.local == "r") in_run_ = false;
    if (f.local == "t") in_text_ = false;
    if (f.local == "p") out_ += '\n';
    if (f.local == "tc") out_ += '\t';
  }

  std::vector<std::pair<std::string, std::string>> bindings_;
  std::vector<frame> stack_;
  bool in_run_ = false, in_text_ = false;
  std::string out_;
};

base::Result<std::string> partText(zip::Reader& z, size_t i) {
  base::Result<std::string> xml = z.Read(i);
  if (!xml) {
    // An entry that cannot be opened says so itself; one that breaks or
    // grows past the caps while it is read is an unreadable document.
    if (base::Is(xml.error(), zip::ErrTooLarge) || base::Is(xml.error(), zip::ErrDamaged)) {
      return base::Fail(unreadable(xml.error()));
    }
    return base::Fail(xml.error());
  }
  const std::string& name = z.Name(i);
  pugi::xml_document doc;
  // Character data is kept whole (white space included); the document type,
  // if any, is parsed only to refuse it: Word documents never declare one,
  // and no entity beyond XML's own is ever expanded.
  const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_doctype;
  pugi::xml_parse_result parsed = doc.load_buffer_inplace(xml->data(), xml->size(), options, pugi::encoding_auto);
  if (!parsed) {
    return base::Fail(unreadable(base::Errorf("%s: XML error at byte %d: %s", name,
                                              static_cast<int64_t>(parsed.offset), parsed.description())));
  }
  for (const pugi::xml_node& n : doc.children()) {
    if (n.type() == pugi::node_doctype) {
      return base::Fail(unreadable(base::Errorf("%s: XML document type declarations are not allowed", name)));
    }
  }
  return partReader().read(doc);
}

// The number in "word/header12.xml"; none counts as 0, a huge one as the
// largest.
uint64_t partNumber(std::string_view digits) {
  uint64_t n = 0;
  for (char c : digits) {
    uint64_t d = static_cast<uint64_t>(c - '0');
    if (n > (UINT64_MAX - d) / 10) return UINT64_MAX;
    n = n * 10 + d;
  }
  return n;
}

}  // namespace

base::Result<std::string> DOCXText(std::string_view data) {
  static const base::Regex kHeader = base::Regex::MustCompile(R"(^word/header(\d*)\.xml$)");
  static const base::Regex kFooter = base::Regex::MustCompile(R"(^word/footer(\d*)\.xml$)");
  base::Result<zip::Reader> opened = zip::Reader::Open(data, kDOCXLimits);
  if (!opened) return base::Fail(unreadable(opened.error()));
  zip::Reader& z = *opened;

  std::optional<size_t> main;
  std::vector<std::pair<uint64_t, size_t>> headers, footers;
  for (size_t i = 0; i < z.size(); ++i) {
    const std::string& name = z.Name(i);
    if (name == "word/document.xml") main = i;
    if (auto m = kHeader.FindSubmatch(name)) headers.emplace_back(partNumber((*m)[1]), i);
    if (auto m = kFooter.FindSubmatch(name)) footers.emplace_back(partNumber((*m)[1]), i);
  }
  if (!main) {
    static const base::Error kNoDocument = i18n::E("could not read DOCX: word/document.xml is missing",
                                                   "não foi possível ler o DOCX: falta o word/document.xml");
    return base::Fail(kNoDocument);
  }
  TRY_ASSIGN(std::string body, partText(z, *main));

  auto by_number = [](const auto& a, const auto& b) { return a.first < b.first; };
  std::stable_sort(headers.begin(), headers.end(), by_number);
  std::stable_sort(footers.begin(), footers.end(), by_number);
  // A header repeated by every section is read once: parts whose words are
  // the same as one read before (or that hold no words, like a bare page
  // number field) are skipped.
  std::set<std::string> seen;
  auto keep = [&](const std::vector<std::pair<uint64_t, size_t>>& parts,
                  std::vector<std::string>& kept) -> base::Status {
    for (const auto& [number, index] : parts) {
      TRY_ASSIGN(std::string text, partText(z, index));
      std::string key = base::Join(base::Fields(text), " ");
      if (key.empty() || !seen.insert(key).second) continue;
      kept.push_back(std::move(text));
    }
    return base::Ok();
  };
  std::vector<std::string> out;
  TRY(keep(headers, out));
  out.push_back(std::move(body));
  TRY(keep(footers, out));
  return base::Join(out, "\n\n");
}

}  // namespace kestrova::resume
