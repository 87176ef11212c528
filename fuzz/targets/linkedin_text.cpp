// LinkedIn page texts and addresses as the page reads bring them: folding,
// the address tests, the diagnostic scrubbing (of texts and of a page's
// outline answer) and the probe's answer.
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/text.h"
#include "fuzz.h"
#include "linkedin/assist.h"
#include "linkedin/diagnostics.h"
#include "linkedin/stats.h"

using namespace kestrova;
using kestrova::fuzz::Check;

namespace {

// A scrubbed text keeps letters only as its length, one of LinkedIn's own
// words, a number's unit ("9.9k") or beside a statistics label. A number
// is judged by its shape: the scrubber writes every digit as 9, and a
// number read within bounds ("000…0k") can come out past the largest count
// (twenty-six nines and "k"), which is still only a number and its unit.
void checkScrubbed(const std::string& s) {
  bool letters = false;
  for (const auto& r : base::Runes(s)) letters = letters || base::IsLetter(r.rune);
  if (!letters) return;
  if (s.starts_with("[") && s.ends_with(" chars]")) return;
  std::string zeroed = s;
  for (char& c : zeroed) {
    if (c >= '0' && c <= '9') c = '0';
  }
  if (linkedin::parseNumber(zeroed)) return;
  if (linkedin::knownText(base::TrimRight(s, ":. "))) return;
  for (const std::string& label : linkedin::allLabels()) {
    if (s.find(label) != std::string::npos) return;
  }
  Check(false, "a scrubbed text keeps letters only as known words or labels");
}

}  // namespace

KESTROVA_FUZZ_TARGET {
  std::string_view text = fuzz::Text(data, size);
  namespace li = linkedin;

  std::string folded = li::foldLabel(text);
  Check(folded == base::TrimSpace(folded), "a folded label is trimmed");
  Check(folded.find("  ") == std::string::npos, "a folded label has single spaces");

  (void)li::parseLinkedIn(text);
  (void)li::IsFeedURL(text);
  (void)li::IsLoginURL(text);
  (void)li::IsRestrictedURL(text);
  (void)li::IsLoginTitle(text);
  std::string slug = li::SlugFromURL(text);
  Check(slug.find('/') == std::string::npos, "a profile name is one path segment");
  (void)li::pathBlock(text);

  std::string path = li::scrubPath(text);
  Check(path.find_first_of("?#") == std::string::npos, "a scrubbed path has no query or fragment");
  std::string_view before = text.substr(0, text.find_first_of("?#"));
  if (before.find("://") != std::string_view::npos) Check(path.starts_with("/"), "a scrubbed address keeps only its path");
  std::string ident = li::scrubIdent(text);
  for (char c : ident) Check(c < '0' || c > '8', "a scrubbed identifier keeps no digit but 9");
  checkScrubbed(li::scrubText(text));
  base::json::Value raw;
  if (base::json::Unmarshal(text, raw)) {
    // A page's outline answer: every text it keeps is a scrubbed one or a
    // known label.
    if (auto o = li::scrubOutline(raw, li::assistWords())) {
      const auto& words = li::assistWords();
      for (const auto& n : o->Nodes) {
        for (const std::string* t : {&n.Text, &n.Label, &n.Placeholder}) {
          if (std::find(words.begin(), words.end(), *t) == words.end()) checkScrubbed(*t);
        }
        for (char c : n.ID) Check(c < '0' || c > '8', "a scrubbed id keeps no digit but 9");
        Check(n.Href.find_first_of("?#") == std::string::npos, "a scrubbed link has no query");
      }
    }
  }

  li::probeResult pr;
  (void)base::json::Unmarshal(text, pr);  // a page's answer that does not decode is only a failed look
  return 0;
}
