#pragma once
// Test support for the choice and combo fillers: fake page operations and a
// filler answering from drafts by label, for the fillers' decisions; a quick
// filler on a fixture page with the choice hook as its filler of other
// kinds.
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apply/fields/field_testing.h"
#include "apply/page/browser_testing.h"
#include "apply/page/tab_testing.h"
#include "apply/step/choice_field.h"
#include "apply/step/filler_testing.h"

namespace kestrova::apply::testing {

// Options by id: checked states, clicks that flip them unless told to
// ignore them, a native select that keeps only what it is told to, and a
// drawn list that shows `listed` (narrowed to what was typed when
// `filters`) and, after a click on an option, its label.
class fakeChoicePage : public choicePage {
 public:
  bool checked(const base::Context&, const std::string& id) override { return on[id]; }
  base::Status click(const base::Context&, const std::string& id) override {
    clicks.push_back(id);
    if (broken.contains(id)) return base::Fail(base::Error::New("no click"));
    if (deaf.contains(id)) return base::Ok();
    on[id] = !on[id];
    for (const shownOption& o : listed) {
      if (o.ID != id) continue;
      pending = o.Label;
      pendingAt = base::Now().Add(lag);
      if (multi || !held.empty()) held.push_back(o.Label);
    }
    return base::Ok();
  }
  base::Result<std::vector<std::string>> selectLabels(const base::Context&, const std::string&,
                                                      std::span<const std::string> labels) override {
    selected.assign(labels.begin(), labels.end());
    if (keepOnly > 0 && selected.size() > keepOnly) selected.resize(keepOnly);
    return selected;
  }
  std::optional<customHit> customInput(const base::Context&, const std::string&, const std::string&) override {
    return box;
  }
  base::Status open(const base::Context&, const std::string&) override { return base::Ok(); }
  std::vector<shownOption> options(const base::Context&, const std::string&, const std::string&) override {
    if (!filters) return listed;
    std::vector<shownOption> out;
    for (const shownOption& o : listed) {
      if (!text.empty() && o.Label.find(text) != std::string::npos) out.push_back(o);
    }
    return out;
  }
  bool listOpen(const base::Context&, const std::string&) override { return false; }
  std::string shows(const base::Context&, const std::string&, const std::string&, const std::string&) override {
    if (!pending.empty() && !base::Now().Before(pendingAt)) {
      shown = pending;
      pending.clear();
    }
    return shown;
  }
  bool focusTakesText(const base::Context&) override { return takesText; }
  bool focusDropdownSearch(const base::Context&, const std::string&) override { return takesText; }
  base::Status insert(const base::Context&, std::string_view t) override {
    text += t;
    inserted.emplace_back(t);
    return base::Ok();
  }
  bool clearFocused(const base::Context&) override {
    text.clear();
    return true;
  }
  void clear(const base::Context&, const std::string&) override { text.clear(); }
  base::Status press(const base::Context&, std::string_view) override { return base::Ok(); }
  bool multiple(const base::Context&, const std::string&) override { return multi; }
  std::vector<std::string> chips(const base::Context&, const std::string&) override { return held; }

  std::map<std::string, bool> on;
  std::set<std::string> deaf;
  std::set<std::string> broken;  // clicks on these fail
  std::vector<std::string> clicks;
  std::vector<std::string> selected;
  size_t keepOnly = 0;
  std::optional<customHit> box;
  std::vector<shownOption> listed;
  bool filters = false;
  bool takesText = false;
  std::string text;  // typed into the box
  std::vector<std::string> inserted;
  std::string shown;
  // How long a click takes to show in the box.
  base::Duration lag{};
  std::string pending;
  base::Time pendingAt;
  // A multi-select: every pick that takes is held as a chip.
  bool multi = false;
  std::vector<std::string> held;
};

class nullFieldPage : public fieldPage {
 public:
  base::Result<std::string> controls(const base::Context&, const listing&) override { return std::string("[]"); }
  std::string read(const base::Context&, const controlRef&) override { return ""; }
  base::Status typeText(const base::Context&, const controlRef& c, std::string_view text, bool, shownAs,
                        std::string_view) override {
    typed.emplace_back(c.ID, std::string(text));
    return base::Ok();
  }
  base::Result<std::string> writeDate(const base::Context&, const controlRef&, std::string_view, base::Time) override {
    return std::string();
  }
  std::vector<std::pair<std::string, std::string>> typed;
};

class oneAnswer : public Answerer {
 public:
  base::Result<apply::Answer> Answer(const base::Context&, const Question& q) override {
    asked.push_back(q);
    return apply::Answer{.Text = reply};
  }
  std::vector<Question> asked;
  std::string reply;
};

class ChoiceDecisions : public ::testing::Test {
 protected:
  void SetUp() override {
    f = newFiller(ctx, {}, nullptr, false, {}, Applicant{});
    f.pageOps = fields;
    f.draftFor = [this](std::string_view label, std::string_view, std::string_view) -> const Draft* {
      auto it = drafts.find(std::string(label));
      return it == drafts.end() ? nullptr : &it->second;
    };
  }
  FieldResult run(const control& c) {
    auto [in, described] = f.describe(c);
    return fillChoice(ctx, f, page, in, c, described);
  }
  void answer(const std::string& label, const std::string& value) { drafts[label] = {.Label = label, .Value = value}; }

  const base::Context ctx = base::Background();
  fakeChoicePage page;
  std::shared_ptr<nullFieldPage> fields = std::make_shared<nullFieldPage>();
  std::map<std::string, Draft> drafts;
  filler f;
};


class ChoiceTest : public BrowserTest {
 protected:
  // A filler on the page at a quick pace, answering each label with its
  // value.
  filler quick(const cdp::Page& p, const std::vector<std::pair<std::string, std::string>>& answers,
               Answerer* ans = nullptr) {
    filler f = newFiller(ctx_, p, ans, false, {}, Applicant{});
    quickPace(f);
    f.settlePoll = settlePoll_;
    f.otherKinds = choiceKinds();
    drafts_.clear();
    for (const auto& [label, value] : answers) drafts_[label] = {.Label = label, .Value = value};
    f.draftFor = [this](std::string_view label, std::string_view, std::string_view) -> const Draft* {
      auto it = drafts_.find(std::string(label));
      return it == drafts_.end() ? nullptr : &it->second;
    };
    return f;
  }

  // How often the fillers list a settling page.
  base::Duration settlePoll_ = kSettlePoll;

 private:
  std::map<std::string, Draft, std::less<>> drafts_;
};

// ChoiceTest on the suite's one tab, its fillers listing a settling page as
// quickSettle does.
class ChoicePageTest : public OneTab<ChoiceTest> {
 protected:
  ChoicePageTest() { settlePoll_ = kQuickSettlePoll; }
};

}  // namespace kestrova::apply::testing
