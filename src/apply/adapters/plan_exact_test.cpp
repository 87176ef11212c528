// A confirmed review is sent exactly, on a fixture form in real Chromium:
// the fill picks the option the review showed and no other that looks
// alike, the read before the click takes a value only as the fill typed it
// (or as the box formatted that very typing), and a ticked choice is named
// by what the program noted out of the page's reach, whatever the page
// writes on its elements.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "apply/adapters/form_fixture_testing.h"
#include "apply/guard/form_differs.h"
#include "base/text.h"
#include "base/url.h"

namespace kestrova::apply {
namespace {

using ::testing::IsEmpty;

// Lists and a radio group that offer "C" before "C++", a phone box and a
// last box whose typing runs `onNote` (the page's own doing, after the
// rest is filled); `script` runs as the page loads.
std::string exactForm(const std::string& on_note, const std::string& script = "") {
  return R"(<!doctype html><html><head><title>Apply: Line Cook</title></head><body><h1>Line Cook</h1>
<form id="application" method="POST" action="/exact-submit">
<label for="fn">First name</label><input id="fn" name="first_name">
<label for="ph">Phone</label><input id="ph" name="phone" type="tel">
<label for="lang">Main language</label><select id="lang" name="lang"><option value="">Choose one</option>
<option value="c">C</option><option value="cpp">C++</option></select>
<fieldset><legend>Which do you write most?</legend>
<label><input type="radio" name="writes" value="c"> C</label>
<label><input type="radio" name="writes" value="cpp"> C++</label></fieldset>
<fieldset><legend>Are you OK with weekend shifts?</legend>
<label id="l-yes"><input type="radio" id="r-yes" name="weekend" value="yes"> Yes</label>
<label id="l-no"><input type="radio" id="r-no" name="weekend" value="no"> No</label></fieldset>
<label for="note">Notes</label><input id="note" name="note">
<button type="submit" id="send">Submit application</button>
</form><script>var ph = document.getElementById("ph"), note = document.getElementById("note");
var once = function (f) { var done = false; return function () { if (!done) { done = true; f(); } }; };
)" + script + "\nnote.addEventListener('input', once(function () {" + on_note + "}));</script></body></html>";
}

class PlanExact : public testing::FormRunTest {
 protected:
  static void SetUpTestSuite() {
    FormRunTest::SetUpTestSuite();
    site_->Reply("POST", "/exact-submit", testserver::Reply::HTML(200, testing::kThanksPage));
  }
  void SetUp() override {
    FormRunTest::SetUp();
    adapter_->fill = [](const base::Context& ctx, const cdp::Page& tab, const Applicant& a, apply::Mode mode) {
      return testing::fillAndSubmit(ctx, tab, a, mode, base::Second);
    };
  }

  Filled Run(const std::string& name, const std::string& page, apply::Mode mode, const Applicant& a) {
    site_->Reply("GET", "/x/" + name, testserver::Reply::HTML(200, page));
    return engine_->Apply(Watched(), JobAt("x-" + name, At("/x/" + name)), a, &answers_, mode);
  }

  // The review the user confirmed: the dry run's fields, each a draft of
  // its own control, holding these values.
  std::vector<Draft> Plan(const std::string& name, const std::string& page) {
    static const std::map<std::string, std::string> shown = {
        {"First name", "Ana"},
        {"Phone", "+55 11 91234-5678"},
        {"Main language", "C++"},
        {"Which do you write most?", "C++"},
        {"Are you OK with weekend shifts?", "Yes"},
        {"Notes", "Night owl"},
    };
    Filled dry = Run(name, page, apply::Mode::DryRun, testing::formApplicant());
    EXPECT_TRUE(dry.Err) << dry.Err.error().Message();
    std::vector<Draft> out = testing::reviewOf(dry.Result.Fields, shown);
    EXPECT_EQ(out.size(), shown.size()) << "every field of the form is on the review";
    return out;
  }

  static Applicant Confirmed(std::vector<Draft> plan) {
    Applicant a = testing::formApplicant();
    a.Profile.Basics.Phone = "+55 11 90000-0000";
    a.Drafts = std::move(plan);
    a.PlanOnly = true;
    return a;
  }

  std::vector<base::url::Values> Posts() { return testing::postedTo(*site_, from_, "/exact-submit"); }
};

// "C++" is picked where "C" comes first, in a list and in a group; a box
// that formats the typed number as it loses the focus still holds what the
// fill typed.
TEST_F(PlanExact, TypesTheOptionTheReviewShowed) {
  struct Case {
    std::string name, script, phone;
  } cases[] = {
      {"as typed", "", "+55 11 91234-5678"},
      {"a box that formats the number",
       "ph.addEventListener('change', function () {"
       " var d = this.value.replace(/\\D/g, ''); if (this.value.trim().indexOf('+55') === 0) d = d.slice(2);"
       " this.value = '(' + d.slice(0, 2) + ') ' + d.slice(2, 7) + '-' + d.slice(7); });",
       "(11) 91234-5678"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenewBound();
    const std::string page = exactForm("", c.script);
    const std::string name = "typed-" + std::to_string(&c - cases);
    Applicant a = Confirmed(Plan(name, page));
    from_ = testing::lastSeq(*site_);
    Filled f = Run(name, page, apply::Mode::Submit, a);
    ASSERT_TRUE(f.Err) << f.Err.error().Message();
    EXPECT_TRUE(f.Result.Submitted);
    std::vector<base::url::Values> posts = Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].Get("lang"), "cpp");
    EXPECT_EQ(posts[0].Get("writes"), "cpp");
    EXPECT_EQ(posts[0].Get("weekend"), "yes");
    EXPECT_EQ(posts[0].Get("phone"), c.phone);
    EXPECT_EQ(posts[0].Get("first_name"), "Ana");
  }
}

// After the fill, the page leaves a value only like the review's, or ticks
// another option and writes the program's old marks on it: the read before
// the click refuses it and nothing is sent.
TEST_F(PlanExact, ALikeValueIsRefusedBeforeTheClick) {
  struct Case {
    std::string name;
    std::string onNote;  // what the page does once the last box is typed in
    std::string label, have;
    std::string script = "";  // what the page does from its load
  } cases[] = {
      {"an eight-digit phone left for a full one", "ph.value = '1234-5678';", "Phone", "1234-5678"},
      {"a box that keeps only the last digits as it is typed in", "", "Phone", "1234-5678",
       "ph.addEventListener('change', function () { this.value = this.value.replace(/\\D/g, '').slice(-8)"
       ".replace(/(\\d{4})$/, '-$1'); });"},
      {"a prefixed phone", "ph.value = '+1 55 11 91234-5678';", "Phone", "+1 55 11 91234-5678"},
      {"C for C++", "document.getElementById('lang').value = 'c';", "Main language", "C"},
      {"C for C++ in a group", "document.querySelector('[name=writes][value=c]').checked = true;",
       "Which do you write most?", "C"},
      {"another option ticked under the marks of the confirmed one",
       "var no = document.getElementById('r-no'), yes = document.getElementById('r-yes');"
       "no.checked = true; no.setAttribute('data-zt-opt', 'Yes'); yes.setAttribute('data-zt-opt', 'No');"
       "document.getElementById('l-no').lastChild.nodeValue = ' Yes';"
       "document.getElementById('l-yes').lastChild.nodeValue = ' No';",
       "Are you OK with weekend shifts?", "No"},
      {"another option ticked with the confirmed one's element marker",
       "var no = document.getElementById('r-no'), yes = document.getElementById('r-yes');"
       "var m = yes.getAttribute('data-zt-id'); yes.setAttribute('data-zt-id', no.getAttribute('data-zt-id'));"
       "no.setAttribute('data-zt-id', m); no.checked = true;"
       "document.getElementById('l-no').lastChild.nodeValue = ' Yes';"
       "document.getElementById('l-yes').lastChild.nodeValue = ' No';",
       "Are you OK with weekend shifts?", "No"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenewBound();
    const std::string page = exactForm(c.onNote, c.script);
    const std::string name = "refused-" + std::to_string(&c - cases);
    Applicant a = Confirmed(Plan(name, page));
    from_ = testing::lastSeq(*site_);
    Filled f = Run(name, page, apply::Mode::Submit, a);
    ASSERT_FALSE(f.Err);
    EXPECT_TRUE(base::Is(f.Err.error(), ErrFormDiffers)) << f.Err.error().Message();
    const FormDiffers* d = base::As<FormDiffers>(f.Err.error());
    ASSERT_NE(d, nullptr) << f.Err.error().Message();
    ASSERT_FALSE(d->Differences.empty());
    EXPECT_EQ(d->Differences[0].Label, c.label);
    EXPECT_EQ(d->Differences[0].Reason, "rewritten");
    EXPECT_EQ(d->Differences[0].Have, c.have);
    EXPECT_FALSE(f.Result.Clicked);
    EXPECT_THAT(Sent(), IsEmpty());
  }
}

}  // namespace
}  // namespace kestrova::apply
