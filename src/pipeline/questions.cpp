/*
 * Turns pasted form text into questions in two passes. The first cleans each line, reads any
 * length limit, drops captions and boilerplate, and joins wrapped lines, while counting signs that
 * the paste came from a whole form page. The second uses what the first learned about the paste to
 * decide how strictly to filter, then removes duplicates, shortens and classifies. The order
 * inside the first pass matters: the limit is read before its hint is stripped, and noise is
 * judged on the stripped text.
 */
#include "pipeline/questions.h"

#include <charconv>
#include <set>

#include "base/text.h"

namespace kestrova::pipeline {
namespace {

// Numbers and letters need a mark and white space after them, so "1. Why" loses its marker while
// "1.5 years" keeps its number. Bullets and dashes need no space. At most two digits count, which
// leaves a line starting with "2024." whole.
const base::Regex& listMarkerPattern() {
  static const base::Regex re = base::Regex::MustCompile(
      R"(^(?:[-*•·▪◦–—>]+\s*|\(?\d{1,2}[.):]\s+|\(?[a-zA-Z][.)]\s+|(?i:q)\d{1,2}[.:)]?\s+))");
  return re;
}

// Two alternatives with separate groups: a limiting word before the number fills groups 1 and 2, a
// number before its unit fills 3 and 4. lineLimit depends on this numbering. The word after the
// unit is optional, so "in 200 words" matches as well.
const base::Regex& limitPattern() {
  static const base::Regex re = base::Regex::MustCompile(
      R"((?i)(?:\b(?:max(?:imum)?\.?|m[aá]x(?:imo)?\.?|up to|at[eé]|limit(?:ed)?(?: to| of)?|limite(?:\s+de)?|no more than|at most|under|less than|fewer than|no m[aá]ximo)\s*:?\s*(\d{1,3}(?:[,.]\d{3})+|\d+)\s*(characters?|chars?|words?|caracteres?|caract\.?|palavras?)\b|\b(\d{1,3}(?:[,.]\d{3})+|\d+)[\s-]*(characters?|chars?|words?|caracteres?|caract\.?|palavras?)\s*(?:max(?:imum)?|m[aá]x(?:imo)?|limit|limite|or less|or fewer|ou menos|no m[aá]ximo)?\b))");
  return re;
}

// Anchored at both ends, so only a line that is entirely a counter matches. In "(12/500)" the
// captured number is the 500, not the count typed so far.
const base::Regex& counterPattern() {
  static const base::Regex re =
      base::Regex::MustCompile(R"(^\(?\s*\d+\s*/\s*(\d{1,3}(?:[,.]\d{3})+|\d+)\s*\)?$)");
  return re;
}

// Matches a bracket pair with no bracket inside it, together with the white space before it, so
// that removing the pair leaves no gap.
const base::Regex& bracketPattern() {
  static const base::Regex re = base::Regex::MustCompile(R"(\s*[(\[][^()\[\]]*[)\]])");
  return re;
}

const base::Regex& imperativePattern() {
  static const base::Regex re = base::Regex::MustCompile(
      R"((?i)^(?:please\s+|por favor,?\s+)?(?:describe|tell|explain|share|list|provide|briefly|outline|walk|summari[sz]e|give|include|detail|elaborate|descreva|conte|explique|compartilhe|liste|informe|resuma|detalhe)\b)");
  return re;
}

// The first two alternatives must start the line; the last, with phrases such as "in your own
// words", may match anywhere. "How would you approach" counts as open, "How many years" does not.
const base::Regex& openEndedPattern() {
  static const base::Regex re = base::Regex::MustCompile(
      R"((?i)^(?:please\s+|por favor,?\s+)?(?:why|describe|tell|explain|share|walk|summari[sz]e|outline|elaborate|briefly|detail|por que|descreva|conte|explique|compartilhe|resuma|detalhe)\b|^(?:what (?:excites|interests|motivates|attracts|attracted|draws|drew|makes|is your (?:greatest|biggest|proudest|favou?rite))|how (?:would|do|did|have) you (?:approach|handle|describe|deal|go about|solve|manage|lead|prioriti[sz]e|define|measure|stay)|is there anything|anything else|cover letter|h[aá] algo mais|algo mais)\b|\b(?:in a few sentences|in your own words|a paragraph|a short essay|em poucas palavras|com suas palavras)\b)");
  return re;
}

// Anchored at both ends: "Email" is a contact field, but a longer question that starts with the
// same word is not. Callers cut trailing marks and colons first.
const base::Regex& basicFieldPattern() {
  static const base::Regex re = base::Regex::MustCompile(
      R"((?i)^(?:(?:(?:first|last|full|middle|preferred|legal|given|family)\s+)?name|e-?mail(?: address)?|(?:phone|mobile|cell)(?: (?:phone|number))?|(?:current )?(?:location|city|address|country|state|province|zip(?: code)?|postal code)|resume|cv|resume ?/ ?cv|cv ?/ ?resume|cover letter|(?:linkedin|github|twitter|x|portfolio|website|personal website)(?: (?:profile|url|link|page))*|(?:current )?(?:company|employer|job title|title))$)");
  return re;
}

// Compared whole with text that was lowercased and had trailing spaces, asterisks and colons cut,
// so entries must be written that way. Dots aren't cut, which is why "select" and "select..." are
// both listed.
const std::set<std::string, std::less<>>& noiseLabels() {
  static const std::set<std::string, std::less<>> s{
      "required", "optional", "yes", "no", "select", "select...", "select an option",
      "select one", "please select", "choose", "choose file", "choose files", "attach",
      "upload", "upload file", "browse", "drop files here", "or drag and drop",
      "drag and drop", "submit", "submit application", "apply", "apply now",
      "apply for this job", "next", "back", "continue", "save", "cancel", "none", "n/a",
      "other", "prefer not to say", "i prefer not to say", "decline to self-identify",
      "i don't wish to answer", "male", "female", "non-binary", "type here", "type here...",
      "enter manually", "or", "dropbox", "google drive", "add another", "remove", "clear"};
  return s;
}

// Matched as prefixes of the lowercased line, so "© 2024 Acme" is caught without listing the rest.
constexpr std::string_view kBoilerplate[] = {"accepted file types", "file types:", "max file size",
                                             "maximum file size",   "powered by",  "©",
                                             "privacy policy"};

// What may remain of a line once its limit is removed for it to count as a bare hint. The empty
// entry covers a line with nothing else, such as "Max 300 words".
const std::set<std::string, std::less<>>& hintWords() {
  static const std::set<std::string, std::less<>> s{
      "",         "max",      "left",       "máx",        "limit",          "words",
      "limite",   "maximum",  "máximo",     "palavras",   "remaining",      "restantes",
      "caracteres", "characters", "word limit", "character limit", "limite de palavras",
      "limite de caracteres"};
  return s;
}

// Trailing spaces and asterisks cut, then trimmed.
std::string cutMarks(std::string_view s) { return base::TrimSpace(base::TrimRight(s, " *")); }
// Trailing spaces, asterisks and colons cut, then trimmed.
std::string cutMarksColons(std::string_view s) {
  return base::TrimSpace(base::TrimRight(s, " *:"));
}

size_t words(std::string_view s) { return base::Fields(s).size(); }


// A question being assembled; a limit of 0 means none has been stated yet, so a later hint line
// may still fill it.
struct line {
  std::string text;
  int64_t limit = 0;
};

}  // namespace

std::string cleanLine(std::string_view raw) {
  std::string s = base::CollapseSpace(raw);
  // Two rounds handle nested markers: "• a) Where" becomes "a) Where", then "Where". A third
  // marker stays in the text.
  for (int i = 0; i < 2; ++i) {
    if (auto m = listMarkerPattern().FindIndex(s); m && m->first == 0) {
      s = base::TrimSpace(std::string_view(s).substr(m->second));
    } else {
      s = base::TrimSpace(s);
    }
  }
  return s;
}

int64_t toLimit(std::string_view number, std::string_view unit) {
  std::string digits;
  // Both separators are dropped, so "1,000" and "1.000" each give 1000.
  for (char c : number) {
    if (c != ',' && c != '.') digits.push_back(c);
  }
  int64_t n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // A number too large for int64_t sets ec and gives 0, meaning no limit, rather than the cap.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || n < 1) {
    return 0;
  }
  std::string u = base::ToLower(unit);
  if (u.starts_with("word") || u.starts_with("palavra")) {
    // Multiplying only up to the cap keeps the product from overflowing. 300 words give 1500; 9000
    // give 45000, which the last line lowers to 20000.
    n = n > kMaxAnswerLimit ? n : n * 5;
  }
  return n > kMaxAnswerLimit ? kMaxAnswerLimit : n;
}

std::pair<int64_t, bool> lineLimit(std::string_view text) {
  // A counter is a hint even when its limit is 0: "0 / 0" returns {0, true}, so the caller drops
  // the line instead of taking it for a question.
  if (auto m = counterPattern().FindSubmatch(text)) {
    return {toLimit((*m)[1], "characters"), true};
  }
  auto m = limitPattern().FindSubmatch(text);
  if (!m) return {0, false};
  int64_t limit = m->Matched(1) && !(*m)[1].empty() ? toLimit((*m)[1], (*m)[2])
                                                    : toLimit((*m)[3], (*m)[4]);
  if (limit == 0) return {0, false};
  // Whatever surrounds the limit decides whether the line is only a hint. "500 characters
  // remaining" leaves "remaining", a hint word; "Why us, in 200 words?" leaves "why us, in", so it
  // stays a question with a limit of 1000.
  std::string rest = limitPattern().ReplaceAllLiteral(text, "");
  rest = base::TrimFunc(rest, [](char32_t r) { return !base::IsLetter(r) && !base::IsDigit(r); });
  rest = base::ToLower(rest);
  return {limit, hintWords().contains(rest)};
}

std::string stripHint(std::string_view text) {
  // Only brackets that state a limit go: "(max. 300 words)" is removed, "(optional)" stays.
  std::string s = bracketPattern().ReplaceAllFunc(text, [](std::string_view part) {
    return limitPattern().Match(part) ? std::string() : std::string(part);
  });
  s = base::TrimSpace(s);
  size_t cut = 0;
  bool found = false;
  // The last separator in the line wins. Cutting one byte past its start keeps a full stop or
  // question mark with the head: "Tell us about you. Max 300 words" splits after "you.". A dash
  // falls into the tail, where lineLimit trims it.
  for (std::string_view sep : {". ", "? ", "! ", " - ", " – ", " — "}) {
    size_t at = s.rfind(sep);
    if (at == std::string::npos) continue;
    if (!found || at + 1 > cut) cut = at + 1;
    found = true;
  }
  if (found && cut > 0) {
    std::string tail = base::TrimSpace(std::string_view(s).substr(cut));
    // The tail goes only if it is nothing but a hint, so "Why us? Answer in 200 words" is kept
    // whole.
    if (lineLimit(tail).second) {
      std::string head = s.substr(0, cut);
      // Trailing spaces, hyphens and dashes (en and em) go with the hint.
      for (;;) {
        if (head.ends_with(" ") || head.ends_with("-")) {
          head.pop_back();
        } else if (head.ends_with("–") || head.ends_with("—")) {
          // Both dashes take three bytes in UTF-8, so one size serves for either.
          head.resize(head.size() - std::string_view("–").size());
        } else {
          break;
        }
      }
      s = base::TrimSpace(head);
    }
  }
  // A line made up entirely of a hint comes back unchanged rather than empty.
  if (s.empty()) return std::string(text);
  return s;
}

bool isNoise(std::string_view text) {
  std::string s = base::ToLower(cutMarksColons(text));
  if (s.empty() || noiseLabels().contains(s) || letters(s) < 2) return true;
  if (s.starts_with("http://") || s.starts_with("https://")) {
    // A link followed by other words may be a real question, so only a link without a space is
    // noise.
    return s.find(' ') == std::string::npos;
  }
  for (std::string_view p : kBoilerplate) {
    if (s.starts_with(p)) return true;
  }
  return false;
}

bool isFormQuestion(std::string_view text) {
  std::string t = base::TrimSpace(text);
  // The question mark is looked for behind any required mark, so "Why us ?*" counts. The last test
  // needs the uncut text, since it looks for the asterisk itself.
  std::string cut = cutMarks(t);
  if (cut.ends_with("?")) return true;
  if (imperativePattern().Match(t) && words(t) >= 4) return true;
  return t.ends_with("*") && words(cut) >= 2;
}

bool endsSentence(std::string_view text) {
  std::string t = base::TrimSpace(text);
  if (t.empty()) return true;
  // Comparing the last byte is enough: the listed marks are ASCII, and no byte of a longer UTF-8
  // character can equal one.
  return std::string_view(".?!:*)").find(t.back()) != std::string_view::npos;
}

bool startsLower(std::string_view text) {
  if (text.empty()) return false;
  return base::IsLower(base::DecodeRune(text, 0).rune);
}

std::string guessKind(std::string_view question, int64_t limit) {
  // A stated limit outranks the wording: "Anything else?" is long without a limit but short with
  // 199.
  if (limit >= 200 || (limit == 0 && openEndedPattern().Match(question))) {
    return std::string(store::ManualKindLong);
  }
  return std::string(store::ManualKindShort);
}

int64_t letters(std::string_view text) {
  int64_t n = 0;
  for (const base::RuneAt& r : base::Runes(text)) {
    if (base::IsLetter(r.rune)) ++n;
  }
  return n;
}

std::vector<store::ManualQuestion> SplitQuestions(std::string_view text) {
  std::string normal = base::ReplaceAll(base::ReplaceAll(text, "\r\n", "\n"), "\r", "\n");
  std::vector<line> collected;
  // Counts signs of a copied form page: captions, contact fields and plain statements. One is
  // enough to allow strict filtering below.
  int64_t furniture = 0;
  for (const std::string& raw : base::Split(normal, "\n")) {
    std::string l = cleanLine(raw);
    if (l.empty()) continue;
    auto [limit, only_hint] = lineLimit(l);
    if (only_hint) {
      // A counter or limit on a line of its own belongs to the question
      // before it, unless that one already stated its own.
      if (!collected.empty() && collected.back().limit == 0) collected.back().limit = limit;
      continue;
    }
    if (limit > 0) l = stripHint(l);
    if (isNoise(l)) {
      ++furniture;
      continue;
    }
    // Counted but still collected, because a contact field pasted alone is kept as a question. The
    // second pass decides.
    if (basicFieldPattern().Match(cutMarksColons(l)) || (l.ends_with(".") && words(l) >= 4)) {
      ++furniture;
    }
    // Joins a wrapped line when the previous one has no closing mark and this one starts in lower
    // case. Skipped blank or noise lines leave no trace, so a question may be joined across them.
    if (!collected.empty() && !endsSentence(collected.back().text) && startsLower(l)) {
      collected.back().text += " " + l;
      if (limit > collected.back().limit) collected.back().limit = limit;
      continue;
    }
    collected.push_back({l, limit});
  }
  std::vector<store::ManualQuestion> out;
  if (collected.empty()) return out;

  bool many = collected.size() > 1;
  bool any_question = false;
  for (const line& c : collected) any_question = any_question || cutMarks(c.text).ends_with("?");
  // Strict filtering needs several lines, at least one question mark and some furniture. Without
  // the question mark, a form made of plain labels would lose them.
  bool strict = many && any_question && furniture > 0;

  std::set<std::string> taken;
  for (const line& c : collected) {
    std::string t = base::TrimSpace(c.text);
    std::string k = cutMarksColons(t);
    if (many) {
      // Depends on how many lines were collected, not on how many survive: "Email" alone is kept,
      // while "Name" and "Email" together give an empty result.
      if (basicFieldPattern().Match(k)) continue;
      if (strict && !isFormQuestion(t)) continue;
    }
    if (k.empty() || letters(k) < 3) continue;
    std::string q = cutMarks(t);
    if (q.ends_with(":")) {
      q.pop_back();
      q = base::TrimSpace(q);
    }
    // Shortened before the key is built, so duplicates are judged on the text that would be
    // returned. The first occurrence wins, with its own wording and limit.
    if (base::RuneCount(q) > kMaxQuestionChars) q = base::TruncateRunes(q, kMaxQuestionChars);
    if (!taken.insert(store::QuestionKey(q)).second) continue;
    out.push_back({q, guessKind(q, c.limit), c.limit});
    if (out.size() >= kMaxPastedQuestions) break;
  }
  return out;
}

// The patterns are unanchored apart from word boundaries, so a phrase deep in a sentence still
// matches. Callers index by position, so reordering the entries changes what an index means.
const std::array<base::Regex, 3>& commonQuestionPatterns() {
  static const std::array<base::Regex, 3> p{
      base::Regex::MustCompile(
          R"((?i)\bwhy\b.*\b(?:work (?:here|at|for|with)|join|interested in (?:this|the|our|working)|apply(?:ing)? (?:to|for|here)|want (?:this|the) (?:job|role|position))\b|\bwhat (?:attracts|attracted|draws|drew|excites|interests) you\b|\bpor que\b.*\b(?:trabalhar|se candidatar|quer (?:esta|essa) vaga)\b)"),
      base::Regex::MustCompile(
          R"((?i)\b(?:good|great|strong|right|best) (?:fit|match|candidate)\b|\bwhy should we\b|\bwhy are you the\b|\bwhat makes you (?:a|the|qualified)\b|\b(?:boa op[cç][aã]o|boa escolha|perfil ideal)\b)"),
      base::Regex::MustCompile(
          R"((?i)\banything else\b|\badditional (?:information|comments|details)\b|\balgo mais\b|\binforma[cç][oõ]es adicionais\b)")};
  return p;
}

}  // namespace kestrova::pipeline
