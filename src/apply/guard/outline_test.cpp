// Breakage reports: once per run, the reporter's view of a report, and the
// text outline of a form, with labels and cuts counted in characters.
#include "apply/guard/outline.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "apply/guard/run_state.h"
#include "base/text.h"

namespace kestrova::apply {
namespace {

struct Collect {
  std::vector<Breakage> got;
  base::Context in(const base::Context& ctx) {
    return WithBreakageReporter(ctx, [this](const Breakage& b) { got.push_back(b); });
  }
};

base::Context withRun(const base::Context& ctx, std::string adapter) {
  auto st = std::make_shared<runState>();
  st->adapter = std::move(adapter);
  return base::WithValue(ctx, runKey, st);
}

TEST(Breakage, OncePerRunForWhatAndFallback) {
  Collect c;
  base::Context run = withRun(c.in(base::Background()), "lever");
  broke(run, {.Host = "jobs.lever.test", .Step = 0, .What = "field labels", .Tried = "recipe", .Fallback = "AI mapping"});
  // Same pair from another step with another attempt: already filed.
  broke(run, {.Host = "jobs.lever.test", .Step = 2, .What = "field labels", .Tried = "other", .Fallback = "AI mapping"});
  // Another fallback is another report.
  broke(run, {.What = "field labels", .Fallback = "none"});
  // "ab" + "c" must not collide with "a" + "bc".
  broke(run, {.What = "ab", .Fallback = "c"});
  broke(run, {.What = "a", .Fallback = "bc"});
  ASSERT_EQ(c.got.size(), 4u);
  EXPECT_EQ(c.got[0].Adapter, "lever");
  EXPECT_EQ(c.got[0].Tried, "recipe");
  EXPECT_EQ(c.got[1].Fallback, "none");

  // The next run files the same pair again.
  base::Context next = withRun(c.in(base::Background()), "lever");
  broke(next, {.What = "field labels", .Fallback = "AI mapping"});
  EXPECT_EQ(c.got.size(), 5u);
}

TEST(Breakage, OutsideARunAlwaysPassedOn) {
  Collect c;
  base::Context ctx = c.in(base::Background());
  broke(ctx, {.What = "form root"});
  broke(ctx, {.What = "form root"});
  ASSERT_EQ(c.got.size(), 2u);
  EXPECT_EQ(c.got[0].Adapter, "unknown");
  // A run whose adapter has no name yet reports "unknown" too, and the
  // reporter's own name wins over the run's.
  base::Context run = withRun(ctx, "");
  broke(run, {.What = "x"});
  broke(run, {.Adapter = "gupy", .What = "y"});
  ASSERT_EQ(c.got.size(), 4u);
  EXPECT_EQ(c.got[2].Adapter, "unknown");
  EXPECT_EQ(c.got[3].Adapter, "gupy");
}

TEST(Breakage, WithoutReporterStillRecordsKey) {
  auto st = std::make_shared<runState>();
  base::Context bare = base::WithValue(base::Background(), runKey, st);
  broke(bare, {.What = "confirmation", .Fallback = "none"});
  EXPECT_EQ(st->reported.size(), 1u);
  Collect c;
  broke(c.in(bare), {.What = "confirmation", .Fallback = "none"});
  EXPECT_TRUE(c.got.empty());
}

TEST(Breakage, OutlineCutToLimit) {
  Collect c;
  base::Context ctx = c.in(base::Background());
  broke(ctx, {.What = "a", .Outline = std::string(20000, 'x')});
  ASSERT_EQ(c.got.size(), 1u);
  EXPECT_EQ(c.got[0].Outline, std::string(breakageOutlineMax, 'x'));

  // A two-byte character straddling the limit is dropped whole rather than
  // cut in half.
  std::string text = std::string(breakageOutlineMax - 1, 'x') + "é" + "tail";
  broke(ctx, {.What = "b", .Outline = text});
  ASSERT_EQ(c.got.size(), 2u);
  EXPECT_EQ(c.got[1].Outline, std::string(breakageOutlineMax - 1, 'x'));
  EXPECT_TRUE(base::ValidUTF8(c.got[1].Outline));

  // Exactly at the limit: kept whole.
  std::string exact = std::string(breakageOutlineMax - 2, 'x') + "é";
  broke(ctx, {.What = "c", .Outline = exact});
  EXPECT_EQ(c.got[2].Outline, exact);
}

TEST(Breakage, MessageAndContext) {
  Breakage b{.Host = "boards.example.test", .Adapter = "generic", .Step = 1, .What = "next-step button"};
  b.Tried = "  \t";
  EXPECT_EQ(b.Message(), "generic: next-step button: its rules failed; fallback: none");
  b.Tried = "the recipe's selector";
  b.Fallback = "generic finder";
  EXPECT_EQ(b.Message(), "generic: next-step button: the recipe's selector failed; fallback: generic finder");
  EXPECT_EQ(b.Context(), "apply/generic boards.example.test step 1");
}

TEST(Outline, Lines) {
  std::vector<control> controls(3);
  controls[0].Kind = "text";
  controls[0].Label = "  ";
  controls[0].Placeholder = "Your  e-mail *";
  controls[1].Kind = "select";
  controls[1].Label = "Country *";
  controls[1].Required = true;
  controls[1].Options.resize(12);
  controls[2].Kind = "textarea";
  controls[2].Label = "Say \"hi\"\\\n";
  std::vector<outlineButton> buttons = {{"button", "  Next  ", true}, {"a", "Privacy", false}};
  EXPECT_EQ(formOutline(controls, buttons),
            "field text \"Your e-mail\"\n"
            "field select \"Country\" * [12 options]\n"
            "field textarea \"Say \\\"hi\\\"\\\\\"\n"
            "button button \"Next\" in-form\n"
            "button a \"Privacy\"\n");
  EXPECT_EQ(formOutline({}, {}), "");
}

TEST(Outline, CutsCountCharacters) {
  // 100 two-byte letters: the label keeps 80 of them, the button text 60,
  // never half a letter.
  std::string word;
  for (int i = 0; i < 100; ++i) word += "ç";
  control c;
  c.Kind = "text";
  c.Label = word;
  outlineButton b{"button", word, false};
  std::string out = formOutline(std::span<const control>(&c, 1), std::span<const outlineButton>(&b, 1));
  std::string label80, text60;
  for (int i = 0; i < 80; ++i) label80 += "ç";
  for (int i = 0; i < 60; ++i) text60 += "ç";
  EXPECT_EQ(out, "field text \"" + label80 + "\"\nbutton button \"" + text60 + "\"\n");
  EXPECT_TRUE(base::ValidUTF8(out));
}

}  // namespace
}  // namespace kestrova::apply
