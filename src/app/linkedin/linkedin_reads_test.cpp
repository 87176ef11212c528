// The LinkedIn window reads over a scripted page driver and a real store:
// the frame's refusals and LinkedIn blocks, the page poll, the recruiter
// search with its choices and draft statuses, a posting added as a job, and
// the job-search import with its open-next walk.
#include "app/linkedin/linkedin_reads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "app/linkedin/linkedin_reads_testing.h"
#include "base/json.h"
#include "i18n/i18n.h"
#include "linkedin/reader_errors.h"
#include "store/job_test_support.h"
#include "store/outreach.h"
#include "store/test_support.h"

namespace kestrova::app {
namespace {

using linkedin::Company;
using linkedin::CompanyHit;
using linkedin::JobPosting;
using linkedin::Person;
using testing::card;
using testing::fakeAssistant;
using testing::fakePages;
using testing::posting;

// The pipeline's LinkedIn intake, in memory: waiting jobs by id with their
// LinkedIn numbers.
struct fakeIntake {
  struct waitingJob {
    std::string id, number;
  };
  // Order matters: the fake's `next` hands out the first entry that was not passed over.
  std::vector<waitingJob> waiting;
  std::vector<pipeline::LinkedInPosting> upgrades;
  // Runs parallel to `upgrades`: entry i tells whether upgrade i was asked for by hand.
  std::vector<bool> byHand;
  std::vector<pipeline::ManualJobInput> added;
  std::vector<std::pair<std::string, std::string>> noted;
  std::vector<std::vector<pipeline::LinkedInCard>> imports;
  // When set, the upgrade fails with this error after the call has been recorded, and the waiting
  // job stays in the list.
  std::optional<base::Error> upgradeErr;
  bool forgetOnUpgrade = false;  // the pipeline no longer holds the job
};

// Connects windowReads to fakes through closures that look at the members at call time, so a test
// can change the driver, clock, profile or intake after construction. `runCtx` stays unset, which
// makes the frame work under the background context.
struct readsFixture {
  store::testing::TempStore st;
  std::shared_ptr<fakeAssistant> assistant = std::make_shared<fakeAssistant>();
  // What the reads are given, kept apart from `assistant` so that a test can put null or a poorer
  // driver here and still inspect or restore the scripted one.
  std::shared_ptr<linkedin::readDriver> driver = assistant;
  callGate gate;
  std::mutex importLock;
  // Set by a case that locks `importLock` in its setup, so the test body knows it has to unlock
  // it.
  bool importHeld = false;
  std::atomic<int> emitted{0};
  std::vector<std::string> logged;
  // Stands still unless a test moves it. It drives the pause and the spacing of walk steps;
  // waitRead measures real time instead.
  base::Time clock = base::Date(2026, 3, 2, 10, 0, 0, 0, base::Location::UTC());
  profile::Profile profile;
  fakeIntake intake;
  std::unique_ptr<windowReads> reads;

  readsFixture() {
    i18n::Set("en");
    windowReadsDeps d;
    d.enter = [this]() -> base::Result<gatePass> {
      if (!gate.enter()) return base::Fail(errShuttingDown());
      return gatePass(&gate);
    };
    d.importRunning = [this] {
      // The lock object goes out of scope on return, so a successful try leaves the mutex free
      // again.
      std::unique_lock lock(importLock, std::try_to_lock);
      return !lock.owns_lock();
    };
    d.store = [this] { return st.store.get(); };
    d.driver = [this]() -> base::Result<std::shared_ptr<linkedin::readDriver>> { return driver; };
    d.currentDriver = [this] { return driver; };
    d.emitAssist = [this] { ++emitted; };
    d.now = [this] { return clock; };
    d.logErr = [this](std::string_view line) { logged.emplace_back(line); };
    d.merged = [this]() -> base::Result<profile::Profile> { return profile; };
    d.upgrade = [this](const pipeline::LinkedInPosting& p,
                       bool by_hand) -> base::Result<std::optional<pipeline::LinkedInUpgrade>> {
      // Recorded before the error is looked at, so a failed upgrade still shows up in both lists.
      intake.upgrades.push_back(p);
      intake.byHand.push_back(by_hand);
      if (intake.upgradeErr) return base::Fail(*intake.upgradeErr);
      for (auto it = intake.waiting.begin(); it != intake.waiting.end(); ++it) {
        if (it->number != p.JobID) continue;
        // Filled before the erase, which destroys the entry the iterator points to.
        pipeline::LinkedInUpgrade up;
        up.Result.Job.ID = it->id;
        up.Result.Job.Title = p.Title;
        intake.waiting.erase(it);
        // The job has already left the waiting list here, yet the caller is told that nothing was
        // completed.
        if (intake.forgetOnUpgrade) return std::optional<pipeline::LinkedInUpgrade>();
        return std::optional(up);
      }
      // No waiting job has this number. That is a success without a value, on which AddLinkedInJob
      // goes on to add the posting as a new job.
      return std::optional<pipeline::LinkedInUpgrade>();
    };
    d.addManual = [this](const pipeline::ManualJobInput& in) -> base::Result<pipeline::ManualJobResult> {
      intake.added.push_back(in);
      pipeline::ManualJobResult r;
      r.Job.ID = "manual:added:1";
      r.Job.Title = in.Title;
      // The job is put into the real store under the returned id, the same id the poster is later
      // saved and looked up with.
      store::testing::MustUpsert(*st, {store::testing::Posting(r.Job.ID, in.Title)});
      return r;
    };
    d.noteJob = [this](const std::string& number, const std::string& id) -> base::Status {
      intake.noted.emplace_back(number, id);
      return base::Ok();
    };
    d.importCards = [this](const std::vector<pipeline::LinkedInCard>& cards) -> base::Result<pipeline::LinkedInImport> {
      intake.imports.push_back(cards);
      // The values stand in the order read, added, known, filtered, waiting. Two cards give 2, 2,
      // 0, 0, 2, as the JSON in the import test shows.
      return pipeline::LinkedInImport{static_cast<int64_t>(cards.size()), static_cast<int64_t>(cards.size()), 0, 0,
                                      static_cast<int64_t>(cards.size())};
    };
    d.waiting = [this]() -> base::Result<int64_t> { return static_cast<int64_t>(intake.waiting.size()); };
    // Answers null both when nothing waits and when every waiting job was passed over. The walk
    // has to tell these apart, since the second case means starting over.
    d.next = [this](const std::vector<std::string>& passed) -> base::Result<std::optional<pipeline::LinkedInNext>> {
      for (const auto& w : intake.waiting) {
        if (std::find(passed.begin(), passed.end(), w.id) != passed.end()) continue;
        return std::optional(pipeline::LinkedInNext{w.id, w.number, false});
      }
      return std::optional<pipeline::LinkedInNext>();
    };
    // A search that finds nobody gives up after 200 ms here instead of the default 10 s.
    d.poll = pollTimes{10 * base::Millisecond, 200 * base::Millisecond};
    // The closures hold the fixture's address, so a fixture must stay where it was built.
    reads = std::make_unique<windowReads>(std::move(d));
  }

  // Writes the pause straight into the store, as if an earlier call had been stopped. Not
  // acknowledged, it refuses reads; acknowledged with a `hold` still ahead, it stops the recruiter
  // searches alone.
  void pause(std::string_view kind, bool acknowledged, std::optional<base::Time> hold = std::nullopt) {
    AssistBlock b{std::string(kind), "LinkedIn asked for a check.", clock, std::nullopt, hold, std::nullopt,
                  acknowledged};
    ASSERT_TRUE(st->SetJSON(kAssistBlockKey, b).has_value());
  }
  std::optional<AssistBlock> storedPause() {
    auto b = assistBlock(*st, clock);
    EXPECT_TRUE(b.has_value());
    // A pause that cannot be read has already failed the expectation above; the empty value only
    // keeps the test from reading a missing result.
    return b ? *b : std::nullopt;
  }
  void draft(std::string_view profile_url, std::string_view status, const base::Time& at) {
    // Only the profile address varies, because drafts are matched to found people by it.
    tasks::Recruiter r{"Ana", "Recruiter", "Acme", std::string(profile_url)};
    auto d = store::AddOutreachDraft(*st, r, "hello", at);
    ASSERT_TRUE(d.has_value()) << d.error().Message();
    // A new draft already has this status, so the status is set only for the others. Both writes
    // use the same time.
    if (status != "drafted") {
      ASSERT_TRUE(store::SetOutreachStatus(*st, d->ID, status, at).has_value());
    }
  }
};

base::Error blocked(std::string kind) {
  // The typed payload carries the kind. The frame recognises a block by that type, so an error
  // with the same text but no payload would pass through as an ordinary failure.
  return base::Error::Typed(linkedin::BlockedError{kind, "matched"}, "LinkedIn blocked: " + kind);
}

Person person(std::string name, std::string slug, std::string headline = "Technical Recruiter") {
  // The slug becomes the profile address, the part that draft statuses are looked up by.
  return Person{std::move(name), std::move(headline), "", "2nd", 0, "", "https://www.linkedin.com/in/" + slug + "/"};
}

// ---------------------------------------------------------------- the frame

TEST(WindowReadFrame, RefusesBeforeTouchingThePage) {
  {
    readsFixture f;
    // The test plays the import and keeps the lock for the whole call.
    std::unique_lock held(f.importLock);
    auto r = f.reads->LinkedInReadCompany();
    ASSERT_FALSE(r);
    EXPECT_TRUE(base::Is(r.error(), errLinkedInBusy()));
    EXPECT_EQ(r.error().Message(), "LinkedIn is being read right now: wait for the import to finish");
    EXPECT_TRUE(f.assistant->seen().empty());
    // A refusal returns before the work starts, so no state event goes out.
    EXPECT_EQ(f.emitted, 0);
    // The probe let the lock go: the import still holds it alone.
    EXPECT_FALSE(f.importLock.try_lock());
  }
  {
    readsFixture f;
    f.pause("captcha", false);
    auto r = f.reads->LinkedInReadCompany();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "paused after LinkedIn showed a warning: LinkedIn asked for a check. Clear it first");
    EXPECT_TRUE(f.assistant->seen().empty());
    EXPECT_EQ(f.emitted, 0);
  }
  {
    readsFixture f;
    // Making the driver still succeeds, but with a null pointer; the frame must turn that into an
    // error instead of using it.
    f.driver = nullptr;
    auto r = f.reads->LinkedInReadCompany();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "reading LinkedIn pages isn't available");
    EXPECT_EQ(f.emitted, 0);
  }
  {
    readsFixture f;
    // No pass is out, so closing has nothing to wait for. Calls after it are turned away at the
    // gate, the first thing the frame asks.
    ASSERT_TRUE(f.gate.closeAndWait(base::Second));
    auto r = f.reads->LinkedInReadCompany();
    ASSERT_FALSE(r);
    EXPECT_TRUE(base::Is(r.error(), errShuttingDown()));
    EXPECT_EQ(f.emitted, 0);
  }
}

TEST(WindowReadFrame, BlocksBecomeAPausedPlainMessage) {
  struct Case {
    std::string kind;
    // Whether this kind of block leaves a stored pause behind, or only changes the message.
    bool stored;
  };
  // Just the first two kinds stop later reads. The other three give their plain message and store
  // nothing, so the next call may go through.
  for (const Case& c : {Case{"captcha", true}, Case{"restricted", true}, Case{"signed_out", false},
                        Case{"email", false}, Case{"unavailable", false}}) {
    SCOPED_TRACE(c.kind);
    readsFixture f;
    // Wrapped once more, as a reader's context would.
    f.assistant->readCompany = [&](Company&) -> base::Status {
      return base::Fail(base::Wrap(blocked(c.kind), "read company"));
    };
    auto r = f.reads->LinkedInReadCompany();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), blockMessage(c.kind, ""));
    // The frame builds a new error from the text alone, so callers cannot branch on the block type
    // any more.
    EXPECT_EQ(base::As<linkedin::BlockedError>(r.error()), nullptr) << "the message is plain";
    std::optional<AssistBlock> p = f.storedPause();
    EXPECT_EQ(p.has_value(), c.stored);
    if (p) {
      EXPECT_EQ(p->Kind, c.kind);
      // The stored pause adds when things may go on.
      EXPECT_EQ(p->Message.rfind(blockMessage(c.kind, ""), 0), 0u) << p->Message;
      EXPECT_FALSE(p->Acknowledged);
    }
    // The block path emits only when a pause was stored and then returns ahead of the frame's
    // ordinary emit. So a captcha gives one event, not two, and a signed-out page gives none.
    EXPECT_EQ(f.emitted, c.stored ? 1 : 0);
  }
}

TEST(WindowReadFrame, EveryFinishedWorkEmitsOnce) {
  readsFixture f;
  f.assistant->readCompany = [](Company& c) -> base::Status {
    c = Company{"1234", "Acme", "https://www.linkedin.com/company/acme/"};
    return base::Ok();
  };
  auto r = f.reads->LinkedInReadCompany();
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->ID, "1234");
  // The count runs on through the test: 1 after this success, 2 after the failure below.
  EXPECT_EQ(f.emitted, 1);

  // An unknown page name is the assistant's error, and the state still goes out.
  f.assistant->openPage = [](const std::string& name) -> base::Status {
    return base::Fail(base::Errorf("unknown page %q", name));
  };
  base::Status s = f.reads->LinkedInOpenNetworkPage("settings");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(), "unknown page \"settings\"");
  // An ordinary error is no block, so it takes the same path as a success, emits once and keeps
  // its own text.
  EXPECT_EQ(f.emitted, 2);
}

// ---------------------------------------------------------------- the poll

TEST(WaitRead, PollsUntilDoneOrGivesUp) {
  // These times are real, since waitRead does not look at the fixture's clock. 60 ms at one read
  // every 5 ms leaves room for a handful of reads.
  const pollTimes quick{5 * base::Millisecond, 60 * base::Millisecond};
  auto notEmpty = [](const std::vector<int>& v) { return !v.empty(); };
  {
    int reads = 0;
    std::vector<int> v;
    base::Status s = waitRead<std::vector<int>>(
        base::Background(), v,
        [&](std::vector<int>& out) -> base::Status {
          // Reads 1 and 2 find the wrong page, which only means waiting longer; read 3 delivers
          // the list and ends the poll.
          if (++reads < 3) return base::Fail(linkedin::ErrDifferentPage);
          out = {7};
          return base::Ok();
        },
        notEmpty, quick);
    EXPECT_TRUE(s);
    EXPECT_EQ(v, std::vector<int>{7});
    EXPECT_EQ(reads, 3);
  }
  {
    // A page that never comes: the page-not-ready error, wrapped or not.
    std::vector<int> v;
    base::Status s = waitRead<std::vector<int>>(
        base::Background(), v,
        [](std::vector<int>&) -> base::Status { return base::Fail(base::Wrap(linkedin::ErrDifferentPage, "read")); },
        notEmpty, quick);
    // Once the time is up, the error of the last read is returned as it came, wrapping included.
    ASSERT_FALSE(s);
    EXPECT_TRUE(base::Is(s.error(), linkedin::ErrDifferentPage));
  }
  {
    // Reads that succeed with nothing: no error, the empty list, once the
    // poll's time is up. (How many reads fit in that time is the scheduler's
    // business on a busy machine; at least one follows the first.)
    int reads = 0;
    // Starts out filled, so the empty list at the end proves that each read's value replaces the
    // old one even when the read leaves its output alone.
    std::vector<int> v{1};
    const base::Time start = base::Now();
    base::Status s = waitRead<std::vector<int>>(
        base::Background(), v, [&](std::vector<int>&) -> base::Status {
          ++reads;
          return base::Ok();
        },
        notEmpty, quick);
    EXPECT_TRUE(s);
    EXPECT_TRUE(v.empty());
    EXPECT_GE(reads, 2);
    // The deadline is tested only after a read, and it is set later than `start`, so the poll
    // cannot come back in less than 60 ms.
    EXPECT_GE(base::Since(start), quick.For);
  }
  {
    // Any other failure ends the poll at once.
    int reads = 0;
    std::vector<int> v;
    base::Status s = waitRead<std::vector<int>>(
        base::Background(), v, [&](std::vector<int>&) -> base::Status {
          ++reads;
          // Not one of the page-not-ready errors, so reading again would not help and the poll
          // must not use up its time.
          return base::Fail(base::Error::New("another LinkedIn step is already running"));
        },
        notEmpty, quick);
    ASSERT_FALSE(s);
    EXPECT_EQ(reads, 1);
  }
  {
    // Cancelled while it waits: the last value with the cancellation.
    auto [ctx, cancel] = base::WithCancel(base::Background());
    std::vector<int> v;
    int reads = 0;
    base::Status s = waitRead<std::vector<int>>(
        ctx, v,
        [&](std::vector<int>& out) -> base::Status {
          out = {};
          // The second read cancels but still succeeds with nothing. The poll then goes to sleep,
          // the sleep notices the ended context, and there is no third read.
          if (++reads == 2) cancel();
          return base::Ok();
        },
        notEmpty, pollTimes{5 * base::Millisecond, 10 * base::Second});
    // The 10 s limit is far off, so this failure can only come from the cancellation.
    ASSERT_FALSE(s);
    EXPECT_TRUE(base::Is(s.error(), base::Canceled));
    EXPECT_EQ(reads, 2);
  }
}

// ---------------------------------------------------------------- recruiter search

TEST(FindRecruiters, RefusesNothingToSearchAfterThePause) {
  readsFixture f;
  // Tabs and blanks alone count as no name.
  auto r = f.reads->LinkedInFindRecruiters({.Company = "  \t "});
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), errNoCompanyName()));
  EXPECT_EQ(r.error().Message(), "type a company name first");
  i18n::Set("pt-BR");
  // The same error object answers in the new language, so its text is looked up when asked for,
  // not when the error is made.
  EXPECT_EQ(r.error().Message(), "digite o nome de uma empresa primeiro");
  i18n::Set("en");

  f.pause("captcha", false);
  // Nothing to search for and a pause at once: the pause is reported, so it is checked before the
  // input.
  r = f.reads->LinkedInFindRecruiters({});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "paused after LinkedIn showed a warning: LinkedIn asked for a check. Clear it first");
  EXPECT_TRUE(f.assistant->seen().empty());
}

TEST(FindRecruiters, SeveralCompaniesNamedAlikeAreChoices) {
  struct Case {
    // The company name as typed, compared with the names of the hits.
    std::string name;
    std::vector<CompanyHit> hits;
    bool several;
  };
  const std::vector<CompanyHit> three{{"Acme", "acme", "Software"}, {"ACME Inc.", "acme-inc", "Retail"},
                                      {"Acme Rockets", "acme-rockets", "Aerospace"}};
  // None of the three finds exactly one company, so the hits go back as choices. `Several` is true
  // where more than one hit carries the typed name and false where no hit does, including an empty
  // result list.
  for (const Case& c : {Case{"Acme", three, true},
                        Case{"Globex", {{"Initech", "initech", ""}, {"Umbrella", "umbrella", ""}}, false},
                        Case{"Nobody", {}, false}}) {
    SCOPED_TRACE(c.name);
    readsFixture f;
    f.assistant->readCompanyResults = [&]() -> base::Result<std::vector<CompanyHit>> { return c.hits; };
    auto r = f.reads->LinkedInFindRecruiters({.Company = c.name});
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_FALSE(r->Company.has_value());
    EXPECT_EQ(r->Choices.size(), c.hits.size());
    EXPECT_EQ(r->Several, c.several);
    EXPECT_TRUE(r->Recruiters.empty());
    auto json = base::json::Marshal(*r);
    ASSERT_TRUE(json);
    // The user interface receives a literal null and an empty array; the keys are not left out.
    EXPECT_NE(json->find(R"("company":null)"), std::string::npos) << *json;
    EXPECT_NE(json->find(R"("recruiters":[])"), std::string::npos) << *json;
    // The blank after the name matters: it matches opening one company and not a longer call name
    // that begins the same way.
    for (const std::string& call : f.assistant->seen()) EXPECT_EQ(call.find("OpenCompany "), std::string::npos);
  }
}

TEST(FindRecruiters, OneCompanyWalksToItsPeople) {
  readsFixture f;
  f.profile.Basics.Location = "Lisbon, Portugal";
  f.assistant->readCompanyResults = [&]() -> base::Result<std::vector<CompanyHit>> {
    // Just one of the two hits is named like the typed company, so it is taken without asking.
    return std::vector<CompanyHit>{{"Acme", "acme", ""}, {"Globex", "globex", ""}};
  };
  int company_reads = 0;
  f.assistant->readCompany = [&](Company& c) -> base::Status {
    // The page fills in: first without its id.
    c.Name = "";
    // The first read has no id yet. That counts as a page still filling in, so the poll reads once
    // more and gets 99.
    if (++company_reads < 2) return base::Fail(linkedin::ErrCompanyIDNotFound);
    c.ID = "99";
    return base::Ok();
  };
  f.assistant->readPeople = [&]() -> base::Result<std::vector<Person>> {
    return std::vector<Person>{person("Ana", "ana"), person("Bo", "bo", "Engineer")};
  };
  auto r = f.reads->LinkedInFindRecruiters({.Company = "  Acme  ", .Keywords = "", .Region = ""});
  ASSERT_TRUE(r) << r.error().Message();
  ASSERT_TRUE(r->Company.has_value());
  EXPECT_EQ(r->Company->ID, "99");
  EXPECT_EQ(r->Company->Name, "Acme") << "a page without a name takes the typed one";
  EXPECT_TRUE(r->Choices.empty());
  ASSERT_EQ(r->Recruiters.size(), 2u);
  EXPECT_EQ(r->Recruiters[0].Ranked.Person.Name, "Ana");
  auto calls = f.assistant->seen();
  // The slug comes from the chosen hit, while the id in the next check comes from the company
  // page. Empty keywords turned into the word "recruiter".
  EXPECT_NE(std::find(calls.begin(), calls.end(), "OpenCompany acme"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "OpenPeopleSearch 99 recruiter"), calls.end());
}

TEST(FindRecruiters, KnownCompanyOrSlugSkipsTheCompanySearch) {
  {
    readsFixture f;
    f.assistant->readPeople = [] { return base::Result<std::vector<Person>>(std::vector<Person>{}); };
    // A known id goes straight to the people search. The id is trimmed, and the double blank
    // inside the name is reduced to one.
    auto r = f.reads->LinkedInFindRecruiters({.Company = "Acme  Corp", .CompanyID = " 42 "});
    ASSERT_TRUE(r) << r.error().Message();
    ASSERT_TRUE(r->Company.has_value());
    EXPECT_EQ(r->Company->ID, "42");
    EXPECT_EQ(r->Company->Name, "Acme Corp");
    // The company page is never opened on this path, so there is no address to give.
    EXPECT_EQ(r->Company->URL, "");
    // The people list stays empty for the whole 200 ms of the poll, and the search still succeeds.
    EXPECT_TRUE(r->Recruiters.empty()) << "nobody after the poll is no failure";
    auto calls = f.assistant->seen();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], "OpenPeopleSearch 42 recruiter");
    // Without a trailing blank this covers both opening a company and searching for one.
    for (const auto& c : calls) EXPECT_EQ(c.rfind("OpenCompany", 0), std::string::npos);
  }
  {
    readsFixture f;
    f.assistant->readCompany = [](Company& c) -> base::Status {
      c = Company{"7", "Initech", "u"};
      return base::Ok();
    };
    f.assistant->readPeople = [] { return base::Result<std::vector<Person>>(std::vector<Person>{person("Ana", "ana")}); };
    // A slug skips the company search but still needs the page, because the id is read from it.
    auto r = f.reads->LinkedInFindRecruiters({.Company = "Initech", .Slug = " initech-llc "});
    ASSERT_TRUE(r) << r.error().Message();
    auto calls = f.assistant->seen();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], "OpenCompany initech-llc");
  }
  {
    // The open page is read once, without a poll.
    readsFixture f;
    // The same error made the poll read again in the test above. Here it must come back after the
    // first read, and the list of calls below shows that nothing followed it.
    f.assistant->readCompany = [](Company&) -> base::Status { return base::Fail(linkedin::ErrCompanyIDNotFound); };
    auto r = f.reads->LinkedInFindRecruiters({.UseOpenPage = true});
    ASSERT_FALSE(r);
    EXPECT_TRUE(base::Is(r.error(), linkedin::ErrCompanyIDNotFound));
    EXPECT_EQ(f.assistant->seen(), std::vector<std::string>{"ReadCompany"});
  }
}

TEST(FindRecruiters, LongKeywordsAreCutForTheSearchOnly) {
  readsFixture f;
  std::string keywords(250, 'k');
  f.assistant->readPeople = [] { return base::Result<std::vector<Person>>(std::vector<Person>{}); };
  // An id is enough to search with: no company name is asked for.
  auto r = f.reads->LinkedInFindRecruiters({.CompanyID = "5", .Keywords = keywords, .Region = "Porto"});
  ASSERT_TRUE(r) << r.error().Message();
  // 250 characters are cut to the first 200 before they reach the search address.
  EXPECT_EQ(f.assistant->seen()[0], "OpenPeopleSearch 5 " + std::string(200, 'k'));

  // The single step cuts and defaults the same way.
  ASSERT_TRUE(f.reads->LinkedInSearchRecruiters(" 5 ", std::string(210, 'x')));
  // Keywords made of whitespace count as none and get the default word.
  ASSERT_TRUE(f.reads->LinkedInSearchRecruiters("5", " \n "));
  auto calls = f.assistant->seen();
  EXPECT_EQ(calls[calls.size() - 2], "OpenPeopleSearch 5 " + std::string(200, 'x'));
  EXPECT_EQ(calls.back(), "OpenPeopleSearch 5 recruiter");
}

TEST(FindRecruiters, TheOldestDraftStatusStands) {
  readsFixture f;
  // Two days before the clock; Ana's second draft is one hour old. The earlier one must win
  // although the other was added last.
  const base::Time older = f.clock.Add(-48 * base::Hour);
  f.draft("https://www.linkedin.com/in/ana/", "accepted", older);
  f.draft("https://www.linkedin.com/in/ana/", "drafted", f.clock.Add(-1 * base::Hour));
  // The draft's address has capitals and the found person's does not, yet both must name the same
  // profile.
  f.draft("https://www.linkedin.com/in/BoSilva/", "sent", older);
  f.assistant->readPeople = [] {
    return base::Result<std::vector<Person>>(
        std::vector<Person>{person("Ana", "ana"), person("Bo", "bosilva"), person("Cy", "cy")});
  };
  auto found = f.reads->LinkedInReadRecruiters("");
  ASSERT_TRUE(found) << found.error().Message();
  // Keyed by name, because the ranked order is not what this test is about.
  std::map<std::string, std::string> status;
  for (const auto& r : *found) status[r.Ranked.Person.Name] = r.Status;
  EXPECT_EQ(status["Ana"], "accepted");
  EXPECT_EQ(status["Bo"], "sent") << "profile names compare without letter case";
  EXPECT_EQ(status["Cy"], "");
  // The person's own keys sit at the top level beside the score and status.
  auto json = base::json::Marshal(found->front());
  ASSERT_TRUE(json);
  // The ranked person is embedded, so its first key opens the object instead of sitting inside a
  // nested one.
  EXPECT_EQ(json->rfind(R"({"name":)", 0), 0u) << *json;
  EXPECT_NE(json->find(R"("profileUrl":"https://www.linkedin.com/in/)"), std::string::npos) << *json;
  EXPECT_NE(json->find(R"("score":)"), std::string::npos) << *json;
  EXPECT_NE(json->find(R"("status":")"), std::string::npos) << *json;
}

TEST(FindRecruiters, HoldStopsSearchesButNotReads) {
  readsFixture f;
  // Acknowledged, so reads are allowed again, but the hold still has five hours to run on the
  // fixture's clock.
  f.pause("restricted", true, f.clock.Add(5 * base::Hour));
  auto find = f.reads->LinkedInFindRecruiters({.Company = "Acme"});
  ASSERT_FALSE(find);
  // Only the beginning is compared; the rest of the message holds the time at which the hold ends.
  EXPECT_EQ(find.error().Message().rfind("recruiter searches are paused for 24 hours after LinkedIn's warning, until ", 0),
            0u)
      << find.error().Message();
  EXPECT_FALSE(f.reads->LinkedInOpenCompanySearch("Acme"));
  EXPECT_FALSE(f.reads->LinkedInSearchRecruiters("1", ""));
  // The three refused searches never reached the window.
  EXPECT_TRUE(f.assistant->seen().empty());

  f.assistant->readCompany = [](Company& c) -> base::Status {
    c.ID = "1";
    return base::Ok();
  };
  f.assistant->readPeople = [] { return base::Result<std::vector<Person>>(std::vector<Person>{}); };
  // The single reads look at the unacknowledged pause alone, so the running hold does not stop
  // them.
  EXPECT_TRUE(f.reads->LinkedInReadCompany());
  EXPECT_TRUE(f.reads->LinkedInReadRecruiters("Lisbon"));
}

TEST(FindRecruiters, FailedPeopleReadIsLoggedWithItsDiagnostics) {
  readsFixture f;
  linkedin::PeopleDiag diag;
  diag.Stage = "cards";
  f.assistant->readPeople = [&]() -> base::Result<std::vector<Person>> {
    // The diagnostics travel inside the error, from which the logging has to take them out again.
    return base::Fail(linkedin::newReadError(linkedin::ErrPeopleUnreadable, diag));
  };
  auto r = f.reads->LinkedInReadRecruiters("");
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), linkedin::ErrPeopleUnreadable));
  ASSERT_EQ(f.logged.size(), 1u);
  // The log line joins the error's text with the diagnostics in brackets, while the caller gets
  // the error itself. One line for one failed read.
  EXPECT_EQ(f.logged[0], "read LinkedIn people: " + r.error().Message() + " [" + diag.String() + "]");
}

// ---------------------------------------------------------------- a posting as a job


TEST(AddLinkedInJob, AddressAndDescriptionFollowTheApplyWay) {
  struct Case {
    std::string name;
    JobPosting p;
    // What the pipeline must be given: the job's address, the recognised job board (empty for
    // none) and the whole description.
    std::string url, ats, descStart;
  };
  const std::string gh = "https://boards.greenhouse.io/acme/jobs/123";
  // An external apply address becomes the job's address unless the posting is Easy Apply. Easy
  // Apply, or no address at all, falls back to the LinkedIn page built from the posting's number,
  // so 104 becomes the view page of 104.
  for (const Case& c : {
           Case{"easy apply keeps the LinkedIn page", posting("101", true, gh),
                "https://www.linkedin.com/jobs/view/101/", "",
                "Found on LinkedIn (Easy Apply: apply there yourself).\n\nBuild things."},
           Case{"a known board", posting("102", false, gh), gh, "greenhouse", "Build things."},
           Case{"an unknown host", posting("103", false, "https://careers.example.com/j/1"),
                "https://careers.example.com/j/1", "", "Build things."},
           Case{"no apply address", posting("104", false, ""), "https://www.linkedin.com/jobs/view/104/", "",
                "Build things."},
       }) {
    SCOPED_TRACE(c.name);
    readsFixture f;
    f.assistant->readJob = [&](JobPosting& out) -> base::Status {
      out = c.p;
      return base::Ok();
    };
    auto r = f.reads->AddLinkedInJob();
    ASSERT_TRUE(r) << r.error().Message();
    ASSERT_EQ(f.intake.added.size(), 1u);
    EXPECT_EQ(f.intake.added[0].URL, c.url);
    EXPECT_EQ(f.intake.added[0].Description, c.descStart);
    EXPECT_EQ(r->ATS, c.ats);
    // The result still carries the apply address that was read, even for the Easy Apply case whose
    // job keeps the LinkedIn page.
    EXPECT_EQ(r->ApplyURL, c.p.ApplyURL);
    EXPECT_EQ(r->EasyApply, c.p.EasyApply);
    // The posting's number is noted together with the new job's id, so the pipeline can connect
    // the two.
    EXPECT_EQ(f.intake.noted, (std::vector<std::pair<std::string, std::string>>{{c.p.JobID, "manual:added:1"}}));
    // The upgrade is tried first, marked as by hand. Nothing waits here, so it completes no job
    // and the posting is added.
    EXPECT_EQ(f.intake.byHand, std::vector<bool>{true});
  }
}

TEST(AddLinkedInJob, LongTextsAreCut) {
  readsFixture f;
  // The cut at 200 leaves 199 letters and a blank at the end, and that blank is trimmed, which
  // gives the 199 letters expected below.
  std::string title = std::string(199, 'T') + " " + std::string(50, 'x');  // 250
  // Exactly at the limit nothing is cut, and a text that is not cut is not trimmed either, so the
  // final blank stays.
  std::string exact = std::string(199, 'C') + " ";                        // 200, kept untrimmed
  f.assistant->readJob = [&](JobPosting& out) -> base::Status {
    out = posting("105", false, "");
    out.Title = title;
    out.Company = exact;
    return base::Ok();
  };
  ASSERT_TRUE(f.reads->AddLinkedInJob());
  EXPECT_EQ(f.intake.added[0].Title, std::string(199, 'T'));
  EXPECT_EQ(f.intake.added[0].Company, exact);
}

TEST(AddLinkedInJob, PosterIsSavedOnlyWithAGoodAddress) {
  struct Case {
    std::string url;
    bool saved;
  };
  // An address passes with https, the host linkedin.com with or without www, and a plain profile
  // path. Plain http, another host, a port, a user part or a blank in the path each drop the
  // poster.
  for (const Case& c : {Case{"https://www.linkedin.com/in/ana/", true}, Case{"https://linkedin.com/in/ana", true},
                        Case{"http://www.linkedin.com/in/ana/", false}, Case{"https://evil.example/in/ana/", false},
                        Case{"https://www.linkedin.com:8443/in/ana/", false},
                        Case{"https://x@www.linkedin.com/in/ana/", false},
                        Case{"https://www.linkedin.com/in/a na/", false}}) {
    SCOPED_TRACE(c.url);
    readsFixture f;
    f.assistant->readJob = [](JobPosting& out) -> base::Status {
      out = posting("106", false, "");
      return base::Ok();
    };
    f.assistant->readPoster = [&]() -> base::Result<linkedin::JobPoster> {
      // Runs of blanks and line breaks must come out as single blanks, with none at the ends.
      return linkedin::JobPoster{"  Ana \n Silva ", "Talent\n\nPartner  at  Acme", c.url};
    };
    auto r = f.reads->AddLinkedInJob();
    // A refused address loses the poster only; the job is still added.
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_EQ(r->Poster.has_value(), c.saved);
    auto stored = store::GetJobPoster(*f.st, "manual:added:1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->has_value(), c.saved);
    if (c.saved) {
      EXPECT_EQ(r->Poster->Name, "Ana Silva");
      EXPECT_EQ(r->Poster->Headline, "Talent Partner at Acme");
      // The returned poster and the stored one must be equal, so the user interface shows what a
      // later look into the store will give.
      EXPECT_EQ(**stored, *r->Poster);
    }
  }
}

TEST(AddLinkedInJob, WaitingJobIsCompletedNotAdded) {
  readsFixture f;
  f.intake.waiting = {{"linkedin:jobs:4001", "4001"}};
  // The waiting job is also placed in the real store, where its poster is saved under the same id.
  store::testing::MustUpsert(*f.st, {store::testing::Posting("linkedin:jobs:4001", "Engineer")});
  f.assistant->readJob = [](JobPosting& out) -> base::Status {
    out = posting("4001", true, "");
    return base::Ok();
  };
  f.assistant->readPoster = []() -> base::Result<linkedin::JobPoster> {
    return linkedin::JobPoster{"Ana", "Recruiter", "https://www.linkedin.com/in/ana/"};
  };
  auto r = f.reads->AddLinkedInJob();
  ASSERT_TRUE(r) << r.error().Message();
  // The posting's number matches a waiting job, so that job is completed under its old id and no
  // second one appears.
  EXPECT_TRUE(f.intake.added.empty());
  EXPECT_EQ(r->Result.Job.ID, "linkedin:jobs:4001");
  EXPECT_TRUE(r->EasyApply);
  ASSERT_TRUE(r->Poster.has_value());
  auto stored = store::GetJobPoster(*f.st, "linkedin:jobs:4001");
  ASSERT_TRUE(stored && stored->has_value());

  // A failing read writes nothing.
  f.assistant->readJob = [](JobPosting&) -> base::Status { return base::Fail(linkedin::ErrDifferentPage); };
  auto again = f.reads->AddLinkedInJob();
  ASSERT_FALSE(again);
  // Still the one upgrade of the first call: the failed read ended the work before the pipeline
  // was asked.
  EXPECT_EQ(f.intake.upgrades.size(), 1u);
}

// ---------------------------------------------------------------- the import and the walk


TEST(ImportLinkedInJobs, CardsGoToThePipelineAndEmptyPagesAreRefused) {
  readsFixture f;
  f.assistant->readJobSearch = []() -> base::Result<linkedin::JobSearch> {
    // No cards, but five entries that have not loaded. That means scrolling will help, whereas the
    // empty page below with zero unloaded entries means the page was not understood.
    return linkedin::JobSearch{"https://www.linkedin.com/jobs/search/", {}, 5};
  };
  auto r = f.reads->ImportLinkedInJobs();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "LinkedIn hasn't shown these results yet: scroll the list a little, then import again");
  f.assistant->readJobSearch = []() -> base::Result<linkedin::JobSearch> { return linkedin::JobSearch{"", {}, 0}; };
  r = f.reads->ImportLinkedInJobs();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "couldn't find any job on this page; LinkedIn may have changed it");
  // Neither empty page reached the pipeline.
  EXPECT_TRUE(f.intake.imports.empty());

  f.assistant->readJobSearch = []() -> base::Result<linkedin::JobSearch> {
    return linkedin::JobSearch{"", {card("11"), card("12")}, 3};
  };
  r = f.reads->ImportLinkedInJobs();
  ASSERT_TRUE(r) << r.error().Message();
  ASSERT_EQ(f.intake.imports.size(), 1u);
  ASSERT_EQ(f.intake.imports[0].size(), 2u);
  EXPECT_EQ(f.intake.imports[0][1].JobID, "12");
  auto json = base::json::Marshal(*r);
  ASSERT_TRUE(json);
  // The first five numbers come from the pipeline's intake, and `notLoaded` comes from the page.
  // The embedding puts them side by side in one object.
  EXPECT_EQ(*json, R"({"read":2,"added":2,"known":0,"filtered":0,"waiting":2,"notLoaded":3})");

  // A driver without the walk's operations.
  f.driver = std::make_shared<fakePages>();
  // The frame accepts this driver, as it has the ordinary page reads; the import then finds that
  // the job-search operations are lacking.
  r = f.reads->ImportLinkedInJobs();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "importing a LinkedIn search isn't available");
}

TEST(OpenNextJob, WalksFailedJobsLastAndSpacesSteps) {
  readsFixture f;
  f.intake.waiting = {{"linkedin:jobs:100", "100"}, {"linkedin:jobs:200", "200"}};
  f.assistant->openJob = [](const std::string& id, JobPosting& out) -> base::Status {
    // An ordinary failure, not a block, so the walk marks the job as tried and goes on without it.
    if (id == "100") return base::Fail(base::Error::New("couldn't read the job's title and description"));
    out = posting(id, false, "");
    return base::Ok();
  };
  auto step = [&]() {
    // The clock moves before the call, because steps less than two seconds apart are refused.
    f.clock = f.clock.Add(2 * base::Second);
    return f.reads->LinkedInOpenNextJob();
  };
  auto first = step();
  ASSERT_FALSE(first);
  EXPECT_EQ(f.reads->triedJobs(), std::vector<std::string>{"linkedin:jobs:100"});

  auto second = step();
  ASSERT_TRUE(second) << second.error().Message();
  ASSERT_TRUE(second->Job.has_value());
  EXPECT_EQ(second->Job->Result.Job.ID, "linkedin:jobs:200");
  // Job 100 failed but still waits, so the count is 1 and not 0.
  EXPECT_EQ(second->Waiting, 1);
  // A step of the walk is not by hand, unlike adding the open posting.
  EXPECT_EQ(f.intake.byHand.back(), false);

  // Only the failed one is left: the walk starts over with it.
  f.assistant->openJob = [](const std::string& id, JobPosting& out) -> base::Status {
    out = posting(id, false, "");
    return base::Ok();
  };
  // The list of tried jobs holds 100, so the pipeline has nothing else to offer. The walk then
  // clears the list and asks again, which brings 100 back.
  auto third = step();
  ASSERT_TRUE(third) << third.error().Message();
  EXPECT_EQ(third->Job->Result.Job.ID, "linkedin:jobs:100");
  EXPECT_TRUE(f.reads->triedJobs().empty());
  EXPECT_EQ(third->Waiting, 0);

  // Nothing waits at all now. That is a success with a null job, not an error.
  auto none = step();
  ASSERT_TRUE(none);
  auto json = base::json::Marshal(*none);
  ASSERT_TRUE(json);
  EXPECT_EQ(*json, R"({"job":null,"filtered":false,"waiting":0})");
}

TEST(OpenNextJob, SecondStepWithinTwoSecondsIsRefused) {
  readsFixture f;
  // No job waits, yet the step passes and its time counts for the spacing.
  ASSERT_TRUE(f.reads->LinkedInOpenNextJob());
  f.clock = f.clock.Add(1 * base::Second);
  auto soon = f.reads->LinkedInOpenNextJob();
  ASSERT_FALSE(soon);
  EXPECT_TRUE(base::Is(soon.error(), errOnePosting()));
  EXPECT_EQ(soon.error().Message(), "one posting at a time: wait a moment");
  // Two seconds after the first step but only one after the refused one. The step passes, so a
  // refused step must not restart the wait.
  f.clock = f.clock.Add(1 * base::Second);
  EXPECT_TRUE(f.reads->LinkedInOpenNextJob()) << "2 s after the first passes";
}

TEST(OpenNextJob, WhatMarksAJobTried) {
  struct Case {
    std::string name;
    std::function<void(readsFixture&)> setUp;
    // Whether the failed job is set aside. A warning says nothing about the job, so it keeps its
    // turn; the other failures put it behind the rest.
    bool tried;
  };
  const std::vector<Case> cases{
      {"another posting shown",
       [](readsFixture& f) {
         f.assistant->openJob = [](const std::string&, JobPosting& out) -> base::Status {
           // The page answers with number 999 although 100 was asked for. Completing 100 with
           // these details would mix up two jobs.
           out = posting("999", false, "");
           return base::Ok();
         };
       },
       true},
      {"a warning pause", [](readsFixture& f) { f.pause("captcha", false); }, false},
      {"a captcha during the read",
       [](readsFixture& f) {
         f.assistant->openJob = [](const std::string&, JobPosting&) -> base::Status {
           // The block comes up during the work, unlike the stored pause above it, but has the
           // same outcome for the job.
           return base::Fail(blocked("captcha"));
         };
       },
       false},
      {"an import holds the lock",
       [](readsFixture& f) {
         // Locked past the end of this function; the loop below unlocks it.
         f.importLock.lock();
         f.importHeld = true;
       },
       true},
      {"a completion error",
       [](readsFixture& f) {
         f.assistant->openJob = [](const std::string& id, JobPosting& out) -> base::Status {
           out = posting(id, false, "");
           return base::Ok();
         };
         // The posting was read well and the pipeline failed afterwards, which still sets the job
         // aside.
         f.intake.upgradeErr = base::Error::New("database is locked");
       },
       true},
      {"a driver without the walk", [](readsFixture& f) { f.driver = std::make_shared<fakePages>(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    readsFixture f;
    f.intake.waiting = {{"linkedin:jobs:100", "100"}};
    c.setUp(f);
    auto r = f.reads->LinkedInOpenNextJob();
    EXPECT_FALSE(r);
    EXPECT_EQ(!f.reads->triedJobs().empty(), c.tried);
    if (c.name == "another posting shown") {
      EXPECT_EQ(r.error().Message(),
                "LinkedIn showed another posting instead of this one; Open next goes on to the next job");
    }
    // A mutex must not be destroyed while locked, and the fixture goes away at the end of this
    // pass.
    if (f.importHeld) f.importLock.unlock();
  }

  // A job the pipeline no longer holds: an empty result, and the job is tried.
  readsFixture f;
  f.intake.waiting = {{"linkedin:jobs:100", "100"}};
  f.intake.forgetOnUpgrade = true;
  f.assistant->openJob = [](const std::string& id, JobPosting& out) -> base::Status {
    out = posting(id, false, "");
    return base::Ok();
  };
  auto gone = f.reads->LinkedInOpenNextJob();
  ASSERT_TRUE(gone) << gone.error().Message();
  ASSERT_TRUE(gone->Job.has_value());
  // A job is present but has an empty id. That differs from a null job, which means that nothing
  // was waiting.
  EXPECT_EQ(gone->Job->Result.Job.ID, "");
  // The job is set aside even though the step succeeded, so the walk does not come straight back
  // to it.
  EXPECT_EQ(f.reads->triedJobs(), std::vector<std::string>{"linkedin:jobs:100"});
}

TEST(OpenNextJob, ImportStartsTheWalkAfresh) {
  readsFixture f;
  f.intake.waiting = {{"linkedin:jobs:100", "100"}, {"linkedin:jobs:200", "200"}};
  f.assistant->openJob = [](const std::string&, JobPosting&) -> base::Status {
    return base::Fail(base::Error::New("no title"));
  };
  // Job 100 fails and is set aside, which gives the import below something to clear.
  ASSERT_FALSE(f.reads->LinkedInOpenNextJob());
  ASSERT_EQ(f.reads->triedJobs().size(), 1u);
  f.assistant->readJobSearch = []() -> base::Result<linkedin::JobSearch> {
    return linkedin::JobSearch{"", {card("300")}, 0};
  };
  // The clock has not moved since the failed step, so the two-second spacing does not apply to an
  // import. Its success empties the list of tried jobs.
  ASSERT_TRUE(f.reads->ImportLinkedInJobs());
  EXPECT_TRUE(f.reads->triedJobs().empty());
}

TEST(LinkedInWindowPage, AsksOnlyADriverThatExists) {
  readsFixture f;
  f.assistant->page = "search";
  EXPECT_EQ(f.reads->LinkedInWindowPage(), "search");
  f.driver = std::make_shared<fakePages>();
  // This driver exists but cannot name its page, which gives an empty string, the same answer as
  // for no driver.
  EXPECT_EQ(f.reads->LinkedInWindowPage(), "");
  f.driver = nullptr;
  EXPECT_EQ(f.reads->LinkedInWindowPage(), "");
  // Neither the gate nor the import lock is asked.
  f.driver = f.assistant;
  // With the gate closed and the import lock held, a read through the frame would be refused twice
  // over; the page name must still come back.
  ASSERT_TRUE(f.gate.closeAndWait(base::Second));
  std::unique_lock held(f.importLock);
  EXPECT_EQ(f.reads->LinkedInWindowPage(), "search");
}

}  // namespace
}  // namespace kestrova::app
