// LinkedIn page texts and addresses as the page reads bring them: folding,
// the address tests, the diagnostic scrubbing and the probe's answer.
#include "base/json.h"
#include "base/text.h"
#include "fuzz.h"
#include "linkedin/assist.h"

using namespace kestrova;
using kestrova::fuzz::Check;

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
  std::string scrubbed = li::scrubText(text, li::assistWords());
  for (const auto& r : base::Runes(scrubbed)) {
    if (base::IsLetter(r.rune) && !scrubbed.starts_with("[")) {
      // Letters survive only as one of the known words.
      const auto& words = li::assistWords();
      Check(std::find(words.begin(), words.end(), base::TrimRight(scrubbed, ":. ")) != words.end(),
            "a scrubbed text keeps letters only as known words");
      break;
    }
  }

  li::probeResult pr;
  (void)base::json::Unmarshal(text, pr);  // a page's answer that does not decode is only a failed look
  return 0;
}
