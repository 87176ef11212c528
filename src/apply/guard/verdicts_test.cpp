// Confirmation verdicts: the combination table, the page summary and the
// second opinion over a fake classifier.
#include "apply/guard/verdicts.h"

#include <gtest/gtest.h>

#include <optional>

namespace kestrova::apply {
namespace {

// Runs each verdict with and without page evidence. Only rows with `own` set expect a
// confirmation, and there an unknown word such as "something else" counts like no verdict, even at
// 0.99.
TEST(Verdicts, Combine) {
  struct Case {
    bool own;
    std::string verdict;
    double confidence;
    bool confirmed;
    std::string reason;
  };
  // The small confidence shows that rounding touches the wording alone: 0.004 becomes 0.4 and
  // prints as 0%, yet the verdict still supplies its reason.
  const Case cases[] = {
      {true, "confirmed", 0.9, true, ""},
      {true, "unclear", 0.5, true, ""},
      {true, "", 0, true, ""},
      {true, "something else", 0.99, true, ""},
      {true, "error", 0.87, false,
       "the page looks like a confirmation, but an AI check reads it as an error (87%)"},
      {true, "needs_more_input", 0.3, false,
       "the page looks like a confirmation, but an AI check reads it as asking for more input (30%)"},
      {false, "confirmed", 0.6, false,
       "an AI check reads the page as a confirmation (60%), but the app could not confirm it"},
      {false, "error", 1, false, "an AI check reads the page as an error (100%)"},
      {false, "needs_more_input", 0.004, false, "an AI check reads the page as asking for more input (0%)"},
      {false, "unclear", 0.9, false, ""},
      {false, "", 0, false, ""},
      // The percentage is rounded, not cut.
      {false, "error", 0.996, false, "an AI check reads the page as an error (100%)"},
  };
  // The input pair is streamed into both checks because a failure inside the loop would not
  // otherwise tell which row it came from.
  for (const Case& c : cases) {
    auto [confirmed, reason] = combineConfirmation(c.own, c.verdict, c.confidence);
    EXPECT_EQ(confirmed, c.confirmed) << c.own << " " << c.verdict;
    EXPECT_EQ(reason, c.reason) << c.own << " " << c.verdict;
  }
}

// Fills the heading before the title, so the last check proves that the output order is fixed by
// summary() and not by which field was set first. The first check shows that empty fields leave no
// stray label or separator.
TEST(Verdicts, Summary) {
  before b;
  EXPECT_EQ(summary(b), "an application form, filled in, before its submit button was clicked");
  b.heading = "Apply to Acme";
  EXPECT_EQ(summary(b), "heading: Apply to Acme; an application form, filled in, before its submit button was clicked");
  b.title = "Careers";
  EXPECT_EQ(summary(b),
            "title: Careers; heading: Apply to Acme; an application form, filled in, before its submit button "
            "was clicked");
}

// What the fake classifier was handed on its latest call. `calls` tells a call with empty
// arguments from no call, and `deadline` stays empty when the context has no time limit.
struct Seen {
  std::string body;
  std::string summary;
  bool changed = false;
  std::optional<base::Time> deadline;
  int calls = 0;
};

// The lambda holds `seen` by reference, so the Seen must outlive the returned context and each use
// of it. The answer is held by copy and returned unchanged on every call.
base::Context withFake(Seen& seen, base::Result<confirmReading> answer) {
  return WithConfirmClassifier(base::Background(),
                               [&seen, answer](const base::Context& ctx, const std::string& body,
                                               const std::string& sum, bool changed) -> base::Result<confirmReading> {
                                 ++seen.calls;
                                 seen.body = body;
                                 seen.summary = sum;
                                 seen.changed = changed;
                                 // Read during the call, because the limited context exists only
                                 // inside secondOpinion and is cancelled as soon as the classifier
                                 // returns.
                                 seen.deadline = ctx.Deadline();
                                 return answer;
                               });
}

// A background context carries no classifier, so the lookup gives null and the page body is never
// passed on.
TEST(Verdicts, SecondOpinionWithoutClassifier) {
  pageView v;
  v.Body = "Thanks";
  auto [verdict, conf] = secondOpinion(base::Background(), v, before{});
  EXPECT_EQ(verdict, "");
  EXPECT_EQ(conf, 0);
}

TEST(Verdicts, SecondOpinionAsksWithPageAndLimit) {
  Seen seen;
  base::Context ctx = withFake(seen, confirmReading{"error", 0.8});
  before b;
  b.address = "https://jobs.example.test/apply";
  b.title = "Apply";
  pageView v;
  v.URL = "https://jobs.example.test/thanks";
  v.Body = "Something went wrong";
  // Taken before the call, so the span measured below is the 20 seconds plus whatever time passed
  // until the limit was set. The upper bound of 21 leaves one second for that.
  base::Time start = base::Now();
  auto [verdict, conf] = secondOpinion(ctx, v, b);
  EXPECT_EQ(verdict, "error");
  EXPECT_DOUBLE_EQ(conf, 0.8);
  // Stops the test here if the fake was not called once, since the checks below would then compare
  // against the defaults in `seen`.
  ASSERT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.body, "Something went wrong");
  EXPECT_EQ(seen.summary, summary(b));
  EXPECT_TRUE(seen.changed);
  // The classifier runs under a limit of its own of about 20 seconds.
  ASSERT_TRUE(seen.deadline.has_value());
  base::Duration left = seen.deadline->Sub(start);
  EXPECT_GT(left, 19 * base::Second);
  EXPECT_LE(left, 21 * base::Second);
}

// The flag compares whole address strings, and an empty address after the click is replaced by the
// earlier one before comparing.
TEST(Verdicts, SecondOpinionAddressChange) {
  struct Case {
    std::string after;
    std::string before;
    bool changed;
  };
  const Case cases[] = {
      {"", "https://a.test/form", false},  // no address after the click: unchanged
      {"https://a.test/form", "https://a.test/form", false},
      {"https://a.test/done", "https://a.test/form", true},
  };
  for (const Case& c : cases) {
    // A fresh record for each row keeps a flag set by one row from showing up in the next.
    Seen seen;
    base::Context ctx = withFake(seen, confirmReading{"unclear", 0.1});
    pageView v;
    v.URL = c.after;
    before b;
    b.address = c.before;
    (void)secondOpinion(ctx, v, b);  // only the flag the classifier saw matters here
    EXPECT_EQ(seen.changed, c.changed) << c.after;
  }
}

// Two routes to the same empty answer: a classifier that returns an error, which is also reported,
// and one that answers with a word outside the known set.
TEST(Verdicts, SecondOpinionFailureAndUnknownVerdict) {
  Seen seen;
  base::Context failing = withFake(seen, std::unexpected(base::Error::New("backend unreachable: timed out")));
  // Owning strings, because the callback receives views and the detail is a temporary built for
  // that one call; keeping the views would leave them dangling by the time of the checks.
  std::string stage, detail;
  auto [verdict, conf] = secondOpinion(failing, pageView{}, before{}, [&](std::string_view s, std::string_view d) {
    stage = s;
    detail = d;
  });
  EXPECT_EQ(verdict, "");
  EXPECT_EQ(conf, 0);
  EXPECT_EQ(stage, "submitting");
  EXPECT_EQ(detail, "confirmation check unavailable: backend unreachable: timed out");

  Seen other;
  base::Context odd = withFake(other, confirmReading{"maybe", 0.7});
  // The confidence is dropped together with the verdict: 0.7 goes in and 0 comes out, so no caller
  // sees a number without a verdict it belongs to.
  auto [v2, c2] = secondOpinion(odd, pageView{}, before{});
  EXPECT_EQ(v2, "");
  EXPECT_EQ(c2, 0);
}

}  // namespace
}  // namespace kestrova::apply
