// The Workday widgets on small pages: the control list the hook makes, and
// dates whose sections do not keep what was typed.
#include "apply/adapters/workday/widgets.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "apply/adapters/workday/workday_testing.h"
#include "apply/fields/answerer.h"
#include "apply/fields/field_page.h"

namespace kestrova::apply {
namespace {

class WorkdayWidgets : public testing::WorkdaySite {
 protected:
  cdp::Page Show(const std::string& path, const std::string& html) {
    site_->Reply("GET", path, testserver::Reply::HTML(200, html));
    cdp::Page tab = Tab();
    EXPECT_TRUE(tab.Navigate(ctx_, At(kHost, path)));
    return tab;
  }
  filledFields Fill(const cdp::Page& tab, Answerer* ai) {
    run_.page = tab;
    formSpec spec;
    spec.Root = "#step";
    spec.Widgets = std::make_shared<wdWidgets>(run_, "");
    filler f = newFiller(ctx_, tab, ai, false, spec, Applicant{});
    f.KeyMin = f.FieldMin = base::Millisecond;
    f.KeyMax = f.FieldMax = 2 * base::Millisecond;
    f.pageOps = newFieldPage(tab, nullptr, f.KeyMin, f.KeyMax);
    f.settleFor = base::Second;
    base::Status st = f.fillStep(ctx_);
    EXPECT_TRUE(st) << st.error().Message();
    return f.result();
  }
  wdRun run_;
};

// A date's section inputs: a month and a day that show what they hold, and
// a year; `dayKeeps` false makes the day section drop every key.
std::string datePage(bool dayKeeps) {
  return std::string(R"(<!doctype html><body><div id="step">
  <div data-automation-id="formField-start" data-fkit-id="start--startDate">
    <label>Start Date*</label>
    <div><input data-automation-id="dateSectionMonth-input"><div data-automation-id="dateSectionMonth-display">MM</div></div>
    <div><input data-automation-id="dateSectionDay-input" id="day"><div data-automation-id="dateSectionDay-display">DD</div></div>
    <div><input data-automation-id="dateSectionYear-input"></div>
  </div>
  <div data-automation-id="formField-t" data-fkit-id="t--type">
    <label id="tl">Employment Type</label>
    <button type="button" aria-haspopup="listbox" aria-labelledby="tl">Selecione</button>
  </div></div>
  <script>
    var keeps = )") + (dayKeeps ? "true" : "false") + R"(;
    document.querySelectorAll('input[data-automation-id$="-input"]').forEach(function (i) {
      i.addEventListener("input", function () {
        if (i.id === "day" && !keeps) { i.value = ""; return; }
        var d = i.parentElement.querySelector('[data-automation-id$="-display"]');
        if (d) d.textContent = i.value.length >= 2 ? i.value.slice(-2) : "DD";
      });
    });
  </script></body>)";
}

TEST_F(WorkdayWidgets, ADateIsTypedSectionBySectionAndRecorded) {
  cdp::Page tab = Show("/w/date-ok", datePage(true));
  AnswerFunc ai([](const base::Context&, const Question& q) -> base::Result<Answer> {
    if (q.Label == "Start Date") return Answer{"March 5, 2024"};
    return Answer{};
  });
  filledFields got = Fill(tab, &ai);
  ASSERT_FALSE(got.Fields.empty());
  EXPECT_EQ(got.Fields[0].Label, "Start Date");
  EXPECT_EQ(got.Fields[0].Value, "03/05/2024") << got.Fields[0].Err;
  ASSERT_EQ(run_.dates.size(), 1u);
  EXPECT_EQ(run_.dates[0].d, (wdDate{2024, 3, 5}));
}

TEST_F(WorkdayWidgets, ADaySectionThatKeepsNothingLeavesTheFieldForReview) {
  cdp::Page tab = Show("/w/date-bad", datePage(false));
  AnswerFunc ai([](const base::Context&, const Question& q) -> base::Result<Answer> {
    if (q.Label == "Start Date") return Answer{"2024-03-05"};
    return Answer{};
  });
  filledFields got = Fill(tab, &ai);
  ASSERT_FALSE(got.Fields.empty());
  const FieldResult& d = got.Fields[0];
  EXPECT_EQ(d.Value, "");
  EXPECT_EQ(d.Source, "skipped");
  EXPECT_TRUE(d.NeedsReview);
  EXPECT_EQ(d.Err, "date Day did not stick (shows \"\")");
  EXPECT_TRUE(run_.dates.empty());
}

TEST_F(WorkdayWidgets, AListButtonShowingItsPlaceholderIsListedEmpty) {
  cdp::Page tab = Show("/w/list", datePage(true));
  run_.page = tab;
  wdWidgets hook(run_, "");
  filler f = newFiller(ctx_, tab, nullptr, false, formSpec{.Root = "#step"}, Applicant{});
  std::vector<control> cs = hook.controls(f, {});
  ASSERT_EQ(cs.size(), 2u);
  EXPECT_EQ(cs[0].Type, "wd-date");
  EXPECT_TRUE(cs[0].Required);
  EXPECT_EQ(cs[0].Name, "start--startDate");
  EXPECT_EQ(cs[1].Type, "wd-select");
  EXPECT_EQ(cs[1].Label, "Employment Type");
  EXPECT_EQ(cs[1].Value, "") << "\"Selecione\" is the placeholder";
  EXPECT_EQ(cs[1].Name, "t--type");
  EXPECT_TRUE(wdWidgets(run_, "only").controls(f, {}).empty()) << "no country list on the page";
}

// A page whose main thread stays busy does not answer the control read: the
// read ends with the step's context, or after its own bound when the step
// goes on, and the listed controls stay as they were. (The page is busy
// past the bound, not for ever, so that its tab still closes.)
TEST_F(WorkdayWidgets, AReadOfABusyPageEndsWithTheStepOrItsBound) {
  for (bool cancelled : {true, false}) {
    const std::string path = cancelled ? "/w/busy-cancelled" : "/w/busy-bounded";
    cdp::Page tab = Show(path, datePage(true) + "<script>setTimeout(function () {"
                                                " var end = Date.now() + 4500; while (Date.now() < end) {} }, 200);</script>");
    run_.page = tab;
    run_.times.controlsRead = 1500 * base::Millisecond;
    filler f = newFiller(ctx_, tab, nullptr, false, formSpec{.Root = "#step"}, Applicant{});
    ASSERT_TRUE(base::SleepFor(ctx_, 500 * base::Millisecond));
    base::WithCancelResult step = base::WithCancel(ctx_);
    wdWidgets hook(run_, "", step.ctx);
    std::thread user([&] {
      if (cancelled && base::SleepFor(ctx_, 300 * base::Millisecond)) step.cancel();
    });
    const std::vector<control> listed = {control{.ID = "7", .Kind = "text", .Label = "City"}};
    std::vector<control> cs = hook.controls(f, listed);
    user.join();
    step.cancel();
    ASSERT_EQ(cs.size(), 1u) << path;
    EXPECT_EQ(cs[0].ID, "7") << path;
    EXPECT_EQ(cs[0].Label, "City") << path;
  }
}

}  // namespace
}  // namespace kestrova::apply
