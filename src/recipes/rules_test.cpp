#include "recipes/rules.h"

#include <gtest/gtest.h>

#include "recipes/errors.h"
#include "recipes/pattern_tree.h"

namespace kestrova::recipes {
namespace {

const std::string kInvalidRule = "apply: invalid recipe: ";

void ExpectStatus(const base::Status& s, const std::string& want, const std::string& what) {
  if (want.empty()) {
    EXPECT_TRUE(s.has_value()) << what << ": " << s.error().Message();
    return;
  }
  ASSERT_FALSE(s.has_value()) << what;
  EXPECT_EQ(s.error().Message(), kInvalidRule + want) << what;
  EXPECT_TRUE(base::Is(s.error(), ErrInvalidRecipe)) << what;
}

TEST(PatternTree, LiteralCounts) {
  const std::pair<std::string, int64_t> cases[] = {
      {"abcdefgh|abcdefgx", 8},  // alternatives are not factored
      {"Thank you for applying", 19},
      {"(?i)thank you for applying", 19},
      {"application (received|sent)", 15},
      {"(?:ab){3}c", 7},
      {"(ab){2,5}", 4},
      {"(ab)+cd", 4},
      {"ab*cd", 3},
      {"ab?c", 2},
      {"a|bcdefghijk", 1},
      {"[a-z]+ received", 8},
      {"^done\\.$", 4},
      {"\\d\\d\\d order", 5},
      {"caf\\x{e9} ol\\xe1", 7},
      {"ação concluída", 13},
      {"a{2}", 2},
      {"a{,2}bc", 4},  // not a counted repetition: literal braces
      {"", 0},
  };
  for (const auto& [pattern, want] : cases) {
    auto n = minLiteralRunes(pattern);
    ASSERT_TRUE(n.has_value()) << pattern << ": " << n.error().Message();
    EXPECT_EQ(*n, want) << pattern;
  }
}

TEST(PatternTree, RefusesSyntaxItDoesNotKnow) {
  for (const char* p : {"(?P<n>x)", "\\1", "\\Qa\\E", "(?=x)", "\\C", "a**", "(ab", "[ab", "x\\", "*a"}) {
    EXPECT_FALSE(ParsePattern(p).has_value()) << p;
  }
}

TEST(PatternTree, ShapeOfTheTree) {
  auto t = ParsePattern("ab(c|de)?f");
  ASSERT_TRUE(t);
  const PatternNode& root = **t;
  ASSERT_EQ(root.op, PatternNode::Op::kConcat);
  ASSERT_EQ(root.subs.size(), 3u);
  EXPECT_EQ(root.subs[0]->runes, U"ab");
  EXPECT_EQ(root.subs[1]->op, PatternNode::Op::kQuest);
  EXPECT_EQ(root.subs[1]->subs[0]->op, PatternNode::Op::kCapture);
  EXPECT_EQ(root.subs[1]->subs[0]->subs[0]->op, PatternNode::Op::kAlternate);
  EXPECT_EQ(root.subs[2]->runes, U"f");
  // The repetition takes the last character only.
  auto r = ParsePattern("abc+");
  ASSERT_TRUE(r);
  ASSERT_EQ((*r)->op, PatternNode::Op::kConcat);
  EXPECT_EQ((*r)->subs[0]->runes, U"ab");
  EXPECT_EQ((*r)->subs[1]->op, PatternNode::Op::kPlus);
}

TEST(SelectorRule, Messages) {
  const std::pair<std::string, std::string> cases[] = {
      {"form#apply .field[name='x']", ""},
      {"", "form.roots is empty"},
      {std::string(512, 'a'), ""},
      {std::string(513, 'a'), "form.roots is 513 bytes (max 512)"},
      {"a[href^='JavaScript:x']", R"(form.roots contains "javascript:")"},
      {"div<SCRIPT", R"(form.roots contains "<script")"},
      {"div{width:expression(1)}", R"(form.roots contains "expression(")"},
      {"div{behavior:url(x)}", R"(form.roots contains "behavior:")"},
      {std::string("a\0b", 3), R"(form.roots contains "\x00")"},
      {"a\tb", "form.roots contains a control character"},
      {"a\xc2\x80" "b", "form.roots contains a control character"},
  };
  for (const auto& [sel, want] : cases) ExpectStatus(validateSelector("form.roots", sel), want, sel);
}

TEST(EvidenceSelectorRule, EveryPartNamesSomething) {
  const std::string tail = " is a bare tag or universal selector; confirmation evidence must name an id, class or attribute";
  const std::pair<std::string, std::string> cases[] = {
      {"#done", ""},
      {"div.thanks", ""},
      {"[data-state=sent]", ""},
      {"h1, .ok", "submit.success entry \"h1\"" + tail},
      {".ok, *", "submit.success entry \"*\"" + tail},
      {"div:not(.x)", "submit.success entry \"div:not(.x)\"" + tail},
      {"p:is(a, b).done", ""},
      {"a[title='x, y'], #z", ""},
      {"section", "submit.success entry \"section\"" + tail},
      {std::string(70, 'x'), "submit.success entry \"" + std::string(60, 'x') + "\"" + tail},
  };
  for (const auto& [sel, want] : cases) ExpectStatus(validateEvidenceSelector("submit.success", sel), want, sel);
  EXPECT_EQ(splitSelectorList(" a , b[x=','] ,c:is(d,e) "), (std::vector<std::string>{"a", "b[x=',']", "c:is(d,e)"}));
}

TEST(SuccessPattern, Compiler) {
  auto none = compileTextPattern("submit.successText", "");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  auto big = compileTextPattern("submit.successText", std::string(1025, 'a'));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().Message(), kInvalidRule + "submit.successText pattern is 1025 bytes (max 1024)");
  auto bad = compileTextPattern("submit.successText", "a(b");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(base::Is(bad.error(), ErrInvalidRecipe));
  EXPECT_EQ(bad.error().Message().rfind(kInvalidRule + "submit.successText: error parsing regexp: ", 0), 0u)
      << bad.error().Message();
  EXPECT_EQ(alnumCount("ab-12 é!"), 5);
}

TEST(BrowserPatternRule, Messages) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {R"(^\s*(Next|Continue)\s*$)", ""},
      {R"(^\s*Submit\s*$)", ""},
      {"(?i)next step", ""},
      {"next ?step", ""},
      {"a(b)?(c)?(d)?(e)?", ""},
      {"a(b)?(c)?(d)?(e)?(f)?", "submit.buttonText has too many optional branches"},
      {"(a)?(b)?", "submit.buttonText can match empty text"},
      {".*", "submit.buttonText can match empty text"},
      {"ne+xt", "submit.buttonText contains unsupported repetition; only optional outer whitespace may repeat"},
      {"next.*", "submit.buttonText contains unsupported repetition; only optional outer whitespace may repeat"},
      {R"(^\s*(Submit)+\s*$)",
       "submit.buttonText contains unsupported repetition; only optional outer whitespace may repeat"},
      {"a{2}", "submit.buttonText contains unsupported repetition; only optional outer whitespace may repeat"},
      {R"(\s+x)", "submit.buttonText contains unsupported repetition; only optional outer whitespace may repeat"},
      {"[a-z]", "submit.buttonText must require literal non-whitespace text"},
      {" |x", "submit.buttonText must require literal non-whitespace text"},
      {"x|(y)?z", ""},
      {"(?P<n>next)", "submit.buttonText: unsupported pattern syntax: unsupported group at byte 2"},
      {"a(b", ""},  // filled in below: RE2's own message
  };
  for (const auto& [p, want] : cases) {
    if (p == "a(b") continue;
    ExpectStatus(validateBrowserPattern("submit.buttonText", p), want, p);
  }
  auto bad = validateBrowserPattern("submit.buttonText", "a(b");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message().rfind(kInvalidRule + "submit.buttonText: error parsing regexp: ", 0), 0u)
      << bad.error().Message();

  // 128 nodes pass, the 129th fails: an alternation of 127 one-letter
  // literals is 128 nodes.
  std::string alts;
  for (int i = 0; i < 127; ++i) alts += (i ? "|" : "") + std::string(1, static_cast<char>('a' + i % 26));
  ExpectStatus(validateBrowserPattern("l", alts), "", "127 alternatives");
  ExpectStatus(validateBrowserPattern("l", alts + "|z"), "l is too complex", "128 alternatives");
}

TEST(SearchTermRule, Messages) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"outro", "não listado", "other"}, ""},
      {{"ab", std::string(40, 'x')}, ""},
      {{"a", "b", "c", "d", "e", "f", "g"}, "form.words.unlistedSearch has 7 terms (max 6)"},
      {{"x"}, "form.words.unlistedSearch: a term must have 2 to 40 characters"},
      {{std::string(41, 'x')}, "form.words.unlistedSearch: a term must have 2 to 40 characters"},
      {{"not  listed"}, R"(form.words.unlistedSearch: "not  listed" has stray spaces)"},
      {{" other"}, R"(form.words.unlistedSearch: " other" has stray spaces)"},
      {{"a\tb"}, R"(form.words.unlistedSearch: "a\tb" has stray spaces)"},
      {{"non-listed"}, R"(form.words.unlistedSearch: "non-listed" is not plain words)"},
      {{"Other", "oTHER"}, R"(form.words.unlistedSearch repeats "oTHER")"},
  };
  for (const auto& [terms, want] : cases) {
    ExpectStatus(validateSearchTerms("form.words.unlistedSearch", terms), want, terms.empty() ? "" : terms[0]);
  }
}

}  // namespace
}  // namespace kestrova::recipes
