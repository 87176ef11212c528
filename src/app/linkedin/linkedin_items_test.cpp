// LinkedIn profile items over a started app with a scripted LinkedIn
// driver: what each item fills from the profile, the refusals (and that
// they start nothing), what a confirmed save records and what other ends
// leave alone, and the open-to-work hint in both languages.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/linkedin/linkedin_assist_testing.h"
#include "app/linkedin/linkedin_items.h"
#include "app/linkedin/linkedin_pause.h"
#include "app/started_test_support.h"
#include "i18n/i18n.h"
#include "platform/shell/bindings.h"
#include "store/profile_layers.h"
#include "store/suggestions.h"

namespace kestrova::app {
namespace {

// Runs profile items from the call to the recorded result, over a started app whose LinkedIn
// window is a scripted driver. The constructor saves the profile as the user layer, fill starts an
// item and returns the task the driver was handed, and end scripts the outcome and waits for the
// step to finish. refusal covers the other path, where the call fails and no step may appear. The
// interface language is global state, so the fixture sets English on the way in and again on the
// way out.
struct itemsApp {
  // Declared before s, since members are built in this order and the options callback of s
  // captures drv.
  std::shared_ptr<testing::scriptedDriver> drv = std::make_shared<testing::scriptedDriver>();
  testing::Started s{[this](AppOptions& o) {
    // Hands out the same driver each time, so the test and the app talk to one script.
    o.LinkedInDriver = [d = drv]() -> base::Result<std::shared_ptr<assistDriver>> {
      return std::static_pointer_cast<assistDriver>(d);
    };
    // Copying is replaced by a function that does nothing and succeeds, so these tests leave the
    // clipboard alone.
    o.CopyText = [](std::string_view) { return base::Ok(); };
  }};

  explicit itemsApp(const profile::Profile& p = {}) {
    i18n::Set("en");
    s.start();
    EXPECT_TRUE(store::SaveSource(*s.st, "user", p).has_value());
  }
  // Runs even when a failed ASSERT leaves the test early, so Portuguese does not leak into the
  // next test.
  ~itemsApp() { i18n::Set("en"); }

  // Writes straight to the store without a step, so a test can choose both the key and the time it
  // was recorded.
  void markDone(std::string_view key, const base::Time& at = base::Now()) {
    ASSERT_TRUE(store::SetSuggestionApplied(*s.st, kProfileItemsSet, key, "manual", at).has_value());
  }
  std::vector<std::string> done() {
    auto d = s.app->ProfileItemsDone();
    EXPECT_TRUE(d.has_value()) << d.error().Message();
    // "?" is no real key, so a failed read cannot pass for an empty list.
    return d ? *d : std::vector<std::string>{"?"};
  }
  // Starts the item and gives the task the LinkedIn window was handed.
  linkedin::Task fill(std::string_view kind, ProfileItemInput in = {}) {
    auto r = s.app->FillLinkedInProfileItem(std::string(kind), std::move(in));
    EXPECT_TRUE(r.has_value()) << r.error().Message();
    // An item that did not start has no driver run to wait for, so the wait below is skipped.
    if (!r) return {};
    EXPECT_TRUE(r->Step && r->Step->Active);
    // The tasks are read only once the driver is running; sooner, the last entry could be missing
    // or belong to an earlier step.
    drv->waitRunning();
    auto tasks = drv->tasks();
    return tasks.empty() ? linkedin::Task{} : tasks.back();
  }
  AssistStep end(linkedin::Outcome o) { return endWith(std::move(o)); }
  // Takes a Result so that a test can also script a failure of the driver itself; end is the short
  // form for an ordinary outcome.
  AssistStep endWith(base::Result<linkedin::Outcome> o) {
    drv->finish(std::move(o));
    return testing::endedStep([this] { return s.app->GetLinkedInAssist(); });
  }
  // The refusal of an item; nothing may start.
  std::string refusal(std::string_view kind, ProfileItemInput in = {}) {
    auto r = s.app->FillLinkedInProfileItem(std::string(kind), std::move(in));
    EXPECT_FALSE(r.has_value()) << kind << " started";
    // The state cannot be read over an unreadable profile; otherwise it
    // must show no step.
    if (auto st = s.app->GetLinkedInAssist()) {
      EXPECT_FALSE(st->Step) << "a refused item leaves no step";
    }
    // An item that started gives an empty string, which matches none of the expected refusals.
    return r ? "" : r.error().Message();
  }
};

profile::Profile withLanguages(std::vector<profile::Language> ls) {
  profile::Profile p;
  p.Languages = std::move(ls);
  return p;
}

TEST(ProfileItems, LocationIsTheCityAndCanBeFilledAgainOnceDone) {
  profile::Profile p;
  // The text before the first comma is blank and must be passed over, and the country after Lisbon
  // must be dropped.
  p.Basics.Location = " , Lisbon , Portugal";
  itemsApp a(p);
  linkedin::Task t = a.fill("location");
  EXPECT_EQ(t.Kind, "location");
  EXPECT_EQ(t.Text, "Lisbon");
  EXPECT_EQ(t.Hint, "Pick it from LinkedIn's suggestions, and check the country.");
  EXPECT_FALSE(t.Save) << "the user saves profile items on LinkedIn";
  auto st = a.s.app->GetLinkedInAssist();
  ASSERT_TRUE(st && st->Step);
  EXPECT_EQ(st->Step->Kind, "suggestion");
  EXPECT_EQ(st->Step->Key, "item:location");

  AssistStep s = a.end({.Kind = "submitted"});
  EXPECT_EQ(s.Phase, "applied");
  EXPECT_EQ(s.Message, "");
  EXPECT_EQ(a.done(), std::vector<std::string>{"location"});

  // The location is in the done list by now and must still start, this time with the Portuguese
  // hint.
  i18n::Set("pt-BR");
  EXPECT_EQ(a.fill("location").Hint, "Escolha entre as sugestões do LinkedIn e confira o país.");
}

TEST(ProfileItems, LanguagesGoInOrderSkippingTheDoneOnesExactly) {
  // The blank name is never offered, although it comes first and has a level. " English " is
  // offered trimmed, and Portuguese has no level, which brings out the general hint.
  itemsApp a(withLanguages({{.Name = "  ", .Level = "Native"},
                            {.Name = " English ", .Level = "Full professional"},
                            {.Name = "Portuguese"}}));
  // A key differing only in letter case is not the same language.
  a.markDone("language:english");
  linkedin::Task t = a.fill("language");
  EXPECT_EQ(t.Text, "English");
  EXPECT_EQ(t.Hint, "Choose the proficiency that matches \"Full professional\" yourself.");
  EXPECT_EQ(a.end({.Kind = "submitted"}).Phase, "applied");

  i18n::Set("pt-BR");
  t = a.fill("language");
  EXPECT_EQ(t.Text, "Portuguese");
  EXPECT_EQ(t.Hint, "Escolha você mesmo o nível de proficiência.");
  i18n::Set("en");
  // A dismissed step records nothing, so the next fill offers Portuguese again; the submitted end
  // after it is what uses the language up.
  ASSERT_EQ(a.end({.Kind = "dismissed"}).Phase, "dismissed");
  EXPECT_EQ(a.fill("language").Hint, "Choose the proficiency yourself.");
  EXPECT_EQ(a.end({.Kind = "submitted"}).Phase, "applied");

  // An ended step stays in the state until it is cleared, and refusal expects to see no step at
  // all.
  ASSERT_TRUE(a.s.app->ClearLinkedInAssist().has_value());
  EXPECT_EQ(a.refusal("language"), "every language in your profile is added already (or there are none)");
  i18n::Set("pt-BR");
  EXPECT_EQ(a.refusal("language"), "todos os idiomas do seu perfil já foram adicionados (ou não há nenhum)");
}

TEST(ProfileItems, OpenToWorkTakesTheFirstRealRole) {
  profile::Profile p;
  // The blank entry shows that both the text and the hint work from the filtered list: "Data
  // Engineer" is filled in, and only "Analytics Engineer" is named as another title.
  p.Preferences.TargetRoles = {"   ", "Data Engineer", "Analytics Engineer"};
  p.Preferences.Locations = {"Lisbon"};
  p.Preferences.WorkMode = "remote";
  itemsApp a(p);
  linkedin::Task t = a.fill("open_to_work");
  EXPECT_EQ(t.Text, "Data Engineer");
  EXPECT_EQ(t.Hint,
            "Then pick the other titles (Analytics Engineer), your locations (Lisbon), remote, and \"Recruiters "
            "only\".");
  EXPECT_EQ(a.end({.Kind = "submitted"}).Phase, "applied");
  EXPECT_EQ(a.done(), std::vector<std::string>{"open_to_work"});
}

TEST(ProfileItems, OpenToWorkHint) {
  struct Case {
    std::vector<std::string> roles, locations;
    std::string mode, en, pt;
  };
  // The first two rows show that "any" and an empty mode read the same. "Remote, EU" contains a
  // comma and is printed as it stands, so the joined list is meant for reading and not for
  // splitting again.
  const Case cases[] = {
      {{"Data Engineer"}, {}, "any", "Then pick \"Recruiters only\".", "Depois escolha \"Recruiters only\"."},
      {{"Data Engineer"}, {}, "", "Then pick \"Recruiters only\".", "Depois escolha \"Recruiters only\"."},
      {{"Data Engineer", "Analyst"},
       {"Lisbon"},
       "remote",
       "Then pick the other titles (Analyst), your locations (Lisbon), remote, and \"Recruiters only\".",
       "Depois escolha os outros cargos (Analyst), suas localizações (Lisbon), remote e \"Recruiters only\"."},
      {{"A", "B", "C"},
       {"Porto", "Remote, EU"},
       "any",
       "Then pick the other titles (B, C), your locations (Porto, Remote, EU), and \"Recruiters only\".",
       "Depois escolha os outros cargos (B, C), suas localizações (Porto, Remote, EU) e \"Recruiters only\"."},
      {{"A"}, {}, "Hybrid", "Then pick Hybrid, and \"Recruiters only\".", "Depois escolha Hybrid e \"Recruiters only\"."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.en);
    i18n::Set("en");
    EXPECT_EQ(openToWorkHint(c.roles, c.locations, c.mode), c.en);
    i18n::Set("pt-BR");
    EXPECT_EQ(openToWorkHint(c.roles, c.locations, c.mode), c.pt);
  }
  // There is no itemsApp in this test to restore the language, so it is done by hand.
  i18n::Set("en");
}

TEST(ProfileItems, ProjectNameIsCollapsedAndCheckedByItsLimit) {
  itemsApp a;
  linkedin::Task t = a.fill("project", {.Name = "  Payments \t  engine\n", .Description = "  Settles in seconds.  "});
  EXPECT_EQ(t.Text, "Payments engine");
  EXPECT_EQ(t.Extra, (std::map<std::string, std::string>{{"description", "Settles in seconds."}}));
  EXPECT_TRUE(t.Hint.empty());
  auto st = a.s.app->GetLinkedInAssist();
  ASSERT_TRUE(st && st->Step);
  // The step's key uses the collapsed name, the same form that is recorded below without the
  // "item:" prefix.
  EXPECT_EQ(st->Step->Key, "item:project:Payments engine");
  EXPECT_EQ(a.end({.Kind = "submitted"}).Phase, "applied");
  EXPECT_EQ(a.done(), std::vector<std::string>{"project:Payments engine"});

  ASSERT_TRUE(a.s.app->ClearLinkedInAssist().has_value());
  const size_t before = a.drv->tasks().size();
  // 256 and 2001 are each one past the limit named in the message. The last line of the test sends
  // a name of exactly 255 characters, which must start.
  EXPECT_EQ(a.refusal("project", {.Name = std::string(256, 'p')}),
            "the text is 256 characters; LinkedIn allows at most 255 here, so shorten it first");
  EXPECT_EQ(a.refusal("project", {.Name = " \n "}), "there is no text to fill in");
  EXPECT_EQ(a.refusal("project", {.Name = "P", .Description = std::string(2001, 'd')}),
            "the description is 2001 characters; LinkedIn allows at most 2000 here");
  EXPECT_EQ(a.drv->tasks().size(), before) << "no refused item reaches the LinkedIn window";
  EXPECT_EQ(a.fill("project", {.Name = std::string(255, 'p')}).Text.size(), 255u);
}

TEST(ProfileItems, TheBindingsAsThePageCallsThem) {
  itemsApp a;
  shell::Bindings b;
  a.s.app->Bind(b);
  EXPECT_EQ(*b.Invoke("ProfileItemsDone", "[]"), "[]");
  // The arguments arrive as one JSON array in the order of the method's parameters: the kind, then
  // the input object with its lowercase keys.
  auto started = b.Invoke("FillLinkedInProfileItem", R"(["project",{"name":" Web  shop ","description":" A shop. "}])");
  ASSERT_TRUE(started.has_value()) << started.error().Message();
  EXPECT_NE(started->find(R"("key":"item:project:Web shop")"), std::string::npos) << *started;
  a.drv->waitRunning();
  EXPECT_EQ(a.drv->tasks().back().Extra.at("description"), "A shop.");
  EXPECT_EQ(a.end({.Kind = "submitted"}).Phase, "applied");
  EXPECT_EQ(*b.Invoke("ProfileItemsDone", "[]"), R"(["project:Web shop"])");
}

TEST(ProfileItems, InternalMobilityFillsNothing) {
  itemsApp a;
  // An empty text is refused for a project but passes here, so what the task check demands depends
  // on the kind.
  linkedin::Task t = a.fill("internal_mobility");
  EXPECT_EQ(t.Kind, "internal_mobility");
  EXPECT_TRUE(t.Text.empty());
  EXPECT_TRUE(t.Hint.empty());
  EXPECT_TRUE(t.Extra.empty());
  EXPECT_EQ(a.end({.Kind = "submitted"}).Phase, "applied");
  EXPECT_EQ(a.done(), std::vector<std::string>{"internal_mobility"});
}

TEST(ProfileItems, RefusalsOfTheProfile) {
  profile::Profile p;
  // Only commas and spaces, so no part is left to serve as a city and the item is refused as if
  // the location were empty.
  p.Basics.Location = " , ,  ";
  p.Preferences.TargetRoles = {" ", ""};
  itemsApp a(p);
  EXPECT_EQ(a.refusal("headline"), "unknown profile item \"headline\"");
  // Kinds are matched with their letter case, so the capital makes this an unknown item and not a
  // missing location.
  EXPECT_EQ(a.refusal("Location"), "unknown profile item \"Location\"");
  EXPECT_EQ(a.refusal("location"), "add your location to your profile first");
  EXPECT_EQ(a.refusal("language"), "every language in your profile is added already (or there are none)");
  EXPECT_EQ(a.refusal("open_to_work"), "add the roles you're after to your profile (Preferences) first");
  i18n::Set("pt-BR");
  EXPECT_EQ(a.refusal("location"), "adicione primeiro sua localização ao perfil");
  EXPECT_EQ(a.refusal("open_to_work"),
            "adicione primeiro os cargos que você procura ao seu perfil (Preferências)");
  EXPECT_EQ(a.refusal("headline"), "unknown profile item \"headline\"") << "English only";
  EXPECT_TRUE(a.drv->tasks().empty());
}

TEST(ProfileItems, OnlyAConfirmedSaveIsRecorded) {
  profile::Profile p;
  p.Basics.Location = "Recife";
  itemsApp a(p);
  // The same item is started once for each of these ends in one app, which also shows that an
  // ended step does not block the next one.
  for (const char* kind : {"dismissed", "window_closed", "timed_out", "already"}) {
    SCOPED_TRACE(kind);
    a.fill("location");
    AssistStep s = a.end({.Kind = kind});
    EXPECT_NE(s.Phase, "applied");
    EXPECT_TRUE(a.done().empty());
  }
  // A driver failure records nothing either.
  a.fill("location");
  // The failure takes the place of an outcome, so itemEnd has no "submitted" to act on and the
  // step ends as an error.
  EXPECT_EQ(a.endWith(base::Fail(base::Error::New("the browser went away"))).Phase, "error");
  EXPECT_TRUE(a.done().empty());
}

TEST(ProfileItems, ASaveThatCannotBeRecordedSaysSoInTheLanguageAtTheEnd) {
  profile::Profile p;
  p.Basics.Location = "Recife";
  itemsApp a(p);
  // The trigger makes inserts into the table fail while reads still work, so done() can show
  // afterwards that nothing was recorded.
  ASSERT_TRUE(a.s.st->Exec("CREATE TRIGGER no_marks BEFORE INSERT ON linkedin_applied "
                           "BEGIN SELECT RAISE(ABORT, 'disk is full'); END")
                  .has_value());
  a.fill("location");
  // The step began in English; the message must follow the language in force when the step ends.
  i18n::Set("pt-BR");
  AssistStep s = a.end({.Kind = "submitted"});
  EXPECT_EQ(s.Phase, "error");
  // Only the opening is fixed text. The store's own error follows it, which is why the trigger's
  // words are searched for separately.
  EXPECT_TRUE(s.Message.starts_with("Salvo no LinkedIn, mas não foi possível registrar aqui: ")) << s.Message;
  EXPECT_NE(s.Message.find("disk is full"), std::string::npos) << s.Message;
  EXPECT_TRUE(a.done().empty()) << "the item is not ticked off";
}

TEST(ProfileItems, DoneKeysByTimeThenKey) {
  itemsApp a;
  const base::Time t0 = base::Now().Add(-base::Hour);
  a.markDone("open_to_work", t0.Add(base::Minute));
  a.markDone("location", t0.Add(base::Minute));
  a.markDone("project:Zeta", t0);
  // Zeta has the earliest time and comes first. The other two share one time, so the key decides
  // and "location" goes before "open_to_work", although it was recorded after it.
  EXPECT_EQ(a.done(), (std::vector<std::string>{"project:Zeta", "location", "open_to_work"}));
}

TEST(ProfileItems, AnUnacknowledgedPauseRefusesBeforeTheProfileIsRead) {
  profile::Profile p;
  p.Basics.Location = "Recife";
  itemsApp a(p);
  const base::Time now = base::Now();
  // Both times lie a day ahead, so within this test the pause can be lifted only by the
  // acknowledgement and not by time running out.
  AssistBlock b{.Kind = "restricted",
                .Message = "LinkedIn restricted your account for a while.",
                .At = now,
                .HoldUntil = now.Add(24 * base::Hour),
                .ResumeAt = now.Add(24 * base::Hour)};
  ASSERT_TRUE(a.s.st->SetJSON(kAssistBlockKey, b).has_value());
  // A profile that cannot be read: the pause still answers first.
  ASSERT_TRUE(a.s.st->Exec("UPDATE profile_sources SET json = '{' WHERE source = 'user'").has_value());
  const std::string paused =
      "paused after LinkedIn showed a warning: LinkedIn restricted your account for a while. Clear it first";
  // "headline" is no known kind, yet the pause still answers, so it is tested before the kind as
  // well as before the profile.
  for (const char* kind : {"location", "internal_mobility", "headline"}) EXPECT_EQ(a.refusal(kind), paused) << kind;
  i18n::Set("pt-BR");
  // The stored warning stays in the language it was saved in; only the words around it are
  // translated.
  EXPECT_EQ(a.refusal("location"),
            "pausado depois de um aviso do LinkedIn: LinkedIn restricted your account for a while. Resolva isso "
            "primeiro");
  i18n::Set("en");

  // Acknowledged, it no longer holds profile items back.
  b.Acknowledged = true;
  ASSERT_TRUE(a.s.st->SetJSON(kAssistBlockKey, b).has_value());
  EXPECT_NE(a.refusal("location"), paused) << "now the unreadable profile answers";
  // With the profile readable again nothing stands in the way, although the acknowledged block is
  // still stored and its times are still ahead.
  ASSERT_TRUE(store::SaveSource(*a.s.st, "user", p).has_value());
  EXPECT_EQ(a.fill("location").Text, "Recife");
}

}  // namespace
}  // namespace kestrova::app
