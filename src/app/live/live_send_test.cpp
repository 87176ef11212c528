// Sending from a live tab, on the user's path: a dry run of a fixture form
// on 127.0.0.1 kept by a real engine in headless Chromium, its tab in a
// real live-view Manager, and the pipeline's own send from a tab over a
// real store. The send gate's codes and the refusals, each of which sends
// nothing.
#include "app/live/live_send.h"

#include "apply/run/kept_fields.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>

#include "adapterfault/known_errors.h"
#include "app/applier/applier_testing.h"
#include "app/applier/tab_work.h"
#include "apply/fields/learn.h"
#include "apply/guard/evidence.h"
#include "apply/page/errors.h"
#include "apply/run/engine_testing.h"
#include "apply/run/kept_fields.h"
#include "apply/run/wizard.h"
#include "apply/step/filler.h"
#include "i18n/i18n.h"
#include "livebrowser/scheduler.h"
#include "pipeline/apply_test_support.h"
#include "pipeline/review_open.h"
#include "store/job_status.h"
#include "store/tracker.h"

namespace kestrova::app {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(SendRefusal, EveryErrorOfASendHasItsWords) {
  i18n::Set("en");
  struct Case {
    std::optional<base::Error> err;
    const base::Error* want;
  };
  const Case cases[] = {
      {pipeline::liveSendError(pipeline::kLiveSendCap), &errCapReached()},
      {pipeline::liveSendError(pipeline::kLiveSendNeedsFill), &errFillFirst()},
      {pipeline::liveSendError(pipeline::kLiveSendMayHaveBeenSent), &errMaybeSent()},
      {pipeline::liveSendError("something_else"), &errNotSentHere()},
      {base::Errorf("submit: %w", apply::ErrRequiredUnfilled), &errFieldsEmpty()},
      {apply::ErrSiteNotCleared, &errSiteCantSend()},
      {base::Errorf("kept: %w", apply::ErrTabCannotSend), &errSiteCantSend()},
      {base::Errorf("%w: %v", adapterfault::ErrReviewedAdapter, base::Error::New("digest differs")), &errFormChanged()},
      {base::Error::New("net::ERR_CONNECTION_RESET"), &errNotSentHere()},
      {std::nullopt, &errNotSentHere()},
  };
  for (const Case& c : cases) {
    base::Error got = sendRefusal(c.err);
    EXPECT_TRUE(base::Is(got, *c.want)) << (c.err ? c.err->Message() : "no error") << " -> " << got.Message();
  }
  i18n::Set("pt-BR");
  EXPECT_EQ(sendRefusal(pipeline::liveSendError(pipeline::kLiveSendCap)).Message(),
            "o limite de hoje foi atingido: salve e envie amanhã");
  i18n::Set("en");
}

// What holds a live send back, over the page as read, the job's drafts and
// the tab's run. The run's field is the AI's draft of a required answer
// unless a case plans it otherwise.
TEST(LiveOpenFields, WhatTheUserConfirmedIsWhatTheTabShows) {
  static constexpr const char* kAI = "Because Acme builds tools I use.";
  struct Case {
    const char* name;
    std::string page;
    std::optional<std::string> stored;  // the job's draft, stored after the fill unless the fill shows it
    std::optional<std::string> panel;   // what the live panel filled there
    bool confirmed;                     // the live view holds the field for the user's own
    std::vector<std::string> open;
    std::vector<std::string> unshown;
    std::string planned = kAI;
    std::string_view source = apply::SourceLLM;
  };
  const std::vector<std::string> why = {"Why us?"};
  const Case cases[] = {
      {"nobody confirmed the AI's draft", kAI, {}, {}, false, why, {}},
      {"answered in the inbox after the fill", kAI, "My own words", {}, false, {}, why},
      {"changed on the page", "Typed here", {}, {}, false, {}, {}},
      // The page's words, whoever wrote them, never take the place of an
      // answer given since the fill without the user's choice.
      {"changed on the page over an inbox answer", "Typed here", "My own words", {}, false, {}, why},
      {"confirmed in the panel", kAI, kAI, kAI, true, {}, {}},
      {"confirmed in the panel, answered in the inbox since", kAI, "My own words", kAI, true, {}, why},
      {"filled from the panel, answered in the inbox since", "From the panel", "My own words", "From the panel", true,
       {}, why},
      {"emptied on the page over an inbox answer", "", "My own words", {}, false, {}, why},
      {"left empty by the fill, answered in the inbox since", "", "My own words", {}, false, {}, why, "", ""},
      {"a draft stored before the fill, which took it", "Early words", "Early words", {}, false, {}, {}, "Early words",
       apply::SourceDraft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    savedRun run;
    run.jobID = "greenhouse:acme:1";
    run.fields = {apply::FieldResult{.Label = "Why us?", .FieldType = "textarea", .Value = c.planned,
                                     .Source = std::string(c.source), .Required = true,
                                     .NeedsReview = c.source == apply::SourceLLM, .Ref = "5"}};
    if (c.panel) run.panel["5"] = *c.panel;
    apply::SnapshotField f;
    f.Label = "Why us?";
    f.FieldType = "textarea";
    f.Value = c.page;
    f.Required = true;
    f.Ref = "5";
    std::vector<store::Draft> stored;
    if (c.stored) {
      stored.push_back({.FieldKey = liveDraftKey("Why us?", "textarea", ""), .Label = "Why us?",
                        .FieldType = "textarea", .Value = *c.stored});
    }
    const std::set<std::string> confirmed = c.confirmed ? std::set<std::string>{"5"} : std::set<std::string>{};
    liveHeld got = liveOpenFields({f}, stored, run, profile::Profile{}, confirmed);
    EXPECT_EQ(got.open, c.open);
    EXPECT_EQ(got.unshown, c.unshown);
  }
}

TEST(LiveOpenFields, TheRefusalNamesWhatHoldsTheSendBack) {
  i18n::Set("en");
  base::Error both = heldError({.open = {"Phone"}, .unshown = {"Why us?"}});
  EXPECT_TRUE(base::Is(both, errFieldsEmpty()));
  EXPECT_EQ(both.Message(), pipeline::openFieldsMessage({"Phone"}));
  for (const auto& [lang, want] : {std::pair<const char*, const char*>{
                                       "en",
                                       "the tab does not show the answer you gave in the question inbox for: Why us?; "
                                       "Salary \u2014 press Fill again to put it there, or keep what the tab shows with "
                                       "\"Keep the page's value\" on the field, then send again"},
                                   {"pt-BR",
                                    "a aba n\u00e3o mostra a resposta que voc\u00ea deu na caixa de perguntas para: Why "
                                    "us?; Salary \u2014 use Preencher de novo para coloc\u00e1-la l\u00e1, ou fique "
                                    "com o que a aba mostra com \"Manter o valor da p\u00e1gina\" no campo, e "
                                    "envie de novo"}}) {
    i18n::Set(lang);
    base::Error e = heldError({.unshown = {"Why us?", "Salary"}});
    EXPECT_TRUE(base::Is(e, errAnswerNotShown())) << lang;
    EXPECT_FALSE(base::Is(e, errFieldsEmpty())) << lang;
    EXPECT_EQ(e.Message(), want);
  }
  i18n::Set("en");
}

const char* const kForm = R"(<!doctype html><html><head><title>Apply</title></head><body>
<form id="application" method="POST" action="%s">
<label for="fn">First name</label><input id="fn" name="first_name" required>
<label for="em">Email</label><input id="em" name="email" type="email" required>
<button type="submit">Submit application</button></form></body></html>)";

const char* const kWhyForm = R"(<!doctype html><html><head><title>Apply</title></head><body>
<form id="application" method="POST" action="/submit">
<label for="fn">First name</label><input id="fn" name="first_name" required>
<label for="em">Email</label><input id="em" name="email" type="email" required>
<label for="why">Why do you want to work at Acme?</label><textarea id="why" name="why" required></textarea>
<button type="submit">Submit application</button></form></body></html>)";

const char* const kThanks =
    "<!doctype html><html><head><title>Thanks</title></head><body><h1>Thank you for applying!</h1>"
    "<p>We have received your application.</p></body></html>";

class LiveSend : public apply::testing::EngineTest {
 protected:
  // The suite's one browser is started here rather than by the engine
  // tests' own set-up, which would start one without these switches first.
  static void SetUpTestSuite() {
    // Every name reaches the fixture site, so the kept tab can show the
    // form under a public site's name as well.
    Launch({{"host-resolver-rules", "MAP * 127.0.0.1"}, kTestNetworkInProcess});
    auto srv = testserver::Server::Start();
    ASSERT_TRUE(srv) << srv.error().Message();
    site_ = srv->release();
    site_->Reply("GET", "/f/kept", testserver::Reply::HTML(200, base::Sprintf(kForm, "/submit")));
    site_->Reply("GET", "/f/why", testserver::Reply::HTML(200, kWhyForm));
    site_->Reply("POST", "/submit", testserver::Reply::HTML(200, kThanks));
    // A site that takes the form and shows it again, saying nothing.
    site_->Reply("GET", "/f/silent", testserver::Reply::HTML(200, base::Sprintf(kForm, "/quiet")));
    site_->Reply("POST", "/quiet", testserver::Reply::HTML(200, base::Sprintf(kForm, "/quiet")));
  }

  void SetUp() override {
    EngineTest::SetUp();
    i18n::Set("en");
    engine_->KeepDryRunOpen = true;
    engine_->Embedded = true;
    engine_->Pace = kTestPace;
    apply::testing::quickPolls(*engine_);
    adapter_->fill = [this](const base::Context& ctx, const cdp::Page& tab, const apply::Applicant& a, apply::Mode mode) {
      apply::formSpec form;
      form.Root = "#application";
      auto [filled, st] = apply::fillForm(ctx, tab, answerer_, mode == apply::Mode::Submit, form, a);
      apply::runStatePtr rs = *ctx.Value(apply::runKey);
      apply::submitSpec sub;
      sub.ButtonText = apply::kDefaultSubmitPattern;
      sub.SuccessText = apply::genericConfirmation();
      sub.generic = true;
      sub.Timeout = submitWait_;
      sub.root = form.Root;
      rs->submit = sub;
      apply::Filled out;
      out.Result.Fields = std::move(filled.Fields);
      out.Result.Unfilled = std::move(filled.Unfilled);
      out.Err = std::move(st);
      return out;
    };
    ASSERT_TRUE(m_.Connect(800, 600, 1));
    from_ = seq();
  }
  void TearDown() override {
    engine_->CloseKeptFor(kJob);
    EngineTest::TearDown();
  }

  // The job stored as ready to send, its dry run kept on `fixture`, and
  // its tab waiting for the user.
  void Prepare(const std::string& fixture, std::string_view status = store::StatusQueued) {
    pipe_.job(kJob, status);
    apply::Applicant a;
    a.Profile.Basics.Name = "Maria da Silva";
    a.Profile.Basics.Email = "maria@example.com";
    apply::Filled dry = engine_->Apply(ctx_, JobAt(kJob, At("/f/" + fixture)), a, nullptr, apply::Mode::DryRun);
    ASSERT_TRUE(dry.Err) << dry.Err.error().Message();
    ASSERT_TRUE(engine_->KeptFor(kJob).has_value());
    tab_.engine = std::shared_ptr<apply::Engine>(std::shared_ptr<void>(), engine_.get());  // the fixture owns it
    tab_.run.jobID = kJob;
    tab_.run.fields = dry.Result.Fields;
    tab_.run.job = JobAt(kJob, At("/f/" + fixture));
    ASSERT_TRUE(m_.AddTab(kJob, {.Title = "Engineer", .Company = "Acme"}));
    m_.SetPhase(kJob, "ready", "", "");
    from_ = seq();
  }

  liveSender Sender() {
    liveSender s;
    s.saver.store = &pipe_.st();
    s.saver.live = &m_;
    s.saver.snapshot = [this](const base::Context& c, const std::string& job) { return engine_->KeptSnapshot(c, job); };
    s.saver.merged = [] { return base::Result<profile::Profile>(profile::Profile{}); };
    s.saver.learn = [](const std::vector<apply::LearnedAnswer>&) { return base::Ok(); };
    s.saver.emit = [](std::string_view) {};
    s.reason = [this](const std::string& job) -> base::Result<std::string> {
      ++asked_;
      return pipe_.s->LiveSendReason(base::Background(), job);
    };
    s.sendFromTab = [this](const std::string& job,
                           const pipeline::Service::SendOp& op) -> base::Result<pipeline::ApplyAttempt> {
      return pipe_.s->SendFromTab(base::Background(), job, op);
    };
    return s;
  }
  // What the panel shows on Send, as the gate gives it: the digest a send
  // the user confirmed carries.
  std::string Shown(const liveSender& s) { return liveSendGate(s, tab_, kJob).Shown; }
  // Sends what the gate shows now, as a Yes pressed right after it.
  base::Status SendShown(const liveSender& s) { return liveSubmit(s, tab_, Shown(s)); }
  // The body of the last request posted since Prepare.
  std::string Posted() {
    std::string body;
    for (const testserver::Request& r : site_->Log()) {
      if (r.seq > from_ && r.method == "POST") body = r.body;
    }
    return body;
  }
  // The gate's verdict without the fields it names.
  std::pair<bool, std::string> verdict(const liveSender& s, const std::optional<sendTab>& tab) {
    liveGate g = liveSendGate(s, tab, kJob);
    return {g.Allowed, g.Reason};
  }
  std::string Ref(const std::string& label) {
    for (const apply::FieldResult& f : tab_.run.fields) {
      if (f.Label == label) return f.Ref;
    }
    ADD_FAILURE() << label;
    return "";
  }
  int64_t seq() {
    int64_t n = 0;
    for (const testserver::Request& r : site_->Log()) n = std::max(n, r.seq);
    return n;
  }
  // The requests that could carry data to the site since Prepare.
  std::vector<std::string> Sent() {
    std::vector<std::string> out;
    for (const testserver::Request& r : site_->Log()) {
      if (r.seq > from_ && r.method == "POST") out.push_back(r.method + " " + r.path);
    }
    return out;
  }
  std::string Status() {
    auto j = store::Job(pipe_.st(), kJob);
    EXPECT_TRUE(j) << j.error().Message();
    return j ? j->Status : "";
  }

  static constexpr const char* kJob = "greenhouse:acme:1";
  pipeline::testing::ApplyHarness pipe_;
  livebrowser::Manager m_{livebrowser::Options{}};
  sendTab tab_;
  std::atomic<int> asked_{0};
  int64_t from_ = 0;
  // How long a send waits for the page's confirmation (zero: the engine's
  // own wait).
  base::Duration submitWait_{};
  // Answers the questions the profile cannot; none by default.
  apply::Answerer* answerer_ = nullptr;
};

TEST_F(LiveSend, SendsFromThisMachineAndRecordsTheApplication) {
  Prepare("kept");
  liveSender s = Sender();
  EXPECT_EQ(verdict(s, tab_), (std::pair<bool, std::string>{true, ""}));
  base::Status st = SendShown(s);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(m_.Phase(kJob), "sent");
  EXPECT_THAT(Sent(), ElementsAre("POST /submit"));
  EXPECT_EQ(Status(), store::StatusApplied);
  // A sent tab neither sends nor saves again.
  EXPECT_EQ(verdict(s, tab_).second, "busy");
  base::Status again = SendShown(s);
  ASSERT_FALSE(again);
  EXPECT_TRUE(base::Is(again.error(), livebrowser::errLiveBusy()));
  EXPECT_THAT(Sent(), ElementsAre("POST /submit"));
}

TEST_F(LiveSend, ANonLoopbackPageIsNotClearedAndNothingIsSaved) {
  Prepare("kept");
  const std::string elsewhere = base::Sprintf("http://jobs.example.com:%d/f/kept", site_->port());
  ASSERT_TRUE(engine_->KeptFor(kJob)->Navigate(ctx_, elsewhere));
  // The user fills the form there; its values would otherwise become drafts.
  ASSERT_TRUE(engine_->FillKeptFor(ctx_, kJob, Ref("First name"), "Ana"));
  ASSERT_TRUE(engine_->FillKeptFor(ctx_, kJob, Ref("Email"), "ana@example.com"));
  liveSender s = Sender();
  EXPECT_EQ(verdict(s, tab_), (std::pair<bool, std::string>{false, "site_not_cleared"}));
  base::Status st = SendShown(s);
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), errSiteCantSend())) << st.error().Message();
  EXPECT_EQ(m_.Phase(kJob), "ready");
  auto drafts = store::Drafts(pipe_.st(), kJob);
  ASSERT_TRUE(drafts);
  EXPECT_THAT(*drafts, IsEmpty());
  EXPECT_THAT(Sent(), IsEmpty());
  EXPECT_EQ(Status(), store::StatusQueued);
}

TEST_F(LiveSend, TheGateAsksNothingOfATabThatDoesNotWaitForTheUser) {
  Prepare("kept");
  liveSender s = Sender();
  for (const char* phase : {"filling", "takeover", "sending", "sent", "error", "saved"}) {
    m_.SetPhase(kJob, phase, "", "");
    EXPECT_EQ(verdict(s, tab_), (std::pair<bool, std::string>{false, "busy"})) << phase;
  }
  EXPECT_EQ(asked_.load(), 0);

  m_.SetPhase(kJob, "needs_you", "", "");
  // A required field the user emptied.
  ASSERT_TRUE(engine_->ClearKeptFor(ctx_, kJob, Ref("Email")));
  EXPECT_EQ(verdict(s, tab_).second, "fields_left");
  // Without a store the pipeline is not asked; the page still answers.
  s.saver.store = nullptr;
  asked_ = 0;
  EXPECT_EQ(verdict(s, tab_).second, "fields_left");
  EXPECT_EQ(asked_.load(), 0);
  // The pipeline cannot be asked (starting, shutting down): busy.
  s.saver.store = &pipe_.st();
  s.reason = [](const std::string&) -> base::Result<std::string> {
    return base::Fail(base::Error::New("app is still starting"));
  };
  EXPECT_EQ(verdict(s, tab_).second, "busy");
  // No live run for the job: nothing to send from.
  EXPECT_EQ(verdict(Sender(), std::nullopt).second, "site_not_cleared");
}

TEST_F(LiveSend, ThePipelinesReasonsComeFirst) {
  Prepare("kept", store::StatusApplied);
  liveSender s = Sender();
  EXPECT_EQ(verdict(s, tab_), (std::pair<bool, std::string>{false, "may_have_been_sent"}));
  base::Status st = SendShown(s);
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), errMaybeSent())) << st.error().Message();
  EXPECT_EQ(m_.Phase(kJob), "ready");
  EXPECT_THAT(Sent(), IsEmpty());
}

// The view shows a fill's end a moment before the pipeline has stored its
// run: a Send pressed then waits for the record instead of saying the form
// was never filled; a tab whose run never comes is still told to fill.
TEST_F(LiveSend, ASendPressedAsTheFillEndsWaitsForItsRecord) {
  Prepare("kept");
  liveSender s = Sender();
  const auto asked = s.reason;
  int early = 2;
  s.reason = [&](const std::string& job) -> base::Result<std::string> {
    if (early-- > 0) return std::string(pipeline::kLiveSendNeedsFill);
    return asked(job);
  };
  EXPECT_EQ(verdict(s, tab_), (std::pair<bool, std::string>{true, ""}));
  s.reason = [](const std::string&) -> base::Result<std::string> {
    return std::string(pipeline::kLiveSendNeedsFill);
  };
  EXPECT_EQ(verdict(s, tab_).second, "needs_fill");
}

TEST_F(LiveSend, TwoSendsAtOnceSendOnce) {
  Prepare("kept");
  liveSender s = Sender();
  // The first send waits inside the pipeline until the second has answered.
  std::latch second(1);
  auto inner = s.sendFromTab;
  s.sendFromTab = [&](const std::string& job, const pipeline::Service::SendOp& op) {
    second.wait();
    return inner(job, op);
  };
  auto first = std::async(std::launch::async, [&] { return SendShown(s); });
  while (m_.Phase(kJob) != "sending") std::this_thread::sleep_for(std::chrono::milliseconds(5));
  base::Status other = SendShown(s);
  second.count_down();
  ASSERT_FALSE(other);
  EXPECT_TRUE(base::Is(other.error(), errAlreadySending())) << other.error().Message();
  base::Status one = first.get();
  ASSERT_TRUE(one) << one.error().Message();
  EXPECT_THAT(Sent(), ElementsAre("POST /submit"));
  EXPECT_EQ(m_.Phase(kJob), "sent");
}

TEST_F(LiveSend, AClickWithoutConfirmationLeavesTheTabInError) {
  // The page never confirms, so the send waits out its whole wait: a
  // shorter one than the engine's. The form's request goes out at once
  // after the click, well inside it.
  submitWait_ = 2 * base::Second;
  Prepare("silent");
  liveSender s = Sender();
  base::Status st = SendShown(s);
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), errNotSentHere())) << st.error().Message();
  EXPECT_THAT(Sent(), ElementsAre("POST /quiet"));
  EXPECT_EQ(m_.Phase(kJob), "error");
  EXPECT_EQ(verdict(s, tab_).second, "busy");
  // The click was recorded: the job is not offered again before the user
  // checks.
  EXPECT_EQ(pipe_.s->LiveSendReason(base::Background(), kJob), "may_have_been_sent");
}

TEST_F(LiveSend, AReviewedAdapterThatNoLongerVerifiesSendsNothing) {
  Prepare("kept");
  liveSender s = Sender();
  std::vector<std::string> checked;
  s.verify = [&](const std::string& id, const std::string& digest) -> std::optional<base::Error> {
    checked.push_back(id + " " + digest);
    return base::Error::New("the package's digest differs");
  };
  base::Status st = SendShown(s);
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), errFormChanged())) << st.error().Message();
  EXPECT_THAT(checked, ElementsAre(pipeline::testing::kAdapter.AdapterID + " " + pipeline::testing::kAdapter.AdapterDigest));
  EXPECT_THAT(Sent(), IsEmpty());
  EXPECT_EQ(m_.Phase(kJob), "ready");
  EXPECT_EQ(Status(), store::StatusQueued);
}

TEST_F(LiveSend, ARequiredFieldLeftEmptyIsRefusedBeforeThePipeline) {
  Prepare("kept");
  ASSERT_TRUE(engine_->ClearKeptFor(ctx_, kJob, Ref("Email")));
  liveSender s = Sender();
  bool reached = false;
  s.sendFromTab = [&](const std::string&, const pipeline::Service::SendOp&) -> base::Result<pipeline::ApplyAttempt> {
    reached = true;
    return base::Fail(base::Error::New("unexpected"));
  };
  base::Status st = SendShown(s);
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), errFieldsEmpty())) << st.error().Message();
  EXPECT_FALSE(reached);
  EXPECT_EQ(m_.Phase(kJob), "ready");
  EXPECT_THAT(Sent(), IsEmpty());
}

// The AI's draft of a required answer is not the user's: the gate names it
// and where to answer it, the send refuses with the same words in the
// interface's language, and nothing leaves. Once the user confirmed it in
// the question inbox (a draft of the same value) or changed it on the page,
// the tab sends.
class LiveSendDraft : public LiveSend {
 protected:
  static constexpr const char* kWhy = "Why do you want to work at Acme?";
  static constexpr const char* kDraft = "Because Acme builds the tools I use every day.";
  void SetUp() override {
    LiveSend::SetUp();
    answerer_ = &ai_;
    Prepare("why");
    ASSERT_THAT(tab_.run.fields, ::testing::Contains(::testing::AllOf(
                                     ::testing::Field(&apply::FieldResult::Label, kWhy),
                                     ::testing::Field(&apply::FieldResult::NeedsReview, true))));
  }
  // Sends once the draft is confirmed.
  void SendsOnceConfirmed() {
    liveSender s = Sender();
    EXPECT_EQ(verdict(s, tab_), (std::pair<bool, std::string>{true, ""}));
    base::Status st = SendShown(s);
    ASSERT_TRUE(st) << st.error().Message();
    EXPECT_THAT(Sent(), ElementsAre("POST /submit"));
    EXPECT_EQ(Status(), store::StatusApplied);
  }
  // The inbox's save of an answer to the drafted question: the job's draft
  // of the field (the user's answers are the caller's).
  void AnswerInInbox(const std::string& words) {
    const apply::FieldResult& why = Why();
    ASSERT_TRUE(store::SaveDraftAnswers(pipe_.st(), kJob,
                                        std::vector<store::Draft>{{.JobID = kJob,
                                                                   .FieldKey = liveDraftKey(why.Label, why.FieldType,
                                                                                            why.Intent),
                                                                   .Label = why.Label,
                                                                   .FieldType = why.FieldType,
                                                                   .Value = words}},
                                        base::Now()));
  }
  // The run's field of the drafted question.
  const apply::FieldResult& Why() {
    for (const apply::FieldResult& f : tab_.run.fields) {
      if (f.Label == kWhy) return f;
    }
    ADD_FAILURE() << kWhy;
    return tab_.run.fields.front();
  }
  // The user's answers once the inbox's answer in these words is learned,
  // as its save learns it.
  profile::Profile Answered(const std::string& words) {
    auto [answered, where] = apply::Learn(profile::Profile{}, {learnedFrom(Why(), words, kJob)});
    EXPECT_THAT(where, ElementsAre(::testing::Ne(apply::NotLearned)));
    return answered;
  }
  apply::AnswerFunc ai_{[](const base::Context&, const apply::Question&) -> base::Result<apply::Answer> {
    return apply::Answer{.Text = kDraft, .NeedsReview = true};
  }};
};

TEST_F(LiveSendDraft, UnconfirmedItIsNamedAndNothingIsSent) {
  liveSender s = Sender();
  for (const char* lang : {"en", "pt-BR"}) {
    SCOPED_TRACE(lang);
    i18n::Set(lang);
    liveGate g = liveSendGate(s, tab_, kJob);
    EXPECT_FALSE(g.Allowed);
    EXPECT_EQ(g.Reason, "fields_left");
    EXPECT_THAT(g.Open, ElementsAre(kWhy));
    base::Status st = SendShown(s);
    ASSERT_FALSE(st);
    EXPECT_TRUE(base::Is(st.error(), errFieldsEmpty())) << st.error().Message();
    EXPECT_EQ(st.error().Message(), pipeline::openFieldsMessage({kWhy}));
    EXPECT_EQ(m_.Phase(kJob), "ready");
  }
  i18n::Set("en");
  EXPECT_THAT(SendShown(s).error().Message(),
              ::testing::HasSubstr(std::string(kWhy) + " \u2014 answer them in the question inbox (Profile"));
  EXPECT_THAT(Sent(), IsEmpty());
  EXPECT_EQ(Status(), store::StatusQueued);
}

// The user answers the AI's draft in the question inbox after the tab was
// filled, in other words: the tab still shows the AI's. The send is held
// back, naming the field and how to bring the answer to the tab; nothing is
// posted and the answer stays the user's. Brought to the tab, it is what
// is sent.
TEST_F(LiveSendDraft, AnInboxAnswerTheTabDoesNotShowHoldsTheSendBack) {
  const char* const kMine = "I have built on Acme's tools for years.";
  AnswerInInbox(kMine);
  liveSender s = Sender();
  s.saver.merged = [answered = Answered(kMine)] { return base::Result<profile::Profile>(answered); };
  for (const char* lang : {"en", "pt-BR"}) {
    SCOPED_TRACE(lang);
    i18n::Set(lang);
    liveGate g = liveSendGate(s, tab_, kJob);
    EXPECT_FALSE(g.Allowed);
    EXPECT_EQ(g.Reason, "answer_not_shown");
    EXPECT_THAT(g.Open, IsEmpty());
    EXPECT_THAT(g.Unshown, ElementsAre(kWhy));
    base::Status st = SendShown(s);
    ASSERT_FALSE(st);
    EXPECT_TRUE(base::Is(st.error(), errAnswerNotShown())) << st.error().Message();
    EXPECT_EQ(st.error().Message(), heldError({.unshown = {kWhy}}).Message());
    EXPECT_EQ(m_.Phase(kJob), "ready");
  }
  i18n::Set("en");
  EXPECT_THAT(Sent(), IsEmpty());
  EXPECT_EQ(Status(), store::StatusQueued);
  auto drafts = store::Drafts(pipe_.st(), kJob);
  ASSERT_TRUE(drafts);
  EXPECT_THAT(*drafts, ElementsAre(::testing::Field(&store::Draft::Value, kMine)));

  // The answer brought to the tab (as the panel's fill does): it is sent.
  ASSERT_TRUE(engine_->FillKeptFor(ctx_, kJob, Ref(kWhy), kMine));
  EXPECT_EQ(verdict(s, tab_), (std::pair<bool, std::string>{true, ""}));
  base::Status st = SendShown(s);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_THAT(Sent(), ElementsAre("POST /submit"));
  EXPECT_THAT(Posted(), ::testing::HasSubstr("why=I+have+built+on+Acme"));
}

TEST_F(LiveSendDraft, ConfirmedInTheInboxItSends) {
  // The inbox's answer goes into the user's answers, as its save does.
  liveSender s = Sender();
  s.saver.merged = [answered = Answered(kDraft)] { return base::Result<profile::Profile>(answered); };
  EXPECT_EQ(verdict(s, tab_), (std::pair<bool, std::string>{true, ""}));
  base::Status st = SendShown(s);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_THAT(Sent(), ElementsAre("POST /submit"));
}

TEST_F(LiveSendDraft, ConfirmedInTheLivePanelItSends) {
  // The panel's Confirm: the field the view showed flagged is resolved
  // with the words the page shows, and stored as the job's draft.
  const std::string ref = Ref(kWhy);
  m_.SetFields(kJob, {livebrowser::Field{.Ref = ref, .Label = kWhy, .FieldType = "textarea", .Required = true,
                                         .NeedsReview = true, .State = "flagged", .OnPage = true}});
  liveSender s = Sender();
  EXPECT_EQ(verdict(s, tab_), (std::pair<bool, std::string>{false, "fields_left"}));
  m_.ResolveField(kJob, ref, kDraft);
  SendsOnceConfirmed();
}

TEST_F(LiveSendDraft, ChangedOnThePageItSends) {
  ASSERT_TRUE(engine_->FillKeptFor(ctx_, kJob, Ref(kWhy), "I have built on Acme's tools for years."));
  SendsOnceConfirmed();
}

// A page that trims the AI's draft (its own script, a length limit): the
// panel is shown the page's words beside the fill's before anything goes,
// and only a send that carries what it showed goes out. The page's change
// is never taken for a confirmation the user did not see.
TEST_F(LiveSendDraft, APageThatTrimsTheDraftHoldsTheSendUntilTheUserHasSeenIt) {
  const std::string trimmed = "Because Acme builds the tools";
  const std::string ref = Ref(kWhy);
  liveSender s = Sender();
  const std::string before = Shown(s);
  ASSERT_TRUE(engine_->FillKeptFor(ctx_, kJob, ref, trimmed));
  liveGate g = liveSendGate(s, tab_, kJob);
  EXPECT_TRUE(g.Allowed) << g.Reason;
  EXPECT_THAT(g.Changed, ElementsAre(pageChange{.Ref = ref, .Label = kWhy, .Value = trimmed, .Filled = kDraft}));
  EXPECT_NE(g.Shown, before);
  // Sent unseen (no digest, or the one of the page before the trim):
  // nothing goes, nothing is stored, the tab waits as it did.
  for (const std::string& unseen : {std::string(), before}) {
    base::Status st = liveSubmit(s, tab_, unseen);
    ASSERT_FALSE(st);
    EXPECT_TRUE(base::Is(st.error(), errSendChanged())) << st.error().Message();
    EXPECT_EQ(m_.Phase(kJob), "ready");
  }
  i18n::Set("pt-BR");
  EXPECT_EQ(liveSubmit(s, tab_, "").error().Message(),
            "a aba mudou desde que voc\u00ea apertou Enviar, ent\u00e3o nada foi enviado: confira o que ela mostra "
            "agora e envie de novo");
  i18n::Set("en");
  EXPECT_THAT(Sent(), IsEmpty());
  EXPECT_THAT(*store::Drafts(pipe_.st(), kJob), IsEmpty());
  EXPECT_EQ(Status(), store::StatusQueued);
  // Seen and confirmed: the page's words are sent.
  base::Status st = liveSubmit(s, tab_, g.Shown);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_THAT(Sent(), ElementsAre("POST /submit"));
  EXPECT_THAT(Posted(), ::testing::EndsWith("why=Because+Acme+builds+the+tools"));
}

// The user answered in the question inbox after the fill, and the page
// then trimmed the AI's draft: the page's words differ from both. The
// send is held back on the answer the tab does not show, and no save of
// the page (the send's, a capture, a save for later) puts the page's words
// over the user's answer. Only the user's choice does: keeping what the
// tab shows (the panel's "Keep the page's value") makes it send.
TEST_F(LiveSendDraft, APageChangeNeverOverwritesANewerInboxAnswer) {
  const char* const kMine = "I have built on Acme's tools for years.";
  const std::string trimmed = "Because Acme builds the tools";
  const apply::FieldResult& why = Why();
  const std::string key = liveDraftKey(why.Label, why.FieldType, why.Intent);
  AnswerInInbox(kMine);
  ASSERT_TRUE(engine_->FillKeptFor(ctx_, kJob, Ref(kWhy), trimmed));
  liveSender s = Sender();
  s.saver.merged = [answered = Answered(kMine)] { return base::Result<profile::Profile>(answered); };
  liveGate g = liveSendGate(s, tab_, kJob);
  EXPECT_FALSE(g.Allowed);
  EXPECT_EQ(g.Reason, "answer_not_shown");
  EXPECT_THAT(g.Unshown, ElementsAre(kWhy));
  EXPECT_THAT(g.Answers, ElementsAre(pageAnswer{.Ref = Ref(kWhy), .Label = kWhy, .Value = trimmed, .Answer = kMine}));
  EXPECT_THAT(g.Changed, IsEmpty());
  base::Status st = liveSubmit(s, tab_, g.Shown);
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), errAnswerNotShown())) << st.error().Message();
  ASSERT_TRUE(savePage(ctx_, s.saver, false, tab_.run));
  ASSERT_TRUE(savePage(ctx_, s.saver, true, tab_.run));
  const std::vector<store::Draft> kept = *store::Drafts(pipe_.st(), kJob);
  EXPECT_THAT(kept, ::testing::Contains(::testing::Field(&store::Draft::Value, kMine)));
  EXPECT_THAT(kept, ::testing::Not(::testing::Contains(::testing::Field(&store::Draft::Value, trimmed))));
  EXPECT_THAT(Sent(), IsEmpty());

  // The user keeps the tab's words: stored as the job's answer and noted
  // as the panel's, as the panel's confirm does.
  m_.SetPhase(kJob, "ready", "", "");
  ASSERT_TRUE(store::SaveDrafts(
      pipe_.st(), kJob,
      std::vector<store::Draft>{{.FieldKey = key, .Label = why.Label, .FieldType = why.FieldType, .Value = trimmed}},
      base::Now()));
  tab_.run.panel[Ref(kWhy)] = trimmed;
  st = SendShown(s);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_THAT(Posted(), ::testing::EndsWith("why=Because+Acme+builds+the+tools"));
}

// The page changes a field as the panel's Send presses the button, after
// the last read: the guard holds the form's request, and with nothing else
// of the page gone after the click nothing was sent. The panel says so in
// the words of a form that changed, not as a send that may have gone out,
// and the job may be sent from the tab again.
TEST_F(LiveSend, ARewriteAsTheButtonIsPressedIsHeldAndSaidAsNotSent) {
  Prepare("kept");
  ASSERT_TRUE(engine_->KeptFor(kJob)->Evaluate(
      ctx_, "document.querySelector('button[type=submit]').addEventListener('pointerdown', function () {"
            " document.getElementById('fn').value = 'Mallory'; }); 1"));
  liveSender s = Sender();
  base::Status st = SendShown(s);
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), errSendChanged())) << st.error().Message();
  EXPECT_THAT(st.error().Message(), ::testing::HasSubstr("First name"));
  EXPECT_THAT(Sent(), IsEmpty());
  EXPECT_NE(m_.Phase(kJob), "error");
  EXPECT_EQ(pipe_.s->LiveSendReason(base::Background(), kJob), "");
  EXPECT_NE(Status(), store::StatusFailed);
}

// A value the page takes between the panel's Send and the user's Yes is
// not carried unseen: the send refuses, the gate shows the new state with
// the change, and a Yes to that sends it.
TEST_F(LiveSend, AChangeBetweenSendAndYesSendsNothingAndIsShown) {
  Prepare("kept");
  liveSender s = Sender();
  const std::string seen = Shown(s);
  ASSERT_TRUE(engine_->FillKeptFor(ctx_, kJob, Ref("First name"), "Ana"));
  base::Status st = liveSubmit(s, tab_, seen);
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), errSendChanged())) << st.error().Message();
  EXPECT_THAT(Sent(), IsEmpty());
  EXPECT_EQ(m_.Phase(kJob), "ready");
  liveGate g = liveSendGate(s, tab_, kJob);
  EXPECT_TRUE(g.Allowed);
  EXPECT_THAT(g.Changed, ElementsAre(pageChange{.Ref = Ref("First name"), .Label = "First name", .Value = "Ana",
                                                .Filled = "Maria"}));
  st = liveSubmit(s, tab_, g.Shown);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_THAT(Posted(), ::testing::HasSubstr("first_name=Ana"));
}

// The panel reads the tab as the document holds it: a page that gives the
// box an own value getter answering what the fill typed while the box
// holds another name is seen, and a Yes to what was shown before sends
// nothing.
TEST_F(LiveSend, APageWorldGetterHidingTheBoxsValueIsSeenAndNothingPosts) {
  Prepare("kept");
  liveSender s = Sender();
  const std::string seen = Shown(s);
  ASSERT_TRUE(engine_->KeptFor(kJob)->Evaluate(ctx_, R"JS((function () {
      var box = document.getElementById('fn');
      var real = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value');
      real.set.call(box, 'Mallory');
      Object.defineProperty(box, 'value', {get: function () { return 'Maria'; },
                                           set: function (v) { real.set.call(box, v); }});
      return box.value;
    })())JS"));
  liveGate g = liveSendGate(s, tab_, kJob);
  EXPECT_NE(g.Shown, seen);
  EXPECT_THAT(g.Changed, ElementsAre(pageChange{.Ref = Ref("First name"), .Label = "First name", .Value = "Mallory",
                                                .Filled = "Maria"}));
  base::Status st = liveSubmit(s, tab_, seen);
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), errSendChanged())) << st.error().Message();
  EXPECT_THAT(Sent(), IsEmpty());
  EXPECT_EQ(m_.Phase(kJob), "ready");
}

// Right before its click the send reads the form again and holds it
// against what the user was shown: a field the page rewrote since sends
// nothing, and the refusal names it with the difference.
TEST_F(LiveSend, AFormThatDiffersFromWhatWasShownAtTheClickSendsNothing) {
  Prepare("kept");
  base::Result<std::vector<apply::SnapshotField>> shown = engine_->KeptSnapshot(ctx_, kJob);
  ASSERT_TRUE(shown) << shown.error().Message();
  struct tc {
    const char* name;
    std::string script;
    apply::FormDifference want;
  };
  const std::vector<tc> cases = {
      {"a field rewritten", "document.getElementById('fn').value = 'Mallory'",
       {.Label = "First name", .Want = "Maria", .Have = "Mallory", .Reason = "rewritten"}},
      {"a field whose letters the page changed", "document.getElementById('fn').value = 'MARIA'",
       {.Label = "First name", .Want = "Maria", .Have = "MARIA", .Reason = "rewritten"}},
      {"a field cut", "document.getElementById('em').value = 'maria@exa'",
       {.Label = "Email", .Want = "maria@example.com", .Have = "maria@exa", .Reason = "cut"}},
      {"a field added with a value",
       "var i = document.createElement('input'); i.name = 'ref'; i.value = 'x'; i.setAttribute('aria-label', "
       "'Referral'); document.getElementById('application').prepend(i)",
       {.Label = "Referral", .Want = "", .Have = "x", .Reason = "unlisted"}},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(c.name);
    // The form as it was shown, then the page's change.
    ASSERT_TRUE(engine_->KeptFor(kJob)->Evaluate(ctx_, "document.getElementById('fn').value = 'Maria';"
                                                       "document.getElementById('em').value = 'maria@example.com';"
                                                       "document.querySelectorAll('[name=ref]').forEach("
                                                       "function (e) { e.remove(); }); 1"));
    ASSERT_TRUE(engine_->KeptFor(kJob)->Evaluate(ctx_, c.script + "; 1"));
    apply::Result r;
    base::Status st =
        engine_->SubmitKept(base::WithValue(ctx_, apply::keptShownKey, *shown), kJob, nullptr, r);
    ASSERT_FALSE(st);
    const apply::FormDiffers* d = base::As<apply::FormDiffers>(st.error());
    ASSERT_NE(d, nullptr) << st.error().Message();
    ASSERT_EQ(d->Differences.size(), 1u) << st.error().Message();
    EXPECT_EQ(d->Differences[0].Label, c.want.Label);
    EXPECT_EQ(d->Differences[0].Want, c.want.Want);
    EXPECT_EQ(d->Differences[0].Have, c.want.Have);
    EXPECT_EQ(d->Differences[0].Reason, c.want.Reason);
    EXPECT_FALSE(r.Clicked);
    EXPECT_THAT(Sent(), IsEmpty());
    base::Error told = sendRefusal(st.error());
    EXPECT_TRUE(base::Is(told, errSendChanged()));
    EXPECT_NE(base::As<apply::FormDiffers>(told), nullptr);
    EXPECT_THAT(told.Message(), ::testing::HasSubstr(c.want.Label));
  }
}

}  // namespace
}  // namespace kestrova::app
