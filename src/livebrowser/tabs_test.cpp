// Tabs, phases, pause, fields and the interface events of a live view,
// without a browser.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "livebrowser/hub.h"

namespace kestrova::livebrowser {
namespace {

using nlohmann::json;

// The payload is kept parsed, so comparisons do not depend on key order or spacing.
struct emitted {
  std::string event;
  json payload;
};

// Gives each test a Manager with a connected surface, a clock that stands still unless moved, and
// a record of the emitted events. Tests drive the Manager and then compare the recorded events
// with the state it reports.
class TabsTest : public ::testing::Test {
 protected:
  TabsTest() : clock_(base::Unix(1700000000, 0)) {
    Options o;
    o.Clock = &clock_;
    o.Emit = [this](std::string_view event, const std::string& payload) {
      std::lock_guard<std::mutex> g(mu_);
      events_.push_back({std::string(event), json::parse(payload)});
    };
    m_ = std::make_unique<Manager>(std::move(o));
    auto s = m_->Connect(1280, 800, 1);
    // EXPECT is used because the ASSERT macros return from the function, which a constructor does
    // not allow.
    EXPECT_TRUE(s) << s.error().Message();
  }

  // Empties the record as it reads it, so a call returns what was emitted since the previous one.
  // Tests also call it with the result ignored, to drop the events of their setup.
  std::vector<emitted> take() {
    std::lock_guard<std::mutex> g(mu_);
    return std::exchange(events_, {});
  }
  // Reaches the view behind the Manager, for tests that read or set its members directly. Those
  // accesses need the view's mu.
  std::shared_ptr<view> tab(const std::string& id) { return m_->current()->tab(id); }

  base::FakeClock clock_;
  std::mutex mu_;
  std::vector<emitted> events_;
  // Declared last so that it is destroyed first: its options point at clock_, and its Emit
  // callback uses mu_ and events_.
  std::unique_ptr<Manager> m_;
};

// A new tab emits its own state first and the list of tabs second, which is why the checks go by
// index.
TEST_F(TabsTest, NewTabsStartLaunchingAndOnlyTheFirstBecomesActive) {
  ASSERT_TRUE(m_->AddTab("a", {.Title = "Engineer", .Company = "Acme", .Board = "lever"}));
  auto ev = take();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].event, "live:state");
  EXPECT_EQ(ev[0].payload, json::parse(R"({"jobId":"a","phase":"launching","wall":"","step":0,)"
                                       R"("host":"","url":"","message":"","batchIndex":1,"batchSize":1})"));
  EXPECT_EQ(ev[1].event, "live:tabs");
  EXPECT_EQ(ev[1].payload["active"], "a");
  EXPECT_EQ(ev[1].payload["queue"], json::array());
  // These are the limits that stand when SetQueue has not been called.
  EXPECT_EQ(ev[1].payload["limits"], json::parse(R"({"tabs":4,"filling":2})"));
  EXPECT_EQ(ev[1].payload["tabs"][0]["title"], "Engineer");

  ASSERT_TRUE(m_->AddTab("b", {}));
  EXPECT_EQ(m_->Active(), "a");
  ev = take();
  ASSERT_EQ(ev.size(), 2u);
  auto tabs = ev[1].payload["tabs"];
  ASSERT_EQ(tabs.size(), 2u);
  // The hub numbers tabs from a counter that rises by one for each new tab, so two tabs added in a
  // row differ by exactly one.
  EXPECT_EQ(tabs[1]["order"].get<int64_t>(), tabs[0]["order"].get<int64_t>() + 1);

  // The Manager refuses the empty id; hub::addTab has no such check, and the hub's lookup reads an
  // empty id as the active tab.
  EXPECT_FALSE(m_->AddTab("", {}));
  EXPECT_TRUE(m_->Armed("a"));
  EXPECT_FALSE(m_->Armed("zz"));
}

// The tab is given a phase and a field first, so that a second AddTab which rebuilt the view would
// show up as a lost phase, an empty list or a new order number.
TEST_F(TabsTest, AddingAnExistingIdChangesOnlyTheCaption) {
  ASSERT_TRUE(m_->AddTab("a", {.Title = "Old"}));
  m_->SetPhase("a", "ready", "", "");
  m_->SetFields("a", {Field{.Ref = "1", .Label = "Name", .State = "unfilled", .OnPage = true}});
  int64_t order = tab("a")->order;
  take();
  ASSERT_TRUE(m_->AddTab("a", {.Title = "New"}));
  auto ev = take();
  // One event and not two: the caption is part of the tabs event, and the tab's own state has not
  // changed.
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].event, "live:tabs");
  EXPECT_EQ(ev[0].payload["tabs"][0]["title"], "New");
  EXPECT_EQ(m_->Phase("a"), "ready");
  EXPECT_EQ(m_->Fields("a").size(), 1u);
  EXPECT_EQ(tab("a")->order, order);
}

TEST_F(TabsTest, RemovingATabActivatesItsNeighbour) {
  struct Case {
    std::vector<std::string> tabs;
    std::string active, remove, want;
  } cases[] = {
      {{"a", "b", "c", "d"}, "b", "b", "c"},  // middle: the right-hand neighbour
      {{"a", "b", "c", "d"}, "d", "d", "c"},  // last: the new last one
      {{"a"}, "a", "a", ""},                  // only: none
      {{"a", "b", "c"}, "a", "c", "a"},       // inactive: unchanged
  };
  for (const Case& c : cases) {
    // Each case has its own Manager, so that tabs and the active id do not carry over from the
    // case before.
    Manager m(Options{});
    ASSERT_TRUE(m.Connect(800, 600, 1));
    for (const auto& id : c.tabs) ASSERT_TRUE(m.AddTab(id, {}));
    // The first tab added is active already, so for the cases that name "a" this succeeds without
    // switching anything.
    ASSERT_TRUE(m.Activate(c.active));
    m.RemoveTab(c.remove);
    EXPECT_EQ(m.Active(), c.want) << "remove " << c.remove << " while " << c.active << " is active";
    EXPECT_FALSE(m.Armed(c.remove));
  }
}

// Each row starts from a paused, running fill and moves to one phase, so a flag that ends false
// was cleared by that phase. "filling" is the one row whose shown phase differs from the phase
// set, as a paused tab goes on showing "takeover".
TEST_F(TabsTest, PhasesSetAndClearTheRunAndPauseFlags) {
  struct Case {
    std::string phase, wall;
    bool running, held;  // held: takeover and paused kept
    std::string shown;
  } cases[] = {
      {"launching", "", true, true, "launching"},
      {"filling", "", true, true, "takeover"},
      {"wall", "code", true, true, "wall"},
      {"wall", "captcha", false, false, "wall"},
      {"needs_you", "", false, false, "needs_you"},
      {"ready", "", false, false, "ready"},
      {"error", "", false, false, "error"},
      {"closed", "", false, false, "closed"},
      {"popped_out", "", false, false, "popped_out"},
      {"sending", "", true, true, "sending"},
      {"sent", "", true, true, "sent"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each row uses a new tab. The eleven tabs exceed the reported limit of four, which AddTab
    // does not enforce.
    std::string id = "t" + std::to_string(n++);
    ASSERT_TRUE(m_->AddTab(id, {}));
    // Marks the tab as running, so the Takeover below only asks for the pause; the call to Paused
    // then takes it.
    m_->SetPhase(id, "filling", "", "");
    ASSERT_TRUE(m_->Takeover(id, true));
    ASSERT_TRUE(m_->Paused(id));  // the running fill takes the pause
    ASSERT_EQ(m_->Phase(id), "takeover");
    take();
    m_->SetPhase(id, c.phase, c.wall, "m");
    auto t = tab(id);
    // This is the hub's mutex under another name. The Manager calls are made before it is taken,
    // since the hub's methods lock the same mutex, which is not recursive.
    std::lock_guard<std::mutex> g(t->mu);
    EXPECT_EQ(t->running, c.running) << c.phase << "/" << c.wall;
    EXPECT_EQ(t->takeover, c.held) << c.phase << "/" << c.wall;
    EXPECT_EQ(t->paused, c.held) << c.phase << "/" << c.wall;
    EXPECT_EQ(t->state.Phase, c.shown) << c.phase << "/" << c.wall;
  }
}

// The tab is idle when it is taken over, so the pause saves "needs_you" as the phase to go back
// to. The "filling" that follows sets running but leaves the shown and the saved phase alone.
TEST_F(TabsTest, FillingWhilePausedShowsTakeoverAndEmitsNothing) {
  ASSERT_TRUE(m_->AddTab("a", {}));
  m_->SetPhase("a", "needs_you", "", "");
  ASSERT_TRUE(m_->Takeover("a", true));  // not running: at once
  EXPECT_EQ(m_->Phase("a"), "takeover");
  take();
  m_->SetPhase("a", "filling", "", "");
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(m_->Phase("a"), "takeover");
  // Takeover returns false for the call that switches it off and true for the one that switches it
  // on.
  EXPECT_FALSE(m_->Takeover("a", false));
  EXPECT_EQ(m_->Phase("a"), "needs_you");
  auto ev = take();
  // Ending the pause emits the state and then the tabs, like a change of phase.
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].payload["phase"], "needs_you");
}

// A running fill must not be interrupted in the middle of a step, so the request changes nothing
// visible until Paused is called. That call is more than a query: it turns the waiting request
// into the pause, and the phase changes from "filling" to "takeover" between the two checks.
TEST_F(TabsTest, TakeoverOfARunningTabWaitsForTheFiller) {
  ASSERT_TRUE(m_->AddTab("a", {}));
  m_->SetPhase("a", "filling", "", "");
  take();
  EXPECT_TRUE(m_->Takeover("a", true));
  EXPECT_EQ(m_->Phase("a"), "filling");
  EXPECT_TRUE(take().empty());
  EXPECT_TRUE(m_->Paused("a"));
  EXPECT_EQ(m_->Phase("a"), "takeover");
  // Off always resumes at once.
  m_->Takeover("a", false);
  EXPECT_EQ(m_->Phase("a"), "filling");
  EXPECT_FALSE(m_->Paused("a"));
}

// The result pairs the phase the tab came from with whether it moved. The caller can use the first
// part to go back to where the tab was.
TEST_F(TabsTest, BeginPhaseMovesOnlyFromTheListedPhases) {
  ASSERT_TRUE(m_->AddTab("a", {}));
  m_->SetPhase("a", "filling", "", "");
  take();
  auto r = m_->BeginPhase("a", {"needs_you", "ready"}, "sending");
  // A refusal gives an empty phase and not the current "filling", the same answer as for an
  // unknown tab at the end of this test.
  EXPECT_EQ(r, std::make_pair(std::string(), false));
  EXPECT_TRUE(take().empty());
  m_->SetPhase("a", "ready", "", "");
  r = m_->BeginPhase("a", {"needs_you", "ready"}, "sending");
  EXPECT_EQ(r, std::make_pair(std::string("ready"), true));
  EXPECT_EQ(m_->Phase("a"), "sending");
  EXPECT_EQ(m_->BeginPhase("zz", {"ready"}, "sending"), std::make_pair(std::string(), false));
}

// Calls that change nothing emit nothing: a count for the active tab, an addition of zero, and
// setting the value that already stands. That leaves one event for the two AddUnseen calls on "b".
TEST_F(TabsTest, UnseenCountsOnlyForInactiveTabs) {
  ASSERT_TRUE(m_->AddTab("a", {}));
  ASSERT_TRUE(m_->AddTab("b", {}));
  take();
  m_->AddUnseen("a", 2);  // active
  EXPECT_TRUE(take().empty());
  m_->AddUnseen("b", 2);
  m_->AddUnseen("b", 0);
  auto ev = take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].payload["tabs"][1]["propagatedUnseen"], 2);
  m_->SetUnseen("b", 2);
  EXPECT_TRUE(take().empty());
  ASSERT_TRUE(m_->Activate("b"));
  ev = take();
  // Only the last event is examined, so the test does not fix how many events a switch emits.
  ASSERT_FALSE(ev.empty());
  EXPECT_EQ(ev.back().payload["active"], "b");
  EXPECT_EQ(ev.back().payload["tabs"][1]["propagatedUnseen"], 0);
  EXPECT_FALSE(m_->Activate("zz"));
}

TEST_F(TabsTest, LocationDropsCredentialsQueryAndFragment) {
  ASSERT_TRUE(m_->AddTab("a", {}));
  take();
  tab("a")->location("https://user:pw@jobs.example.com:8443/apply/1?utm=x#top");
  auto ev = take();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].payload["host"], "jobs.example.com");
  EXPECT_EQ(ev[0].payload["url"], "https://jobs.example.com:8443/apply/1");
  EXPECT_EQ(ev[1].payload["tabs"][0]["host"], "jobs.example.com");
  // Another scheme, or the same address again, changes nothing.
  tab("a")->location("ftp://files.example.com/x");
  tab("a")->location("about:blank");
  // Differs from the stored address in its query alone, so it is equal once stripped and counts as
  // no change.
  tab("a")->location("https://jobs.example.com:8443/apply/1?other=1");
  EXPECT_TRUE(take().empty());
}

TEST_F(TabsTest, FieldsShowTheTypedValuesOverTheStoredOnes) {
  ASSERT_TRUE(m_->AddTab("a", {}));
  m_->SetFields("a", {
                         Field{.Ref = "1", .NeedsReview = true, .State = "unfilled", .OnPage = true},
                         Field{.Ref = "2", .State = "filled", .Value = "mine", .OnPage = true},
                         Field{.Ref = "3", .State = "unfilled", .OnPage = false},
                     });
  {
    auto t = tab("a");
    std::lock_guard<std::mutex> g(t->mu);
    // Stands in for what would be read from the page, keyed by Ref. Field 1 is open and takes
    // "typed"; field 2 was filled by the program and keeps "mine"; field 3 is not on the page, so
    // "away" is ignored.
    t->values = {{"1", "typed"}, {"2", "page"}, {"3", "away"}};
  }
  auto f = m_->Fields("a");
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].Value, "typed");
  EXPECT_EQ(f[0].State, "filled");
  EXPECT_FALSE(f[0].NeedsReview);
  EXPECT_EQ(f[1].Value, "mine");
  EXPECT_EQ(f[2].State, "unfilled");
  // The stored list is not changed by the overlay.
  EXPECT_EQ(tab("a")->fields[0].State, "unfilled");

  // "page" is not the start of "mine", so no cut is recorded.
  EXPECT_EQ(f[1].Filled, "");

  // A page that keeps only the start of what was filled shows what it
  // holds, with what was filled, whether the program filled it or the AI
  // drafted it; a typed value that is no such start is no cut.
  m_->SetFields("a", {
                         Field{.Ref = "1", .State = "filled", .Value = "Ana Souza", .OnPage = true},
                         Field{.Ref = "2", .NeedsReview = true, .State = "flagged",
                               .Value = "I build the tools you use.", .Source = "llm", .OnPage = true},
                         Field{.Ref = "3", .NeedsReview = true, .State = "flagged", .Value = "Recife", .OnPage = true},
                         Field{.Ref = "4", .State = "filled", .Value = "Ana", .OnPage = true},
                     });
  {
    auto t = tab("a");
    std::lock_guard<std::mutex> g(t->mu);
    // The first three are starts of their stored values, so the page text is shown and the full
    // text goes to Filled. For field 4 the page holds more than was filled: "Ana Souza" is no cut
    // of "Ana", so the stored "Ana" stands.
    t->values = {{"1", "Ana"}, {"2", "I build the"}, {"3", "Rec"}, {"4", "Ana Souza"}};
  }
  f = m_->Fields("a");
  const std::vector<std::array<std::string, 3>> shown = {  // value, filled, state
      {"Ana", "Ana Souza", "filled"},
      {"I build the", "I build the tools you use.", "filled"},
      {"Rec", "Recife", "filled"},
      {"Ana", "", "filled"},
  };
  ASSERT_EQ(f.size(), shown.size());
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ((std::array<std::string, 3>{f[i].Value, f[i].Filled, f[i].State}), shown[i]) << i;
  }
  const std::string json = base::json::Marshal(f[0]).value();
  // The key is written only when there is a cut to report; the fourth field, with an empty Filled,
  // leaves it out.
  EXPECT_NE(json.find(R"("filled":"Ana Souza")"), std::string::npos) << json;
  EXPECT_EQ(base::json::Marshal(f[3]).value().find(R"("filled":)"), std::string::npos);

  // Replacing the fields forgets the page values.
  m_->SetFields("a", {Field{.Ref = "1", .State = "unfilled", .OnPage = true}});
  // "Ana" was held for Ref 1 until now. Had the old page values survived, the overlay would show
  // it here on a field that was just replaced.
  EXPECT_EQ(m_->Fields("a")[0].Value, "");
}

// Two fields share Ref "1" and only the second is on the page, which shows that resolving goes by
// both. A resolved field also loses its review mark, its origin and its failed-draft mark.
TEST_F(TabsTest, ResolveAndUpdateFields) {
  ASSERT_TRUE(m_->AddTab("a", {}));
  m_->SetFields("a", {Field{.Ref = "1", .State = "unfilled", .OnPage = false},
                      Field{.Ref = "1", .NeedsReview = true, .State = "flagged", .OnPage = true,
                            .Origin = Origin{.Kind = "propagated"}, .DraftFailed = true}});
  take();
  m_->ResolveField("a", "1", "Ada");
  auto f = m_->Fields("a");
  EXPECT_EQ(f[0].Value, "");  // not on the page
  EXPECT_EQ(f[1].Value, "Ada");
  EXPECT_EQ(f[1].State, "filled");
  EXPECT_FALSE(f[1].NeedsReview || f[1].Origin || f[1].DraftFailed);
  // A value of blanks counts as empty and opens the field again.
  m_->ResolveField("a", "1", "  ");
  EXPECT_EQ(m_->Fields("a")[1].State, "unfilled");
  auto ev = take();
  // One fields event for each of the two ResolveField calls.
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].event, "live:fields");
  EXPECT_EQ(ev[0].payload["jobId"], "a");

  // The callback's result decides whether an event goes out; false means that nothing was changed.
  m_->UpdateFields("a", [](std::vector<Field>&) { return false; });
  EXPECT_TRUE(take().empty());
  m_->UpdateFields("a", [](std::vector<Field>& fs) {
    fs[0].Label = "Name";
    return true;
  });
  ev = take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].payload["fields"][0]["label"], "Name");
  EXPECT_EQ(ev[0].payload["fields"][0]["origin"], nullptr);
}

// "a" was added first and is therefore the active tab, while "b" stays inactive.
TEST_F(TabsTest, FramesArePacedAndKeptForTheActiveTabOnly) {
  ASSERT_TRUE(m_->AddTab("a", {}));
  ASSERT_TRUE(m_->AddTab("b", {}));
  cdp::ScreencastFrame f;
  f.Data = "jpeg";
  f.Metadata.DeviceWidth = 1280;
  f.Metadata.DeviceHeight = 800;
  f.Metadata.ScrollOffsetY = 40;
  f.Metadata.PageScaleFactor = 1;
  f.Metadata.Timestamp = 1700000000.5;
  auto a = tab("a");
  {
    std::lock_guard<std::mutex> g(a->mu);
    // Places the previous frame 10 ms before the fake clock's present. A thirtieth of a second is
    // about 33.3 ms, so about 23.3 ms remain to be waited.
    a->frameAt = clock_.Now().Add(-10 * base::Millisecond);
  }
  // 10 ms after the previous one: held for the rest of the 1/30 s.
  auto start = std::chrono::steady_clock::now();
  a->frame(f);
  auto held = std::chrono::steady_clock::now() - start;
  // The wait is measured on the real clock, as the fake one does not move. The lower bound sits
  // just under 23.3 ms, and the upper one leaves room for a slow machine.
  EXPECT_GE(held, std::chrono::microseconds(23000));
  EXPECT_LT(held, std::chrono::milliseconds(500));
  {
    // No client is connected: the packet is kept for the next one.
    std::lock_guard<std::mutex> g(a->mu);
    ASSERT_TRUE(a->last.has_value());
    EXPECT_EQ(a->frameAt, clock_.Now());
    // The image bytes end the packet and the frame's metadata stands as JSON text before them.
    EXPECT_EQ(a->last->substr(a->last->size() - 4), "jpeg");
    EXPECT_NE(a->last->find(R"("scrollY":40)"), std::string::npos);
  }
  // An inactive tab's frame is dropped.
  auto b = tab("b");
  b->frame(f);
  // Both views share the hub's mutex, so the guard taken on a->mu had to be released before this
  // one.
  std::lock_guard<std::mutex> g(b->mu);
  EXPECT_FALSE(b->last.has_value());
}

// The phase has to be set on each tab before the hub counts as closed, because setPhaseLocked does
// nothing after that and the interface would not learn of the end.
TEST_F(TabsTest, EndMovesEveryTabAndLeavesNoHub) {
  ASSERT_TRUE(m_->AddTab("a", {}));
  ASSERT_TRUE(m_->AddTab("b", {}));
  take();
  m_->SetQueue({Queued{.JobID = "c", .Title = "Next"}}, Limits{.Tabs = 3, .Filling = 1});
  auto ev = take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].payload["queue"][0]["jobId"], "c");
  EXPECT_EQ(ev[0].payload["limits"]["tabs"], 3);
  ASSERT_TRUE(m_->End("popped_out"));
  ev = take();
  // A state and a tabs event for each of the two tabs, in tab order, so index 0 belongs to "a" and
  // index 2 to "b".
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[0].payload["phase"], "popped_out");
  EXPECT_EQ(ev[2].payload["jobId"], "b");
  EXPECT_FALSE(m_->Armed(""));
  EXPECT_TRUE(m_->Token().empty());
  // Without a hub: refusals and zero values.
  EXPECT_TRUE(base::Is(m_->AddTab("x", {}).error(), ErrNoSession));
  EXPECT_TRUE(base::Is(m_->Activate("a").error(), ErrNoSession));
  EXPECT_TRUE(base::Is(m_->Resize(10, 10, 1).error(), ErrNoSession));
  EXPECT_EQ(m_->Phase("a"), "");
  // Ending a view that has already ended succeeds and emits nothing, so callers may repeat it.
  EXPECT_TRUE(m_->End("closed"));
  EXPECT_TRUE(take().empty());
}

// An interface that comes back to the view reads the tabs as they stand:
// the same payloads the last events of each tab carried, page values
// included, and nothing once the view ended.
TEST_F(TabsTest, StandingIsWhatTheLastEventsSaid) {
  ASSERT_TRUE(m_->AddTab("a", {.Title = "Engineer", .Company = "Acme"}));
  ASSERT_TRUE(m_->AddTab("b", {.Title = "Support", .Company = "Beta"}));
  m_->SetPhase("a", "needs_you", "", "");
  m_->SetStep("a", 2);
  m_->SetFields("a", {Field{.Ref = "1", .Label = "City", .State = "unfilled", .OnPage = true},
                      Field{.Ref = "2", .Label = "Name", .State = "filled", .Value = "Ana", .OnPage = true}});
  m_->SetPhase("b", "wall", "sign_in", "");
  m_->SetQueue({Queued{.JobID = "c", .Title = "Next"}}, Limits{});
  {
    auto t = tab("a");
    std::lock_guard<std::mutex> g(t->mu);
    // Set directly, which emits nothing by itself; the UpdateFields call below sends the event
    // that carries "Recife".
    t->values = {{"1", "Recife"}};
  }
  m_->UpdateFields("a", [](std::vector<Field>&) { return true; });  // re-emits with the page value

  std::map<std::string, json> lastState, lastFields;
  json lastTabs;
  // Later events overwrite earlier ones, which leaves the last state and the last fields of each
  // tab and the last list of tabs.
  for (const emitted& e : take()) {
    if (e.event == "live:state") lastState[e.payload["jobId"].get<std::string>()] = e.payload;
    if (e.event == "live:fields") lastFields[e.payload["jobId"].get<std::string>()] = e.payload;
    if (e.event == "live:tabs") lastTabs = e.payload;
  }
  // Goes through JSON text so that it is compared in the same form as the recorded payloads.
  json now = json::parse(*base::json::Marshal(m_->Standing()));
  EXPECT_EQ(now["tabs"], lastTabs);
  ASSERT_EQ(now["states"].size(), 2u);
  EXPECT_EQ(now["states"][0], lastState["a"]);
  EXPECT_EQ(now["states"][1], lastState["b"]);
  ASSERT_EQ(now["fields"].size(), 2u);
  EXPECT_EQ(now["fields"][0], lastFields["a"]);
  EXPECT_EQ(now["fields"][0]["fields"][0]["value"], "Recife");
  // A tab without fields yet stands with an empty list.
  EXPECT_EQ(now["fields"][1], json::parse(R"({"jobId":"b","fields":[]})"));

  ASSERT_TRUE(m_->End("closed"));
  // After the end the lists are present but empty, and the limits are back at their defaults.
  EXPECT_EQ(json::parse(*base::json::Marshal(m_->Standing())),
            json::parse(R"({"tabs":{"active":"","tabs":[],"queue":[],"limits":{"tabs":4,"filling":2}},"states":[],"fields":[]})"));
}

}  // namespace
}  // namespace kestrova::livebrowser
