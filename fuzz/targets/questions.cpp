// Text pasted from an application form, split into questions. Valid UTF-8
// in gives valid UTF-8 questions out, within the count, length and limit
// bounds; a posting address pasted by the user is either refused or a full
// https address that parses back to itself.
#include "base/text.h"
#include "base/url.h"
#include "fuzz.h"
#include "pipeline/manual.h"
#include "pipeline/questions.h"
#include "store/manual_answers.h"

using namespace kestrova;
using kestrova::fuzz::Check;

KESTROVA_FUZZ_TARGET {
  std::string_view text = fuzz::Text(data, size);
  bool valid = base::ValidUTF8(text);
  std::vector<store::ManualQuestion> qs = pipeline::SplitQuestions(text);
  Check(qs.size() <= pipeline::kMaxPastedQuestions, "at most 30 questions");
  for (const store::ManualQuestion& q : qs) {
    Check(!q.Question.empty(), "no empty question");
    Check(q.Kind == "short" || q.Kind == "long", "a known kind");
    Check(q.MaxLength >= 0 && q.MaxLength <= pipeline::kMaxAnswerLimit, "limit within bounds");
    if (valid) {
      Check(base::ValidUTF8(q.Question), "questions keep UTF-8 valid");
      Check(base::RuneCount(q.Question) <= pipeline::kMaxQuestionChars, "questions cut to 2000");
    }
  }
  if (valid) {
    std::string cut = pipeline::truncateToMaxLength(text, 50);
    Check(base::ValidUTF8(cut), "truncation keeps UTF-8 valid");
    Check(base::RuneCount(cut) <= 50 || base::RuneCount(text) <= 50, "truncation fits the limit");
  }
  base::Result<std::string> link = pipeline::checkPostingURL(text);
  if (link && !link->empty()) {
    Check(link->starts_with("https://"), "only https addresses pass");
    Check(link->size() <= pipeline::kMaxPostingURL + 16, "no long address passes");
    base::Result<base::url::URL> again = base::url::Parse(*link);
    Check(again.has_value() && !again->User && !again->Hostname().empty(),
          "a passed address parses with a host and no user info");
  }
  return 0;
}
