// Outreach drafts and job follow-ups through the page's calls, over a
// started app on a temporary store whose backend is a loopback fake: what
// is checked before the gate, what is sent to the backend's drafting task,
// what is stored and cut, and when a follow-up message may be opened.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <memory>
#include <string>
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/backend_app_testing.h"
#include "app/linkedin/linkedin_limits.h"
#include "app/linkedin/linkedin_outreach.h"
#include "app/linkedin/linkedin_pause.h"
#include "auth/signin_store.h"
#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "platform/http/client.h"
#include "platform/keyring/keyring.h"
#include "platform/shell/bindings.h"
#include "platform/testserver/server.h"
#include "store/applications.h"
#include "store/job_test_support.h"
#include "store/profile_layers.h"
#include "store/runs_usage.h"

namespace kestrova::app {
namespace {

// Each test that needs an app builds its own outreachApp, which joins a store, a scripted backend
// reply and a fakeDriver. Calls go in as JSON through the bindings, as the page makes them, and
// the tests then look at the answer, the logged backend requests and the stored rows. Message
// steps run apart from the test's thread: stepIn waits for a phase, and fakeDriver::end supplies
// the outcome that lets the step finish. Other tests call the cleaning, admission and selection
// functions directly.
constexpr const char* kDraftPath = "/v1/tasks/draft_outreach";
// The id of the job that every started outreachApp puts in its store, so tests can link drafts to
// it without adding one.
const std::string kJob = "greenhouse:acme:1";

// The user's LinkedIn window: each step waits until the test ends it with an
// outcome (or the step is cancelled), and the tasks it was given are kept.
struct fakeDriver : assistDriver {
  // Guards tasks and outcome, which the running step and the test both touch. A test must hold it
  // while reading tasks.
  std::mutex mu;
  std::condition_variable cv;
  std::vector<linkedin::Task> tasks;
  std::optional<std::string> outcome;
  void Close() override {}
  void CloseWindow() override {}
  bool Open() override { return true; }
  base::Result<linkedin::Outcome> Do(const base::Context& ctx, const linkedin::Task& t,
                                     const linkedin::PhaseFunc& progress) override {
    {
      // This lock ends with its block, so progress is called without it and the second lock below
      // does not deadlock on the same mutex.
      std::lock_guard lock(mu);
      tasks.push_back(t);
    }
    // Reported after the task is stored, so a test that has seen the "waiting" phase can rely on
    // finding the task.
    progress("waiting", "");
    std::unique_lock lock(mu);
    while (!outcome) {
      if (ctx.Done()) return base::Fail(ctx.Err().error());
      // Cancelling the context does not signal cv, so the wait ends every 20 ms to look at ctx
      // again. An early wake-up is harmless, as the loop tests outcome anew.
      cv.wait_for(lock, std::chrono::milliseconds(20));
    }
    linkedin::Outcome o{.Kind = *outcome};
    // Used up by this step; left in place, it would end the next step at once.
    outcome.reset();
    return o;
  }
  // An outcome set while no step is waiting is kept and ends the next one immediately, so tests
  // wait for "waiting" before they call this.
  void end(std::string kind) {
    std::lock_guard lock(mu);
    outcome = std::move(kind);
    cv.notify_all();
  }
};

std::string repeat(std::string_view piece, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// Quotes the text and escapes it, so line breaks and quotes in test data still give valid JSON.
std::string jsonText(const std::string& text) { return *base::json::Marshal(text); }

// A started app whose backend is reached with a static token, with the
// fake LinkedIn driver.
struct outreachApp : testing::BackendApp {
  std::shared_ptr<fakeDriver> driver;

  // Makes the driver first, so that the app's options and the test's own pointer can share one
  // object.
  explicit outreachApp(bool start = true) : outreachApp(std::make_shared<fakeDriver>(), start) {}
  // The base is built before the driver member, so the lambda takes its copy of d before the
  // member moves from it.
  outreachApp(std::shared_ptr<fakeDriver> d, bool start)
      : BackendApp(
            "outreach-app",
            [d](AppOptions& o) {
              // Returns the same driver however often the app asks, so the test controls the one
              // in use.
              o.LinkedInDriver = [d]() -> base::Result<std::shared_ptr<assistDriver>> { return d; };
            },
            start),
        driver(std::move(d)) {
    // An app that was not started gets no job, so its tests can only look at refusals.
    if (start) store::testing::MustUpsert(*st, {store::testing::Posting(kJob, "Engineer")});
  }

  // Saves one profile layer, which is enough for DraftOutreach to get past its check for an empty
  // profile. A failed ASSERT here leaves this helper, not the calling test.
  void withProfile() {
    ASSERT_TRUE(store::SaveSource(*st, "user", store::testing::NamedProfile("Ana Souza")));
  }
  void answers(std::string note, std::string message = "") {
    std::string body = R"({"note":)" + jsonText(note);
    // The message key is added only when there is a message, so the plain form also covers a reply
    // that lacks the key.
    if (!message.empty()) body += R"(,"message":)" + jsonText(message);
    backend->Reply("POST", kDraftPath, testserver::Reply::JSON(200, body + "}"));
  }
  base::Result<std::string> call(std::string_view name, std::string_view args) {
    return b.Invoke(name, args);
  }
  std::string refusal(std::string_view name, std::string_view args) {
    base::Result<std::string> r = call(name, args);
    // The streamed text is evaluated only when the check fails, which is when r holds a value, so
    // reading *r there is valid.
    EXPECT_FALSE(r) << name << " answered " << *r;
    // An unexpected success gives an empty string, so the caller's comparison with the wanted text
    // fails as well.
    return r ? std::string() : r.error().Message();
  }
  template <class T>
  T decode(std::string_view name, std::string_view args) {
    base::Result<std::string> r = call(name, args);
    EXPECT_TRUE(r) << name << ": " << r.error().Message();
    // Value-initialised, so a failed call still returns a defined object after the failure has
    // been reported.
    T out{};
    if (r) {
      EXPECT_TRUE(base::json::Unmarshal(*r, out)) << *r;
    }
    return out;
  }
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    for (const testserver::Request& r : backend->Log()) {
      // Filtered by path, so other requests the app makes do not disturb the counts.
      if (r.path == kDraftPath) out.push_back(r.body);
    }
    return out;
  }
  int64_t usage() {
    // The zero time as the start takes in all recorded calls. A failed read gives -1, which no
    // expected count equals.
    base::Result<int64_t> n = store::CallsSince(*st, base::Time{});
    EXPECT_TRUE(n);
    return n ? *n : -1;
  }
  size_t drafts() {
    base::Result<std::vector<store::OutreachDraft>> ds = store::OutreachDrafts(*st);
    EXPECT_TRUE(ds);
    return ds ? ds->size() : 0;
  }
  // Writes to the store directly, past the app's checks, so a test can set up states the page
  // could not reach in one call, such as an accepted draft without an address.
  int64_t addDraft(std::string url, std::string status = "drafted", std::string job = "",
                   std::string message = "") {
    auto d = store::AddOutreachDraftFor(
        *st, {.Name = "Bia", .Headline = "Recruiter", .ProfileURL = std::move(url)}, "Hello",
        {.Job = {.JobID = job}, .Message = std::move(message)}, base::Now());
    EXPECT_TRUE(d);
    if (!d) return 0;
    // A new draft already has the status "drafted", so only a different one needs the extra step.
    if (status != "drafted") {
      EXPECT_TRUE(store::SetOutreachStatus(*st, d->ID, status, base::Now()));
    }
    return d->ID;
  }
};

std::string args(std::initializer_list<std::string> texts) {
  std::string out = "[";
  // The size tells whether an element has been written: it is 1 with just the opening bracket, so
  // no comma goes before the first text. Ids are numbers and do not go through here.
  for (const std::string& t : texts) out += (out.size() > 1 ? "," : "") + jsonText(t);
  return out + "]";
}

TEST(RecruiterDetails, AreSquashedCutAndRequired) {
  struct tc {
    std::string name, headline, company;
    std::string wantName, wantHeadline, wantCompany, wantErr;
  };
  // Each letter takes two bytes, so 201 of them are 402 bytes. The expected 200 letters show that
  // the cut counts code points and does not split one.
  const std::string long_name = repeat("é", 201);
  // An empty wantErr means the details must be accepted. The two refused rows hold only blanks in
  // the required field, while the company is left empty in several accepted rows.
  const std::vector<tc> cases = {
      {"  Bia \n  Lima ", " Tech\tRecruiter ", "  Acme   Corp ", "Bia Lima", "Tech Recruiter",
       "Acme Corp", ""},
      {long_name, "Recruiter", "", repeat("é", 200), "Recruiter", "", ""},
      // A cut that ends on a blank is trimmed again.
      {repeat("a", 199) + " b", "Recruiter", "", repeat("a", 199), "Recruiter", "", ""},
      {"Bia", repeat("h", 501), repeat("c", 201), "Bia", repeat("h", 500), repeat("c", 200), ""},
      {" \t\n", "Recruiter", "", "", "", "", "recruiter name is required"},
      {"Bia", "   ", "", "", "", "", "recruiter headline is required"},
  };
  for (const tc& c : cases) {
    base::Result<tasks::Recruiter> r = cleanRecruiter(c.name, c.headline, c.company, "");
    if (!c.wantErr.empty()) {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().Message(), c.wantErr);
      continue;
    }
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_EQ(r->Name, c.wantName);
    EXPECT_EQ(r->Headline, c.wantHeadline);
    EXPECT_EQ(r->Company, c.wantCompany);
  }
}

TEST(RecruiterDetails, ProfileAddressMustBeLinkedInOverHttps) {
  // The empty address is accepted because it is optional. The others show that the scheme and the
  // host are compared without regard to case.
  const std::vector<std::string> accepted = {
      "",
      "https://www.linkedin.com/in/bia-lima/",
      "https://linkedin.com/in/bia",
      "https://WWW.LinkedIn.COM/in/bia",
      "HTTPS://www.linkedin.com/in/bia",
  };
  for (const std::string& a : accepted) EXPECT_TRUE(checkLinkedInURL(a)) << a;
  // Each row breaks one rule: plain http, a port, a user part, another subdomain, the host as a
  // mere prefix or inside the path, a blank, a backslash, missing slashes, no scheme. All get the
  // same message.
  const std::vector<std::string> refused = {
      "http://www.linkedin.com/in/bia",
      "https://www.linkedin.com:443/in/bia",
      "https://bia@www.linkedin.com/in/bia",
      "https://br.linkedin.com/in/bia",
      "https://www.linkedin.com.evil.test/in/bia",
      "https://evil.test/www.linkedin.com/in/bia",
      "https://www.linkedin.com/in/bia lima",
      "https://www.linkedin.com\\@evil.test/in/bia",
      "https:www.linkedin.com/in/bia",
      "www.linkedin.com/in/bia",
  };
  for (const std::string& a : refused) {
    base::Status s = checkLinkedInURL(a);
    ASSERT_FALSE(s) << a;
    EXPECT_EQ(s.error().Message(),
              "the recruiter profile URL must be an https link on https://linkedin.com or "
              "https://www.linkedin.com")
        << a;
  }
  // The length counts bytes: 200 two-byte letters are past the limit.
  std::string wide = "https://www.linkedin.com/in/" + repeat("é", 240);
  ASSERT_LT(base::RuneCount(wide), 501u);
  base::Status s = checkLinkedInURL(wide);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(), "recruiter profile URL is longer than 500 characters");
  // The blanks around both addresses are trimmed before the check: the first is still refused for
  // its scheme, the second is stored without them.
  EXPECT_FALSE(cleanRecruiter("Bia", "Recruiter", "", " http://www.linkedin.com/in/bia "));
  EXPECT_EQ(cleanRecruiter("Bia", "Recruiter", "", " https://www.linkedin.com/in/bia ")->ProfileURL,
            "https://www.linkedin.com/in/bia");
}

TEST(DraftOutreach, ChecksTheDetailsBeforeTheGate) {
  // With the app not started, the gate refuses every call, so an answer about the name can only
  // come from the check in front of it.
  outreachApp o(/*start=*/false);
  EXPECT_EQ(o.refusal("DraftOutreach", args({" ", "Recruiter", "", ""})),
            "recruiter name is required");
  EXPECT_EQ(o.refusal("DraftOutreach", args({"Bia", "Recruiter", "", ""})), errStillStarting().Message());
  EXPECT_TRUE(o.sent().empty());
}

TEST(DraftOutreach, WithoutAProfileAsksNothingOfTheBackend) {
  outreachApp o;
  // A good reply is ready, so the refusal is due to the missing profile and not to the backend.
  o.answers("Hi");
  EXPECT_EQ(o.refusal("DraftOutreach", args({"Bia", "Recruiter", "", ""})), errNoProfile().Message());
  EXPECT_TRUE(o.sent().empty());
  EXPECT_EQ(o.drafts(), 0u);
}

TEST(DraftOutreach, SendsTheCleanedRecruiterAndStoresTheTrimmedNote) {
  outreachApp o;
  o.withProfile();
  // Over the invitation limit: kept whole, the user shortens it.
  const std::string note = repeat("n", 350);
  // The blanks show the trimming, and the message shows that a plain draft drops it: Message is
  // expected empty below.
  o.answers("  " + note + "\n", "a message a plain draft does not keep");
  OutreachDraft d = o.decode<OutreachDraft>(
      "DraftOutreach", args({" Bia  Lima ", "Tech  Recruiter", " Acme ", " https://www.linkedin.com/in/bia "}));
  EXPECT_GT(d.ID, 0);
  EXPECT_EQ(d.Note, note);
  EXPECT_EQ(d.Status, "drafted");
  // Compares all four fields at once, each after its own clean-up: inner runs of blanks are made
  // one, and the address loses its outer blanks.
  EXPECT_EQ(d.Recruiter, (tasks::Recruiter{"Bia Lima", "Tech Recruiter", "Acme",
                                           "https://www.linkedin.com/in/bia"}));
  EXPECT_EQ(d.Kind, "");
  EXPECT_EQ(d.Message, "");
  EXPECT_EQ(d.Job, store::OutreachJob{});
  EXPECT_FALSE(d.MessagedAt);

  std::vector<std::string> sent = o.sent();
  ASSERT_EQ(sent.size(), 1u);
  tasks::DraftOutreachRequest req;
  ASSERT_TRUE(base::json::Unmarshal(sent[0], req));
  EXPECT_EQ(req.Recruiter, d.Recruiter);
  EXPECT_EQ(req.Profile.Basics.Name, "Ana Souza");
  // Looks at the raw body, since a decoded request would not tell a missing key from an empty
  // value. A plain draft must send neither key.
  EXPECT_EQ(sent[0].find(R"("kind")"), std::string::npos);
  EXPECT_EQ(sent[0].find(R"("job")"), std::string::npos);
  EXPECT_EQ(o.usage(), 1);

  std::vector<OutreachDraft> listed = o.decode<std::vector<OutreachDraft>>("ListOutreachDrafts", "[]");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].ID, d.ID);
}

TEST(DraftOutreach, FailuresStoreNothing) {
  outreachApp o;
  o.withProfile();
  // Blank after trimming, so the call is answered, counted as usage and then refused.
  o.answers(" \n ");
  EXPECT_EQ(o.refusal("DraftOutreach", args({"Bia", "Recruiter", "", ""})),
            "draft outreach note: the backend returned an empty note");
  // Takes the place of the blank note for the second call, which now fails in the client and so
  // adds no usage.
  o.backend->Reply("POST", kDraftPath, testserver::Reply::JSON(500, R"({"error":"boom"})"));
  // Only the prefix is compared, because the rest is the client's own error text.
  EXPECT_TRUE(o.refusal("DraftOutreach", args({"Bia", "Recruiter", "", ""}))
                  .starts_with("draft outreach note: "));
  EXPECT_EQ(o.drafts(), 0u);
  // Only the answered call counts as usage.
  EXPECT_EQ(o.usage(), 1);
}

TEST(OutreachDrafts, NoteEditsStatusAndDeletion) {
  outreachApp o;
  // Compared as raw text, because the page must get an empty array and not null.
  EXPECT_EQ(*o.call("ListOutreachDrafts", "[]"), "[]");
  const int64_t id = o.addDraft("");
  const std::string id_text = std::to_string(id);
  // 300 letters of two bytes each: 600 bytes, yet exactly at the limit. One more letter is refused
  // below.
  const std::string at300 = repeat("ã", 300);
  EXPECT_TRUE(o.call("UpdateOutreachNote", "[" + id_text + "," + jsonText("  " + at300 + " ") + "]"));
  EXPECT_EQ(store::GetOutreachDraft(*o.st, id)->Note, at300);
  EXPECT_EQ(o.refusal("UpdateOutreachNote", "[" + id_text + "," + jsonText(at300 + "a") + "]"),
            "the note is 301 characters; LinkedIn allows at most 300");
  EXPECT_EQ(o.refusal("UpdateOutreachNote", "[" + id_text + "," + jsonText(" \n") + "]"), "the note is empty");
  EXPECT_EQ(o.refusal("UpdateOutreachNote", "[9999," + jsonText("Hi") + "]"), "outreach draft 9999 not found");

  EXPECT_TRUE(o.call("SetOutreachStatus", "[" + id_text + "," + jsonText("accepted") + "]"));
  EXPECT_EQ(store::GetOutreachDraft(*o.st, id)->Status, "accepted");
  // A status may also go back to "drafted", so a user can undo a wrong choice.
  EXPECT_TRUE(o.call("SetOutreachStatus", "[" + id_text + "," + jsonText("drafted") + "]"));
  EXPECT_EQ(o.refusal("SetOutreachStatus", "[9999," + jsonText("sent") + "]"), "outreach draft 9999 not found");
  EXPECT_EQ(o.refusal("SetOutreachStatus", "[" + id_text + "," + jsonText("won") + "]"),
            "unknown outreach status \"won\"");

  EXPECT_TRUE(o.call("DeleteOutreachDraft", "[" + id_text + "]"));
  // The second deletion finds nothing and still succeeds, so a repeated click gives no error.
  EXPECT_TRUE(o.call("DeleteOutreachDraft", "[" + id_text + "]"));
  EXPECT_EQ(o.drafts(), 0u);
}

TEST(OutreachDrafts, AStepNeedsTheRecruitersAddress) {
  outreachApp o;
  // Drafts may be stored without an address, so it is required only here, when a step is about to
  // open the profile.
  base::Result<store::OutreachDraft> d = draftForStep(*o.st, o.addDraft(""));
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().Message(), "add the recruiter's LinkedIn profile address first");
  EXPECT_EQ(draftForStep(*o.st, 4242).error().Message(), "outreach draft 4242 not found");
  EXPECT_TRUE(draftForStep(*o.st, o.addDraft("https://www.linkedin.com/in/bia")));
}

TEST(BackendTasks, AreRefusedInOrderAndSurviveAThrowingTask) {
  {
    // In its own block, so this app is gone before the started one is built.
    outreachApp o(/*start=*/false);
    base::Result<int> r = o.app->assist<int>([](const base::Context&) -> base::Result<int> { return 1; });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), errStillStarting().Message());
  }
  outreachApp o;
  base::Result<int> thrown = o.app->assist<int>(
      [](const base::Context&) -> base::Result<int> { throw std::runtime_error("boom"); });
  ASSERT_FALSE(thrown);
  // The caller gets the general internal error; the exception's own text, "boom", is not passed
  // on.
  EXPECT_EQ(thrown.error().Message(), internalError("binding").Message());
  // The gate was left: shutdown does not wait for a call that is gone.
  o.app->shutdown();
  base::Result<int> after = o.app->assist<int>([](const base::Context&) -> base::Result<int> { return 1; });
  ASSERT_FALSE(after);
  // Tested by identity and not by text, so a wrapped form of the error would also match.
  EXPECT_TRUE(base::Is(after.error(), errShuttingDown()));
}

// Stores an application directly, with the same time for applying and for the last update. As in
// withProfile, a failed ASSERT ends only this helper.
void applied(store::Store& st, const std::string& job, const base::Time& at) {
  store::Application a;
  a.JobID = job;
  a.Company = "Acme";
  a.Title = "Engineer";
  a.AppliedAt = at;
  a.UpdatedAt = at;
  a.Status = "applied";
  ASSERT_TRUE(store::SaveApplication(st, a));
}

TEST(JobFollowUp, AJobWithoutApplicationOrPoster) {
  outreachApp o;
  // The raw text fixes the form the page relies on: null for the missing time and poster, but an
  // empty array for the drafts.
  EXPECT_EQ(*o.call("GetJobFollowUp", args({kJob})),
            R"({"jobId":"greenhouse:acme:1","title":"Engineer","company":"Acme","applied":false,)"
            R"("appliedAt":null,"poster":null,"drafts":[]})");
  EXPECT_TRUE(o.refusal("GetJobFollowUp", args({"nope:1"})).find("not found") != std::string::npos);
  const base::Time at = base::Date(2026, 3, 2, 9, 0, 0, 0, base::Location::Local());
  applied(*o.st, kJob, at);
  ASSERT_TRUE(store::SaveJobPoster(*o.st, kJob, {.Name = "Bia", .Headline = "Recruiter",
                                                  .ProfileURL = "https://www.linkedin.com/in/bia",
                                                  .CapturedAt = at}));
  const int64_t id = o.addDraft("", "drafted", kJob);
  JobFollowUp v = o.decode<JobFollowUp>("GetJobFollowUp", args({kJob}));
  EXPECT_TRUE(v.Applied);
  ASSERT_TRUE(v.AppliedAt);
  // Compares the instant, since a time read back from JSON need not have the same inner form as
  // the one that was stored.
  EXPECT_EQ(v.AppliedAt->UnixNano(), at.UnixNano());
  ASSERT_TRUE(v.Poster);
  EXPECT_EQ(v.Poster->Name, "Bia");
  ASSERT_EQ(v.Drafts.size(), 1u);
  EXPECT_EQ(v.Drafts[0].ID, id);
}

TEST(DraftJobOutreach, SendsTheJobAndCutsWhatComesBack) {
  outreachApp o;
  o.withProfile();
  const std::string job = "greenhouse:acme:9";
  // The blanks in the title and the company must be gone both from the request and from the stored
  // draft.
  jobs::Job j = store::testing::Posting(job, "  Staff   Engineer ", " Acme ");
  store::testing::MustUpsert(*o.st, {j});
  // Covers each rule for reasons: an empty one is dropped, white space is squashed, and 401
  // characters are cut to 400. Eight short ones follow to go past the number that is sent.
  std::vector<std::string> reasons = {"", "  Go  and\nKubernetes ", repeat("r", 401)};
  for (int i = 0; i < 8; ++i) reasons.push_back("reason " + std::to_string(i));
  ASSERT_EQ(reasons.size(), 11u);
  ASSERT_TRUE(o.st->Exec("UPDATE jobs SET reasons = ? WHERE id = ?",
                         {*base::json::Marshal(reasons), job}));
  // Half past eleven at night, local time: in a zone west of UTC the UTC date is already 3 March,
  // so the expected 2 March shows that the local calendar is used.
  applied(*o.st, job, base::Date(2026, 3, 2, 23, 30, 0, 0, base::Location::Local()));
  // Both texts are over their limits and both are cut, to 300 and 2000. A plain draft would have
  // kept the 350-letter note whole.
  o.answers(repeat("n", 350), "  " + repeat("m", 2500));

  // The blank headline falls back to "Recruiter" and the empty company to the job's, so a job
  // draft needs only the recruiter's name.
  OutreachDraft d = o.decode<OutreachDraft>(
      "DraftJobOutreach", args({"Bia", "  ", "", "https://www.linkedin.com/in/bia", job}));
  EXPECT_EQ(d.Recruiter.Headline, "Recruiter");
  EXPECT_EQ(d.Recruiter.Company, "Acme");
  EXPECT_EQ(d.Note, repeat("n", 300));
  EXPECT_EQ(d.Message, repeat("m", 2000));
  EXPECT_EQ(d.Kind, "applied");
  EXPECT_EQ(d.Job, (store::OutreachJob{job, "Staff Engineer", "Acme"}));

  std::vector<std::string> sent = o.sent();
  ASSERT_EQ(sent.size(), 1u);
  tasks::DraftOutreachRequest req;
  ASSERT_TRUE(base::json::Unmarshal(sent[0], req));
  EXPECT_EQ(req.Kind, "applied");
  ASSERT_TRUE(req.Job);
  EXPECT_EQ(req.Job->Title, "Staff Engineer");
  EXPECT_TRUE(req.Job->Applied);
  EXPECT_EQ(req.Job->AppliedOn, "2026-03-02");
  // Of the 11 reasons the empty one goes, and the first eight of the remaining ten are sent: these
  // two and reasons 0 to 5.
  std::vector<std::string> want = {"Go and Kubernetes", repeat("r", 400)};
  for (int i = 0; i < 6; ++i) want.push_back("reason " + std::to_string(i));
  EXPECT_EQ(req.Job->FitReasons, want);
}

TEST(DraftJobOutreach, RefusesJobsItCannotDescribe) {
  outreachApp o;
  o.withProfile();
  o.answers("Hi");
  store::testing::MustUpsert(*o.st, {store::testing::Posting("greenhouse:acme:2", "Engineer", " ")});
  // The company given for the recruiter does not stand in for the job's blank one.
  EXPECT_EQ(o.refusal("DraftJobOutreach", args({"Bia", "Recruiter", "Acme", "", "greenhouse:acme:2"})),
            "the job needs a title and a company first");
  EXPECT_EQ(o.refusal("DraftJobOutreach", args({"Bia", "Recruiter", "", "", "gone:1"})),
            "that job is gone");
  EXPECT_EQ(o.refusal("DraftJobOutreach", args({"", "Recruiter", "", "", kJob})),
            "recruiter name is required");
  // Covers all three refusals: none of them reached the backend, although a reply was ready.
  EXPECT_TRUE(o.sent().empty());
}

TEST(FollowUpMessages, EditsUpToTheLimit) {
  outreachApp o;
  const int64_t id = o.addDraft("");
  const std::string id_text = std::to_string(id);
  // 2000 two-byte letters are 4000 bytes, so this passes only if code points are counted.
  EXPECT_TRUE(o.call("UpdateOutreachMessage", "[" + id_text + "," + jsonText(repeat("ç", 2000)) + "]"));
  EXPECT_EQ(store::GetOutreachDraft(*o.st, id)->Message, repeat("ç", 2000));
  EXPECT_EQ(o.refusal("UpdateOutreachMessage", "[" + id_text + "," + jsonText(repeat("ç", 2001)) + "]"),
            "the message is 2001 characters; keep it under 2000");
  EXPECT_EQ(o.refusal("UpdateOutreachMessage", "[" + id_text + "," + jsonText("\t ") + "]"),
            "the message is empty");
  EXPECT_EQ(o.refusal("UpdateOutreachMessage", "[777," + jsonText("Hi") + "]"), "outreach draft 777 not found");
}

TEST(FollowUpMessages, WaitForTheGapAndThePause) {
  outreachApp o;
  const base::Time now = base::Now();
  // With no opening on record there is nothing to wait for.
  EXPECT_TRUE(messageAdmit(*o.st, now));
  const int64_t id = o.addDraft("https://www.linkedin.com/in/bia");
  // The gap is 45 seconds and 10 have passed, so 35 remain. At 36 seconds from now 46 have passed
  // and the next one is admitted.
  ASSERT_TRUE(store::AddOutreachEvent(*o.st, id, "opened", "assist", now.Add(-10 * base::Second)));
  EXPECT_EQ(messageAdmit(*o.st, now).error().Message(),
            "wait 35 more seconds before opening the next recruiter");
  EXPECT_TRUE(messageAdmit(*o.st, now.Add(36 * base::Second)));
  // An opening stamped in the future (the clock moved back) never makes
  // the wait longer than the gap.
  ASSERT_TRUE(store::AddOutreachEvent(*o.st, id, "opened", "assist", now.Add(5 * base::Minute)));
  EXPECT_EQ(messageAdmit(*o.st, now).error().Message(),
            "wait 45 more seconds before opening the next recruiter");
}

TEST(FollowUpMessages, APauseHoldsThemUntilAcknowledgedAndPastItsHold) {
  outreachApp o;
  const base::Time now = base::Now();
  // Until lies seven days ahead and HoldUntil one day, so the checks below can tell which of them
  // holds messages back after the acknowledgement.
  AssistBlock b{.Kind = "limit",
                .Message = "LinkedIn showed a limit",
                .At = now,
                .Until = now.Add(7 * 24 * base::Hour),
                .HoldUntil = now.Add(24 * base::Hour),
                .ResumeAt = now.Add(24 * base::Hour)};
  ASSERT_TRUE(o.st->SetJSON(kAssistBlockKey, b));
  EXPECT_EQ(messageAdmit(*o.st, now).error().Message(),
            "messages to recruiters are paused: LinkedIn showed a limit");
  b.Acknowledged = true;
  ASSERT_TRUE(o.st->SetJSON(kAssistBlockKey, b));
  EXPECT_FALSE(messageAdmit(*o.st, now));  // acknowledged, but the hold runs
  // Admitted at 25 hours though Until is still days away: once acknowledged, only the hold counts.
  EXPECT_TRUE(messageAdmit(*o.st, now.Add(25 * base::Hour)));
}

// Waits until the current step is in the phase, or fails after 10 s.
LinkedInAssist stepIn(App& app, std::string_view phase) {
  LinkedInAssist a;
  // 500 rounds of 20 ms make the 10 seconds. The step runs apart from this thread, so its phase
  // has to be polled.
  for (int i = 0; i < 500; ++i) {
    base::Result<LinkedInAssist> r = app.GetLinkedInAssist();
    if (r && r->Step && r->Step->Phase == phase) return *r;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "no step reached " << phase;
  return a;
}

TEST(FollowUpMessages, OpenOnlyOnceAcceptedAndAreSentOnce) {
  outreachApp o;
  const std::string url = "https://www.linkedin.com/in/bia";
  // The invitation is out but not accepted, so the message is refused although its text and
  // address are there.
  const int64_t sent = o.addDraft(url, "sent", kJob, "Thanks for connecting");
  EXPECT_EQ(o.refusal("OpenOutreachMessage", "[" + std::to_string(sent) + "]"),
            "send the message once Bia has accepted your invitation");
  // Accepted, but with an empty message. Refused calls log no opening, so the wait between
  // recruiters does not get in the way of the next ones.
  const int64_t bare = o.addDraft(url, "accepted", kJob, "");
  EXPECT_EQ(o.refusal("OpenOutreachMessage", "[" + std::to_string(bare) + "]"),
            "there is no message drafted for Bia");
  EXPECT_EQ(o.refusal("OpenOutreachMessage", "[" + std::to_string(o.addDraft("", "accepted", kJob, "Hi")) + "]"),
            "add the recruiter's LinkedIn profile address first");

  // "interviewing" implies that the invitation was accepted, so messaging is allowed from this
  // status too.
  const int64_t id = o.addDraft(url, "interviewing", kJob, "Thanks for connecting");
  const std::string id_args = "[" + std::to_string(id) + "]";
  LinkedInAssist started = o.decode<LinkedInAssist>("OpenOutreachMessage", id_args);
  ASSERT_TRUE(started.Step);
  EXPECT_EQ(started.Step->Key, "message");
  EXPECT_EQ(started.Step->DraftID, id);
  EXPECT_TRUE(started.Step->Active);
  // Needed before the tasks are read: the call above returns once the step has started, which may
  // be before the driver has its task.
  stepIn(*o.app, "waiting");
  {
    // Held in a block of its own, because end below takes the same mutex and would deadlock.
    std::lock_guard lock(o.driver->mu);
    ASSERT_EQ(o.driver->tasks.size(), 1u);
    EXPECT_EQ(o.driver->tasks[0].Kind, "message");
    EXPECT_EQ(o.driver->tasks[0].Text, "Thanks for connecting");
    EXPECT_EQ(o.driver->tasks[0].ProfileURL, url);
  }
  // The driver's "submitted" becomes the phase "sent" once the sending has been recorded in the
  // store.
  o.driver->end("submitted");
  LinkedInAssist ended = stepIn(*o.app, "sent");
  EXPECT_FALSE(ended.Step->Active);
  EXPECT_EQ(ended.Step->Message, "You sent your message on LinkedIn.");
  base::Result<store::OutreachDraft> d = store::GetOutreachDraft(*o.st, id);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->MessagedAt);
  // Sending the message sets MessagedAt and leaves the status as the user had it.
  EXPECT_EQ(d->Status, "interviewing");
  base::Result<std::vector<store::OutreachDraft>> all = store::OutreachDrafts(*o.st);
  ASSERT_TRUE(all);
  const std::vector<int64_t> due = pendingMessages(*all);
  EXPECT_EQ(std::count(due.begin(), due.end(), id), 0);
  // The second call is refused because MessagedAt is set, so the same message is not sent twice.
  EXPECT_EQ(o.refusal("OpenOutreachMessage", id_args), "you already sent Bia this message");

  // The opening was logged: another message within 45 s waits.
  const int64_t other = o.addDraft(url, "accepted", kJob, "Hello again");
  // Only the start is compared, since the seconds left depend on how long the test has run.
  EXPECT_TRUE(o.refusal("OpenOutreachMessage", "[" + std::to_string(other) + "]")
                  .starts_with("wait "));
}

TEST(FollowUpMessages, AMessageNotSentLeavesTheDraftUnsent) {
  outreachApp o;
  const int64_t id = o.addDraft("https://www.linkedin.com/in/bia", "accepted", kJob, "Hi");
  ASSERT_TRUE(o.call("OpenOutreachMessage", "[" + std::to_string(id) + "]"));
  stepIn(*o.app, "waiting");
  // The window was closed without sending, so the step ends in its own phase and MessagedAt stays
  // empty; the draft can be opened again later.
  o.driver->end("dismissed");
  stepIn(*o.app, "dismissed");
  EXPECT_FALSE(store::GetOutreachDraft(*o.st, id)->MessagedAt);
}

TEST(FollowUpMessages, DueOnlyOnceAcceptedLinkedAndUnsent) {
  auto draft = [](int64_t id, std::string status, std::string job, std::string message,
                  bool messaged) {
    store::OutreachDraft d;
    d.ID = id;
    d.Status = std::move(status);
    d.Job.JobID = std::move(job);
    d.Message = std::move(message);
    if (messaged) d.MessagedAt = base::Now();
    return d;
  };
  // Left out are 2 (not accepted), 3 (no job), 4 (a blank message), 5 (already sent) and 8
  // (closed). Those that remain keep the order of the list.
  std::vector<store::OutreachDraft> ds = {
      draft(1, "accepted", "j", "Hi", false),  draft(2, "sent", "j", "Hi", false),
      draft(3, "replied", "", "Hi", false),    draft(4, "interviewing", "j", " \n", false),
      draft(5, "accepted", "j", "Hi", true),   draft(6, "interviewing", "j", "Hi", false),
      draft(7, "replied", "j", "Hi", false),   draft(8, "closed", "j", "Hi", false),
  };
  EXPECT_EQ(pendingMessages(ds), (std::vector<int64_t>{1, 6, 7}));
}

TEST(FollowUpMessages, TheSentEndIsRecordedOrSaysWhy) {
  // The language applies to the whole process, so it is set back right after both ends are built;
  // other tests compare English texts. That the checks still see Portuguese shows the text is
  // fixed when the end is made.
  i18n::Set("pt-BR");
  stepEnd ok = messageSentEnd(base::Ok());
  stepEnd failed = messageSentEnd(base::Fail(base::Error::New("disk full")));
  i18n::Set("en");
  EXPECT_EQ(ok.Phase, "sent");
  EXPECT_EQ(ok.Message, "Você enviou sua mensagem no LinkedIn.");
  // The message did go out, so the text says so first and then gives the reason it was not
  // recorded; otherwise the user might send it again.
  EXPECT_EQ(failed.Phase, "error");
  EXPECT_EQ(failed.Message, "Enviado no LinkedIn, mas não foi possível registrar aqui: disk full");
}

}  // namespace
}  // namespace kestrova::app
