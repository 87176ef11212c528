/*
 * Decides whether a report may go out and whether a returned reference has the agreed form, using
 * two patterns that are compiled on first use and then shared. Validate changes Title and Body
 * before it tests them, so the object itself, not an earlier copy, holds the text that was
 * checked.
 */
#include "feedback/feedback.h"

#include "base/regex.h"
#include "base/text.h"

namespace kestrova::feedback {

namespace {

const base::Regex& SubmissionPattern() {
  static const base::Regex re = base::Regex::MustCompile(
      "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
  return re;
}

const base::Regex& ReceiptPattern() {
  static const base::Regex re = base::Regex::MustCompile("^[A-Z][A-Z0-9]{0,19}-[0-9]{1,12}$");
  return re;
}

bool OneLine(std::string_view s) { return s.find_first_of("\r\n") == std::string_view::npos; }

// Valid UTF-8 of lo to hi code points.
bool RunesBetween(std::string_view s, size_t lo, size_t hi) {
  if (!base::ValidUTF8(s)) return false;
  size_t n = base::RuneCount(s);
  return n >= lo && n <= hi;
}

}  // namespace

base::Status Request::Validate() {
  Title = base::TrimSpace(Title);
  Body = base::TrimSpace(Body);

  std::string_view id = SubmissionID;
  // Only the local view loses the prefix; SubmissionID keeps it.
  if (id.starts_with("v2:")) id.remove_prefix(3);
  if (!SubmissionPattern().Match(id)) return base::Fail(ErrSubmissionID);

  if (Kind != KindFeedback && Kind != KindBug && Kind != KindFeature) return base::Fail(ErrKind);

  if (!RunesBetween(Title, 1, 160) || !OneLine(Title)) return base::Fail(ErrTitle);

  if (!RunesBetween(Body, 1, 8000)) return base::Fail(ErrBody);

  for (const std::string* s : {&Version, &OS}) {
    // size() counts bytes, and neither field was trimmed, so "1.0\n" fails while an empty text
    // passes.
    if (s->size() > 80 || !OneLine(*s)) return base::Fail(ErrAppContext);
  }
  return base::Ok();
}

bool Receipt::Valid() const { return ReceiptPattern().Match(Identifier); }

}  // namespace kestrova::feedback
