/*
 * Exercises the fault rule from its parts up to the whole. The known errors and their wrapping
 * come first, then the excuse test, the count of unset fields and the final phrase. Most attempts
 * start from a helper that builds a dry run with a full identity, and each case then changes just
 * what it is about.
 */
#include "adapterfault/fault.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/context.h"
#include "base/format.h"
#include "i18n/i18n.h"

namespace kestrova::adapterfault {
namespace {

const adapterid::Identity kAdapter{"firstparty.greenhouse", "1.0.0", "ab", "v1", "cd"};

// Mode and identity are filled in because Of returns "" without looking further when the mode is
// not "dry_run" or the adapter ID is empty.
Attempt dryRun(std::optional<base::Error> err = std::nullopt) {
  Attempt a;
  a.Mode = "dry_run";
  a.Identity = kAdapter;
  a.Err = std::move(err);
  return a;
}

TEST(KnownErrors, TextsAndWrapping) {
  EXPECT_EQ(ErrSignInWall.Message(), "apply: application form not found: the site asks to sign in first");
  // ErrCaptchaToSolve wraps ErrUserStep, which wraps ErrFormNotFound, so these two lines check one
  // and two levels of wrapping.
  EXPECT_TRUE(base::Is(ErrCaptchaToSolve, ErrUserStep));
  EXPECT_TRUE(base::Is(ErrCaptchaToSolve, ErrFormNotFound));
  EXPECT_TRUE(base::Is(ErrWorkdayAlreadyApplied, ErrFormNotFound));
  EXPECT_EQ(ErrWorkdayAlreadyApplied.Message(),
            "apply: application form not found: Workday says you already applied to this job");
  // The same error object changes its text with the language, because the choice is made when the
  // message is read.
  i18n::Set("pt-BR");
  EXPECT_EQ(ErrWorkdayAlreadyApplied.Message(),
            "apply: application form not found: o Workday diz que voc\u00ea j\u00e1 se candidatou a esta vaga");
  // The language is shared by the whole process, so it is put back for the tests that follow.
  i18n::Set("en");
}

TEST(NotAdapterFault, FixedErrorsThroughWrapping) {
  EXPECT_FALSE(NotAdapterFault(std::nullopt, {}));
  for (const base::Error& e :
       {base::Canceled, base::DeadlineExceeded, ErrSignInWall, ErrCaptchaToSolve, ErrAIBusy,
        ErrWorkdaySignIn, ErrNoAdapter, ErrAdapterPinUnusable, ErrRecipeNotDownloaded}) {
    // Wrapping gives a new error with its own text, so a match here has to come from the chain
    // beneath it.
    EXPECT_TRUE(NotAdapterFault(base::Wrapf(e, "run %d", 3), {})) << e.Message();
  }
  // The plain form error is the adapter's fault, although many excused errors wrap it.
  EXPECT_FALSE(NotAdapterFault(ErrFormNotFound, {}));
  // Same text, different identity: still the adapter's.
  EXPECT_FALSE(NotAdapterFault(base::Error::New(ErrSignInWall.Message()), {}));
  // This error is unknown to the fixed list, so it excuses the adapter only when the caller passes
  // it in extra, as the last two checks show.
  const base::Error shut = base::Error::New("apply browser is shut down");
  const std::vector<base::Error> extra = {shut};
  EXPECT_TRUE(NotAdapterFault(base::Wrap(shut, "dry run"), extra));
  EXPECT_FALSE(NotAdapterFault(shut, {}));
}

// An error body that wraps nothing and is not ErrAdapterPinUnusable, so only its own answer to the
// pin question can make it match.
class PinNode final : public base::ErrorNode, public PinUnusable {
 public:
  explicit PinNode(bool unusable) : unusable_(unusable) {}
  const std::string& Message() const override { return text_; }
  std::span<const base::Error> Wrapped() const override { return {}; }
  bool AdapterPinUnusable() const override { return unusable_; }

 private:
  std::string text_ = "pin check";
  bool unusable_;
};

TEST(NotAdapterFault, PinUnusableOperation) {
  base::Error yes(std::make_shared<PinNode>(true));
  base::Error no(std::make_shared<PinNode>(false));
  EXPECT_TRUE(NotAdapterFault(base::Wrap(yes, "submit"), {}));
  // Implementing the interface is not enough: a node that answers false leaves the fault with the
  // adapter.
  EXPECT_FALSE(NotAdapterFault(no, {}));
}

TEST(UnsetControls, CountsOnlyTheAdaptersBlanks) {
  const std::vector<FieldResult> fields = {
      {true, "", "answerer: backend down"},         // the answer source failed
      {true, "  ", "element not found"},            // counts
      {true, "", "\"Yes\" matches no option"},       // not among the options
      {true, "", ""},                               // blank without an error
      {false, "", "element not found"},             // not required
      {true, "filled", "late error"},               // holds a value
  };
  // Only the second field counts: it is required, holds nothing but spaces, and its error comes
  // from neither the answer source nor a lacking option.
  EXPECT_EQ(UnsetControls(fields), 1);
}

TEST(Of, Rules) {
  // The error would name a fault in a dry run, so the empty phrase comes from the mode alone.
  Attempt submit = dryRun(ErrFormNotFound);
  submit.Mode = "submit";
  EXPECT_EQ(Of({}, submit), "");

  Attempt anonymous = dryRun(ErrFormNotFound);
  anonymous.Identity.AdapterID.clear();
  EXPECT_EQ(Of({}, anonymous), "");

  EXPECT_EQ(Of({}, dryRun(ErrSignInWall)), "");
  // The phrase is fixed text, so the "step 2" added by wrapping does not show in it.
  EXPECT_EQ(Of({}, dryRun(base::Wrap(ErrFormNotFound, "step 2"))), "application form not found");
  EXPECT_EQ(Of({}, dryRun(ErrNoRecipeVariant)), "no form variant matched the page");
  EXPECT_EQ(Of({}, dryRun(ErrManyRecipeVariants)), "more than one form variant matched the page");

  // With both an excusing error and the blocked flag set, the error is tested first; once it is
  // cleared, the flag decides.
  Attempt blocked = dryRun(ErrAIBusy);
  blocked.Unavailable = true;
  EXPECT_EQ(Of({}, blocked), "");  // not the adapter's fault wins over unavailable
  blocked.Err.reset();
  EXPECT_EQ(Of({}, blocked), "adapter unavailable");
}

TEST(Of, Breakages) {
  // The text "boom" matches no known error, so the phrase has to come from the breakages.
  Attempt a = dryRun(base::Error::New("boom"));
  a.Breakages = {{"next button", "none"}, {"resume field", "generic finder"}};
  EXPECT_EQ(Of({}, a), "next button not found, no fallback");

  Attempt fell = dryRun();
  // The step fell back and the run has no error, so the phrase stays empty until a required field
  // is left unset.
  fell.Breakages = {{"resume field", "generic finder"}};
  EXPECT_EQ(Of({}, fell), "");  // fell back fine, nothing left unset
  fell.Fields = {{true, "", "element not found"}};
  EXPECT_EQ(Of({}, fell), "resume field not found, fell back to generic finder");

  // Here the error alone, with no unset field, is enough to report the fallback.
  Attempt errored = dryRun(base::Error::New("timeout filling"));
  errored.Breakages = {{"submit button", "AI mapping"}};
  EXPECT_EQ(Of({}, errored), "submit button not found, fell back to AI mapping");

  // With no breakage to name, the unset field gives the general phrase.
  Attempt unset = dryRun();
  unset.Fields = {{true, "", "element not found"}};
  EXPECT_EQ(Of({}, unset), "required fields it couldn't set");
  EXPECT_EQ(Of({}, dryRun()), "");
}

}  // namespace
}  // namespace kestrova::adapterfault
