// Confirmation evidence: the verdict rules on hand-made views, and reading
// views and baselines from real pages in a headless Chromium.
#include "apply/guard/evidence.h"

#include <gtest/gtest.h>

#include "apply/page/browser_testing.h"

namespace kestrova::apply {
namespace {


TEST(Evidence, LineAtAndFirstLine) {
  std::string body = "Header\nThanks for applying to Acme\nFooter";
  size_t at = body.find("Thanks");
  EXPECT_EQ(lineAt(body, at, at + 6), "Thanks for applying to Acme");
  // A match on the first line: the text starts at the match itself.
  std::string first = "Well, thank you for applying!\nmore";
  size_t m = first.find("thank");
  EXPECT_EQ(lineAt(first, m, m + 5), "thank you for applying!");
  EXPECT_EQ(firstLine("\n  \n  Done  \nrest"), "Done");
  EXPECT_EQ(firstLine(" \n\t"), "");
}

struct VerdictCase {
  const char* name;
  submitSpec rules;
  before b;
  pageView v;
  bool accepted;
  std::string text;
  bool confirmed;
  std::string by;
};

TEST(Evidence, Verdicts) {
  submitSpec sel;
  sel.Success = {".ok"};
  submitSpec phrase;
  phrase.SuccessText = base::Regex::MustCompile("(?i)received");
  submitSpec url;
  url.SuccessURL = {"/thanks"};
  submitSpec rooted;
  rooted.root = "form#apply";
  submitSpec native = phrase;
  native.needNative = true;
  submitSpec generic;
  generic.generic = true;

  auto view = [](std::string u, std::string body, std::vector<std::string> success = {}) {
    pageView v;
    v.URL = std::move(u);
    v.Ready = "complete";
    v.Body = std::move(body);
    v.Success = std::move(success);
    v.Root = true;
    return v;
  };
  auto base = [](std::string u, std::vector<bool> seen = {}, int64_t text = 0, int64_t gen = 0) {
    before b;
    b.address = std::move(u);
    b.successSeen = std::move(seen);
    b.textHits = text;
    b.genericHits = gen;
    b.heading = "Apply now";
    return b;
  };
  pageView gone = view("https://a.com/apply", "Next steps\nwe will be in touch");
  gone.Root = false;
  pageView loading = view("https://a.com/x", "Thank you for applying");
  loading.Ready = "loading";
  // The browser's own page for a load it refused, in place of the form.
  pageView refused = view("chrome-error://chromewebdata/", "localhost is blocked\nERR_BLOCKED_BY_CLIENT");
  refused.Root = false;
  pageView refusedThanks = view("chrome-error://chromewebdata/", "Thank you for applying\nApplication received");
  pageView inProcess = view("data:text/html,chromewebdata", "Thank you for applying");

  std::vector<VerdictCase> cases = {
      {"selector already showing", sel, base("https://a.com/apply", {true}),
       view("https://a.com/apply", "x", {"Received"}), false, "", false, ""},
      {"selector starts showing", sel, base("https://a.com/apply", {false}),
       view("https://a.com/apply", "x", {"\nWe got it\nline two"}), false, "We got it", true, ""},
      {"footer phrase seen before", submitSpec{}, base("https://a.com/apply", {}, 0, 1),
       view("https://a.com/apply", "Form\nThank you for your interest"), false, "", false, ""},
      {"a further generic phrase, same address: last line", submitSpec{}, base("https://a.com/apply", {}, 0, 1),
       view("https://a.com/apply", "Application submitted\nThank you for your interest"), false,
       "Thank you for your interest", true, "generic finder"},
      {"new address: first match's line", phrase, base("https://a.com/apply"),
       view("https://a.com/done", "Top\nApplication received\nAlso received"), false, "Application received",
       true, ""},
      {"same address: last match's line", phrase, base("https://a.com/apply"),
       view("https://a.com/apply", "Top\nApplication received\nAlso received"), false, "Also received", true, ""},
      {"success address", url, base("https://a.com/apply"), view("https://a.com/thanks?id=1", "All done"), false,
       "All done", true, ""},
      {"success address, body repeats the heading", url, base("https://a.com/apply"),
       view("https://a.com/thanks", "Apply now"), false, "", false, ""},
      {"success address already in the baseline", url, base("https://a.com/thanks/apply"),
       view("https://a.com/thanks/done", "Done"), false, "", false, ""},
      {"form gone after 302", rooted, base("https://a.com/apply"), gone, true, "Next steps", true, ""},
      {"form gone without an answer", rooted, base("https://a.com/apply"), gone, false, "", false, ""},
      {"need native: text alone", native, base("https://a.com/apply"),
       view("https://a.com/apply", "Application received"), false, "", false, ""},
      {"need native: with an answer", native, base("https://a.com/apply"),
       view("https://a.com/apply", "Application received"), true, "received", true, ""},
      {"generic rules skip the generic check", generic, base("https://a.com/apply"),
       view("https://a.com/apply", "Thank you for applying"), false, "", false, ""},
      {"still loading", submitSpec{}, base("https://a.com/apply"), loading, true, "", false, ""},
      {"error page where the form was, after a 200", rooted, base("https://a.com/apply"), refused, true, "", false,
       ""},
      {"error page, need native", native, base("https://a.com/apply"), refusedThanks, true, "", false, ""},
      {"error page with the phrases", phrase, base("https://a.com/apply"), refusedThanks, false, "", false, ""},
      {"error page, generic phrases", submitSpec{}, base("https://a.com/apply"), inProcess, true, "", false, ""},
      {"empty address", submitSpec{}, base(""), view("", "Thank you for applying"), true, "", false, ""},
      {"Portuguese", submitSpec{}, base("https://a.com/apply"),
       view("https://a.com/apply", "Candidatura enviada com sucesso"), false, "Candidatura enviada com sucesso",
       true, "generic finder"},
  };
  for (const VerdictCase& c : cases) {
    auto [text, ok, by] = confirmedBy(c.accepted, c.v, c.rules, c.b);
    EXPECT_EQ(ok, c.confirmed) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(by, c.by) << c.name;
  }
}

class EvidencePageTest : public testing::BrowserTest {};

TEST_F(EvidencePageTest, ViewAndBaseline) {
  cdp::Page p = Page(R"(<title>  Apply to Acme  </title><h2 style="display:none">Hidden</h2><h1>Senior   Engineer</h1>
    <form id="apply"><input id="otp" placeholder="Verification code"></form>
    <p class="ok"></p><p class="err">Email is required</p>
    <p>Enter the verification code we sent. Thank you for your interest.</p>)");
  submitSpec rules;
  rules.Success = {".ok", "[[bad"};
  rules.root = "#apply";
  rules.Errors = ".err";
  rules.SuccessText = base::Regex::MustCompile("(?i)interest");
  auto [ok, v] = viewPage(ctx_, p, rules);
  ASSERT_TRUE(ok);
  EXPECT_EQ(v.Title, "Apply to Acme");
  EXPECT_EQ(v.Heading, "Senior Engineer");
  EXPECT_EQ(v.Success, (std::vector<std::string>{"", ""}));
  EXPECT_TRUE(v.Root);
  EXPECT_EQ(v.Errors, "Email is required");
  EXPECT_TRUE(v.Code);
  EXPECT_EQ(v.Ready, "complete");

  before b = snapshot(ctx_, p, rules);
  EXPECT_EQ(b.address, v.URL);
  EXPECT_EQ(b.title, "Apply to Acme");
  EXPECT_EQ(b.heading, "Senior Engineer");
  EXPECT_EQ(b.textHits, 1);
  EXPECT_EQ(b.genericHits, 1);
  EXPECT_EQ(b.successSeen, (std::vector<bool>{false, false}));
  EXPECT_TRUE(b.code);
  EXPECT_TRUE(answers(ctx_, p));

  // After the send the success element fills in and the form goes.
  ASSERT_TRUE(p.Evaluate(ctx_, "document.querySelector('.ok').textContent = 'Application received'; "
                               "document.getElementById('apply').remove(); 1"));
  auto [ok2, after] = viewPage(ctx_, p, rules);
  ASSERT_TRUE(ok2);
  EXPECT_FALSE(after.Root);
  auto [text, confirmed, by] = confirmedBy(false, after, rules, b);
  EXPECT_TRUE(confirmed);
  EXPECT_EQ(text, "Application received");
  EXPECT_EQ(by, "");
}

TEST_F(EvidencePageTest, AnUnreadablePageGivesNothing) {
  cdp::Page p = Page("<p>x</p>");
  auto [c, cancel] = base::WithCancel(ctx_);
  cancel();
  submitSpec rules;
  auto [ok, v] = viewPage(c, p, rules);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(v.URL.empty());
  EXPECT_FALSE(answers(c, p));
  before b = snapshot(c, p, rules);
  EXPECT_EQ(b.genericHits, 0);
  EXPECT_TRUE(b.successSeen.empty());
}

}  // namespace
}  // namespace kestrova::apply
