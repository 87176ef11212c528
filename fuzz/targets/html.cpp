// HTML descriptions to plain text, and HTML character references. Valid
// UTF-8 in gives valid UTF-8 out.
#include "ats/text/html_text.h"
#include "base/text.h"
#include "fuzz.h"

using namespace kestrova;
using kestrova::fuzz::Check;

// Puts the same raw bytes through each text helper. Input validity is taken first because the
// UTF-8 checks apply only to valid input, while the tidy and close-tag checks must hold for any
// bytes; a close-tag position may be -1 up to the text's size.
KESTROVA_FUZZ_TARGET {
  std::string_view text = fuzz::Text(data, size);
  bool valid = base::ValidUTF8(text);
  std::string plain = ats::HTMLToText(text);
  std::string unescaped = ats::UnescapeHTML(text);
  std::string tidy = ats::collapse(text);
  if (valid) {
    Check(base::ValidUTF8(plain), "HTMLToText keeps UTF-8 valid");
    Check(base::ValidUTF8(unescaped), "UnescapeHTML keeps UTF-8 valid");
    Check(base::ValidUTF8(tidy), "collapse keeps UTF-8 valid");
  }
  Check(ats::collapse(plain) == plain, "HTMLToText's text is already tidy");
  (void)ats::tagName(text);
  int64_t at = ats::indexCloseTag(text, "script");
  Check(at >= -1 && at < static_cast<int64_t>(text.size()) + 1, "close tag inside the text");
  return 0;
}
