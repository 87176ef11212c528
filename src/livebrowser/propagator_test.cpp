// Carrying a remembered answer between live tabs, over a real Manager with
// the page operations faked.
#include "livebrowser/propagator.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "apply/step/remembered.h"

namespace kestrova::livebrowser {
namespace {

using nlohmann::json;

// Returned by a fake page operation whose failure switch is set. The Propagator looks only at
// success or failure, not at the text.
const base::Error ErrPage = base::Error::New("page did not answer");

// A short-answer question carried for sure, and an essay only suggested.
constexpr const char* kSure = "Preferred first name";
constexpr const char* kEssay = "Describe a project you are proud of";

// The pages of the tabs: one value per ref, with switches that make the
// operations fail.
struct fakePages {
  std::mutex mu;
  std::map<std::string, std::map<std::string, std::string>> values;
  std::set<std::string> failFill;   // "tab/ref"
  std::set<std::string> failRead;   // tabs
  std::set<std::string> blankBack;  // "tab/ref": fills that do not stick
  std::set<std::string> failClear;  // "tab/ref"
  std::vector<std::string> fills;   // "tab/ref=value", in order

  // The functions keep references to this object and to both maps, so all three must outlive the
  // returned deps. Switches and values a test changes later take effect on the next operation.
  PropagationDeps deps(std::map<std::string, std::vector<apply::FieldResult>>& results,
                       std::map<std::string, jobs::Job>& jobs) {
    PropagationDeps d;
    d.Fill = [this](const base::Context&, const std::string& tab, const std::string& ref,
                    const std::string& value) -> base::Status {
      std::lock_guard<std::mutex> g(mu);
      // A failing fill returns before it is logged, so fills lists only the accepted ones.
      if (failFill.contains(tab + "/" + ref)) return base::Fail(ErrPage);
      fills.push_back(tab + "/" + ref + "=" + value);
      // A blankBack field reports success and is logged, but stores nothing, so planTab's
      // read-back finds it empty.
      if (!blankBack.contains(tab + "/" + ref)) values[tab][ref] = value;
      return base::Ok();
    };
    d.Read = [this](const base::Context&, const std::string& tab, const std::vector<std::string>& refs)
        -> base::Result<std::map<std::string, std::string>> {
      std::lock_guard<std::mutex> g(mu);
      if (failRead.contains(tab)) return base::Fail(ErrPage);
      std::map<std::string, std::string> out;
      // Indexing creates an empty entry for a ref that was not set, so each requested ref appears
      // in the answer and an empty string means an empty field.
      for (const auto& r : refs) out[r] = values[tab][r];
      return out;
    };
    d.Clear = [this](const base::Context&, const std::string& tab, const std::string& ref) -> base::Status {
      std::lock_guard<std::mutex> g(mu);
      if (failClear.contains(tab + "/" + ref)) return base::Fail(ErrPage);
      values[tab][ref].clear();
      return base::Ok();
    };
    d.Run = [&results, &jobs](const std::string& tab) {
      auto j = jobs.find(tab);
      // The false marks the tab as unknown, and planTab then leaves it alone.
      if (j == jobs.end()) return std::tuple<jobs::Job, std::vector<apply::FieldResult>, bool>{{}, {}, false};
      return std::tuple<jobs::Job, std::vector<apply::FieldResult>, bool>{j->second, results[tab], true};
    };
    return d;
  }
};

// Joins a real Manager to the fake pages, so field lists, phases and suggestions go through the
// real code and only the page operations and the job lookup are replaced.
class PropagatorTest : public ::testing::Test {
 protected:
  PropagatorTest() {
    Options o;
    o.Emit = [this](std::string_view event, const std::string& payload) {
      std::lock_guard<std::mutex> g(mu_);
      // Other events from the Manager are ignored, so a test can count exactly what the Propagator
      // published.
      if (event == "live:propagated") events_.push_back(json::parse(payload));
    };
    m_ = std::make_unique<Manager>(std::move(o));
    auto s = m_->Connect(1280, 800, 1);
    // ASSERT_TRUE returns from the function it is in, which a constructor does not allow, so this
    // has to be an EXPECT.
    EXPECT_TRUE(s) << s.error().Message();
    p_ = std::make_unique<Propagator>(*m_, pages_.deps(results_, jobs_));
  }

  // A tab in `phase` whose one field has the label and type.
  void tab(const std::string& id, const std::string& phase, const std::string& label,
           const std::string& type = "text", const std::string& value = "", const std::string& state = "unfilled") {
    // The same id goes into three places planTab needs: jobs_ makes the tab known to Run, results_
    // gives the matcher its question, and SetFields gives the Manager the field. The ref q links
    // the last two.
    jobs_[id] = jobs::Job{.ID = id, .Company = "Co " + id};
    ASSERT_TRUE(m_->AddTab(id, {.Company = "Co " + id}));
    m_->SetPhase(id, phase, "", "");
    results_[id] = {apply::FieldResult{.Label = label, .FieldType = type, .Ref = "q"}};
    // The value goes only into the field list. The fake page keeps its own, which is empty until a
    // fill or a test sets it.
    m_->SetFields(id, {Field{.Ref = "q", .Label = label, .FieldType = type, .State = state, .Value = value,
                             .OnPage = true}});
  }
  // An empty list fails the expectation and yields a default Field, so the test goes on without
  // indexing past the end.
  Field field(const std::string& id) {
    auto fs = m_->Fields(id);
    EXPECT_EQ(fs.size(), 1u);
    return fs.empty() ? Field{} : fs[0];
  }
  // Empties the store as it returns it, so each call shows only the events since the previous one.
  std::vector<json> take() {
    std::lock_guard<std::mutex> g(mu_);
    return std::exchange(events_, {});
  }
  static apply::LearnedAnswer answer(const std::string& label, const std::string& value,
                                     const std::string& type = "text") {
    return apply::LearnedAnswer{.Label = label, .FieldType = type, .Value = value};
  }

  // Members are destroyed in reverse order: the Propagator goes before the Manager it refers to,
  // and the Manager before the events_ and mu_ its Emit callback uses. Keep this order when adding
  // members.
  std::mutex mu_;
  std::vector<json> events_;
  fakePages pages_;
  std::map<std::string, std::vector<apply::FieldResult>> results_;
  std::map<std::string, jobs::Job> jobs_;
  std::unique_ptr<Manager> m_;
  std::unique_ptr<Propagator> p_;
};

// Checks the matcher alone. The other tests rely on kSure being rated the same and kEssay only
// likely, so if the matching rules change, this failure explains theirs.
TEST(PropagatorFixture, QuestionsMatchAsTheTestsAssume) {
  jobs::Job job{.ID = "b", .Company = "Co b"};
  auto sure = apply::MatchRemembered(apply::LearnedAnswer{.Label = kSure, .FieldType = "text", .Value = "Sam"},
                                     apply::FieldResult{.Label = kSure, .FieldType = "text", .Ref = "q"}, job);
  EXPECT_EQ(sure.second, apply::rememberedSame);
  EXPECT_EQ(sure.first, "Sam");
  auto essay = apply::MatchRemembered(
      apply::LearnedAnswer{.Label = kEssay, .FieldType = "textarea", .Value = "A parser"},
      apply::FieldResult{.Label = kEssay, .FieldType = "textarea", .Ref = "q"}, job);
  EXPECT_EQ(essay.second, apply::rememberedLikely);
}

// Six random bytes allow 2^48 ids, so two equal ones in a row are not a practical worry.
TEST(PropagatorBatchID, TwelveLowerHexDigitsAndFresh) {
  std::string a = newBatchID(), b = newBatchID();
  EXPECT_EQ(a.size(), 12u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

// One tab for each outcome: a gave the answer, b is ready and gets filled, c is filling and is
// queued, d is sent and is left alone.
TEST_F(PropagatorTest, FillsOtherReadyTabsQueuesFillingOnesAndSkipsTheAnsweringTab) {
  tab("a", "ready", kSure);
  tab("b", "ready", kSure);
  tab("c", "filling", kSure);
  tab("d", "sent", kSure);
  p_->RememberAs(base::Background(), "b1", "a", "Co a", answer(kSure, "Sam"));

  EXPECT_EQ(pages_.fills, std::vector<std::string>{"b/q=Sam"});
  Field b = field("b");
  EXPECT_EQ(b.Value, "Sam");
  EXPECT_EQ(b.State, "filled");
  ASSERT_TRUE(b.Origin);
  EXPECT_EQ(b.Origin->Kind, "propagated");
  EXPECT_EQ(b.Origin->Batch, "b1");
  EXPECT_EQ(b.Origin->FromJobID, "a");
  EXPECT_EQ(b.Origin->FromCompany, "Co a");
  EXPECT_EQ(field("a").State, "unfilled");
  EXPECT_EQ(field("c").State, "unfilled");
  EXPECT_EQ(field("d").State, "unfilled");

  auto ev = take();
  ASSERT_EQ(ev.size(), 1u);
  // Comparing the whole payload also proves that the unused updatable list is sent as an empty
  // list rather than null or left out.
  EXPECT_EQ(ev[0], json::parse(R"({"batch":"b1","from":"a","fromCompany":"Co a","label":"Preferred first name",
    "fills":[{"jobId":"b","ref":"q","company":"Co b","value":"Sam"}],
    "pending":[{"jobId":"c","company":"Co c"}],"updatable":[]})"));

  // Finishing still filling queues nothing a second time.
  p_->Finished(base::Background(), "c");
  // The phase of c is still filling, so this first call takes b1 off the queue and drops it, and
  // the next call finds no queue at all.
  EXPECT_TRUE(take().empty());
  p_->Finished(base::Background(), "c");
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(field("c").State, "unfilled");
}

TEST_F(PropagatorTest, AWaitingTabIsPlannedWhenItFinishes) {
  tab("a", "ready", kSure);
  tab("c", "filling", kSure);
  p_->RememberAs(base::Background(), "b1", "a", "Co a", answer(kSure, "Sam"));
  take();
  m_->SetPhase("c", "ready", "", "");
  // The phase was set to ready first, because planTab reads it again; with c still filling, the
  // waiting batch would be lost.
  p_->Finished(base::Background(), "c");
  auto ev = take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0]["batch"], "b1");
  EXPECT_EQ(ev[0]["fills"].size(), 1u);
  EXPECT_EQ(ev[0]["pending"], json::array());
  EXPECT_EQ(field("c").Value, "Sam");
}

// Each row gets its own tab and the same answer twice, under x1 and x2. No row ends with a carried
// value, so Origin stays empty and no event is sent.
TEST_F(PropagatorTest, WeakerOutcomesBecomeSuggestionsOnce) {
  struct Case {
    const char* name;
    const char* label;
    const char* type;
    const char* value;  // the field list's value
    const char* state;
    bool failFill = false;
    bool blankBack = false;
    bool pageValue = false;  // the page shows a value the list does not
    bool wantSuggestion = true;
  };
  // The trailing flags are failFill, blankBack, pageValue and wantSuggestion. The two rows holding
  // Al differ only in state: unfilled gets Sam as a suggestion, while filled without review gets
  // nothing.
  const Case cases[] = {
      {"a likely match on an empty field", kEssay, "textarea", "", "unfilled"},
      {"a sure match on a field holding a value", kSure, "text", "Al", "unfilled"},
      {"a filled field that needs no review", kSure, "text", "Al", "filled", false, false, false, false},
      {"a fill that fails", kSure, "text", "", "unfilled", true},
      {"a fill that does not stick", kSure, "text", "", "unfilled", false, true},
      {"a page that already shows a value", kSure, "text", "", "unfilled", false, false, true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "t" + std::to_string(n++);
    tab(id, "ready", c.label, c.type, c.value, c.state);
    if (c.failFill) pages_.failFill.insert(id + "/q");
    if (c.blankBack) pages_.blankBack.insert(id + "/q");
    if (c.pageValue) pages_.values[id]["q"] = "typed";
    for (const std::string batch : {"x1", "x2"}) {
      // No tab is called src, so the row's tab is never skipped as the answering one.
      p_->RememberAs(base::Background(), batch, "src", "Co src",
                     answer(c.label, c.type == std::string("textarea") ? "A parser" : "Sam", c.type));
    }
    Field f = field(id);
    EXPECT_FALSE(f.Origin);
    if (c.wantSuggestion) {
      ASSERT_EQ(f.Suggestions.size(), 1u);  // the same value twice is offered once
      EXPECT_EQ(f.Suggestions[0].Source, "other_tab");
      EXPECT_EQ(f.Suggestions[0].From, "Co src");
    } else {
      EXPECT_TRUE(f.Suggestions.empty());
    }
    EXPECT_TRUE(take().empty());
    // Without this, the next row's RememberAs would plan this tab as well.
    m_->RemoveTab(id);
  }
}

// The read that comes before filling fails, so planTab stops there: Fill is not called, and the
// answer is not turned into a suggestion either.
TEST_F(PropagatorTest, AFailedReadDropsTheTabsFills) {
  tab("b", "ready", kSure);
  pages_.failRead.insert("b");
  p_->RememberAs(base::Background(), "b1", "a", "Co a", answer(kSure, "Sam"));
  EXPECT_TRUE(pages_.fills.empty());
  EXPECT_TRUE(field("b").Suggestions.empty());
  EXPECT_TRUE(take().empty());
}

TEST_F(PropagatorTest, ANewerAnswerIsOfferedAsUpdateAndReplacesTheOlder) {
  tab("b", "ready", kSure);
  p_->RememberAs(base::Background(), "b1", "a", "Co a", answer(kSure, "Sam"));
  take();
  // The field holds Sam from b1 with its Origin intact, so the different value from b2 is only
  // listed as an update, and the page keeps Sam until Update is called.
  p_->RememberAs(base::Background(), "b2", "a", "Co a", answer(kSure, "Samuel"));
  auto ev = take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0]["fills"], json::array());
  EXPECT_EQ(ev[0]["updatable"], json::parse(R"([{"jobId":"b","ref":"q","company":"Co b"}])"));
  EXPECT_EQ(field("b").Value, "Sam");

  // A batch that was never remembered has no answer to carry, so nothing is touched.
  EXPECT_EQ(p_->Update(base::Background(), "unknown"), 0);
  EXPECT_EQ(p_->Update(base::Background(), "b2"), 1);
  Field b = field("b");
  EXPECT_EQ(b.Value, "Samuel");
  ASSERT_TRUE(b.Origin);
  EXPECT_EQ(b.Origin->Batch, "b2");
  EXPECT_EQ(p_->Update(base::Background(), "b2"), 0);  // taken once
  EXPECT_TRUE(take().empty());                          // updates emit nothing

  // The older batch no longer owns the field: its undo changes nothing.
  EXPECT_EQ(p_->Undo(base::Background(), "b1", "", ""), 0);
  EXPECT_EQ(field("b").Value, "Samuel");
}

TEST_F(PropagatorTest, UndoEmptiesDeclinesAndLeavesUserChanges) {
  tab("b", "ready", kSure);
  tab("c", "ready", kSure);
  tab("d", "ready", kSure);
  p_->RememberAs(base::Background(), "b1", "a", "Co a", answer(kSure, "Sam"));
  take();
  // The user typed over c's carried value; d's page refuses to clear.
  m_->UpdateFields("c", [](std::vector<Field>& fs) {
    fs[0].Value = "Mine";
    fs[0].Origin.reset();
    return true;
  });
  pages_.failClear.insert("d/q");

  // Only b counts: c lost its Origin when the user typed, and the Clear for d fails.
  EXPECT_EQ(p_->Undo(base::Background(), "b1", "", ""), 1);
  Field b = field("b");
  EXPECT_EQ(b.Value, "");
  EXPECT_EQ(b.State, "unfilled");
  EXPECT_FALSE(b.Origin);
  EXPECT_EQ(pages_.values["b"]["q"], "");
  EXPECT_EQ(field("c").Value, "Mine");
  // A failed clear must leave the field list as it was, since the page still shows Sam.
  EXPECT_EQ(field("d").Value, "Sam");

  // The undone batch never fills b again; another batch may.
  p_->Undo(base::Background(), "b1", "d", "q");  // d still refuses
  EXPECT_EQ(field("d").Value, "Sam");
  // The id b1 is reused on purpose. The undo put b1 on the declined list for this field, so the
  // same answer is refused under b1 but accepted under b1again.
  p_->RememberAs(base::Background(), "b1", "a", "Co a", answer(kSure, "Sam"));
  EXPECT_EQ(field("b").Value, "");
  p_->RememberAs(base::Background(), "b1again", "a", "Co a", answer(kSure, "Sam"));
  EXPECT_EQ(field("b").Value, "Sam");
  EXPECT_EQ(field("b").Origin->Batch, "b1again");
}

TEST_F(PropagatorTest, ADeclinedFieldIsSkippedByItsBatch) {
  tab("b", "filling", kSure);
  tab("c", "ready", kSure);
  p_->RememberAs(base::Background(), "b1", "a", "Co a", answer(kSure, "Sam"));
  take();
  // Naming the tab and ref limits the undo to one field, so b1 stays queued for b.
  EXPECT_EQ(p_->Undo(base::Background(), "b1", "c", "q"), 1);
  // Undoing one field keeps b waiting; when b finishes it is filled.
  m_->SetPhase("b", "ready", "", "");
  p_->Finished(base::Background(), "b");
  EXPECT_EQ(field("b").Value, "Sam");
  // Finished plans only b, so c is not visited and stays as the undo left it.
  EXPECT_EQ(field("c").Value, "");
}

TEST_F(PropagatorTest, UndoingTheWholeBatchDropsItsWaitingTabs) {
  tab("b", "filling", kSure);
  p_->RememberAs(base::Background(), "b1", "a", "Co a", answer(kSure, "Sam"));
  take();
  // Nothing has been filled yet, so the count is 0, although the call also removes b1 from the
  // queue of b.
  EXPECT_EQ(p_->Undo(base::Background(), "b1", "", ""), 0);
  m_->SetPhase("b", "ready", "", "");
  p_->Finished(base::Background(), "b");
  EXPECT_EQ(field("b").State, "unfilled");
  EXPECT_TRUE(take().empty());
}

// The two tabs hold different state: b has only a queued batch and c only a fill record. Forget
// has to drop both kinds.
TEST_F(PropagatorTest, ForgetDropsATabsState) {
  tab("b", "filling", kSure);
  tab("c", "ready", kSure);
  p_->RememberAs(base::Background(), "b1", "a", "Co a", answer(kSure, "Sam"));
  p_->Forget("b");
  p_->Forget("c");
  m_->SetPhase("b", "ready", "", "");
  p_->Finished(base::Background(), "b");
  EXPECT_EQ(field("b").State, "unfilled");
  // c's carried value is no longer the propagator's to undo.
  EXPECT_EQ(p_->Undo(base::Background(), "b1", "", ""), 0);
  // Forget clears the Propagator's tables but neither the page nor the Manager's field list, so
  // the carried value remains.
  EXPECT_EQ(field("c").Value, "Sam");
}

}  // namespace
}  // namespace kestrova::livebrowser
