/*
 * Runs tailoring end to end against a temporary store, a scripted AI and a counting renderer, then
 * covers the folder names and the lazily started PDF renderer. The tests judge a run by its files,
 * its stored record and draft, the job's status, and how often the AI and renderer were called.
 * Those about shared work hold the AI on a latch, wait with AwaitWaiter until a second caller has
 * joined, and only then let it go, so their outcome does not hang on thread timing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <future>
#include <latch>

#include "base/files.h"
#include "chromium/chromium_testing.h"
#include "pipeline/tailor_test_support.h"
#include "store/job_status.h"
#include "store/tailored.h"

namespace kestrova::pipeline {
namespace {

using store::testing::MustJob;
using store::testing::MustUpsert;
using store::testing::Posting;
using testing::Answer;
using testing::DocHarness;

constexpr std::string_view kTailorJob = "greenhouse:acme:1";

// Moves the job to scored as well as giving it a score, so a tailoring by hand is allowed to move
// it on.
void setScore(store::Store& s, std::string_view id, int64_t value = 80) {
  ASSERT_TRUE(store::SetScore(s, id, store::Scored{.Score = value}, store::StatusScored, "")
                  .has_value());
}

// Keeps just the permission bits, so files and folders compare against plain octal modes.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

std::string tailoredRoot(DocHarness& d) { return d.h.ts.dir.path() + "/files/tailored"; }

// Blocks the AI until `release` is counted down, after noting its start.
struct blockingAI {
  std::latch started{1};
  std::latch release{1};
  void install(DocHarness& d) {
    d.ai.answer = [this](const base::Context&, const jobs::Job&)
        -> base::Result<tasks::TailorResumeResponse> {
      started.count_down();
      release.wait();
      return Answer();
    };
  }
};

// Follows one successful run through everything it leaves behind: three files readable by their
// owner alone, a stored tailoring with its source, no draft, the new status, and no activity left
// showing.
TEST(Tailor, TailorJobWritesThreeFilesAndStoresTheTailoring) {
  DocHarness d;
  MustUpsert(*d.h.ts, {Posting(kTailorJob, "Dev", "Acme Ltda")});
  setScore(*d.h.ts, kTailorJob);
  auto s = d.make();
  auto [t, err] = s->TailorJob(base::Background(), kTailorJob);
  ASSERT_TRUE(err.has_value()) << err.error().Message();
  EXPECT_EQ(d.ai.calls.load(), 1);
  std::string dir = tailoredRoot(d) + "/greenhouse_acme_1";
  EXPECT_EQ(t.PDFPath, dir + "/Ana-Souza-Resume-Acme-Ltda.pdf");
  EXPECT_EQ(t.DOCXPath, dir + "/Ana-Souza-Resume-Acme-Ltda.docx");
  EXPECT_EQ(t.CoverLetterPDFPath, dir + "/Ana-Souza-Cover-Letter-Acme-Ltda.pdf");
  // The fake renderer prints its inputs into the bytes, so this also proves that the name and
  // language reached it.
  EXPECT_EQ(base::ReadFile(t.PDFPath).value_or(""), "%PDF resume Ana Souza en");
  EXPECT_EQ(base::ReadFile(t.CoverLetterPDFPath).value_or(""),
            "%PDF letter Ana Souza en Dear team,\n\nHire me.");
  for (const auto& p : {t.PDFPath, t.DOCXPath, t.CoverLetterPDFPath}) EXPECT_EQ(modeOf(p), 0600u);
  EXPECT_EQ(modeOf(dir), 0700u);
  auto stored = store::GetTailored(*d.h.ts, kTailorJob);
  ASSERT_TRUE(stored.has_value() && stored->has_value());
  EXPECT_EQ((*stored)->PDFPath, t.PDFPath);
  EXPECT_TRUE((*stored)->Source.has_value());
  EXPECT_FALSE((*stored)->Untailored);
  auto draft = store::GetTailorDraft(*d.h.ts, kTailorJob);
  ASSERT_TRUE(draft.has_value());
  // The load succeeds and finds nothing: the draft is deleted once the tailoring is stored.
  EXPECT_FALSE(draft->has_value());
  EXPECT_EQ(MustJob(*d.h.ts, kTailorJob).Status, store::StatusTailored);
  EXPECT_EQ(s->tailorActivity(std::string(kTailorJob)), "");
}

// New and tailor_failed jobs move to tailored. Queued and applied jobs are tailored too, without
// an error, but keep their place.
TEST(Tailor, StatusesAfterATailoringByHand) {
  struct Case {
    std::string_view from;
    std::string_view want;
  } cases[] = {{store::StatusNew, store::StatusTailored},
               {store::StatusTailorFailed, store::StatusTailored},
               {store::StatusQueued, store::StatusQueued},
               {store::StatusApplied, store::StatusApplied}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    DocHarness d;
    MustUpsert(*d.h.ts, {Posting(kTailorJob)});
    // A fresh posting is already new, so that row needs no move.
    if (c.from != store::StatusNew) {
      const std::string from[] = {std::string(store::StatusNew)};
      ASSERT_TRUE(store::SetJobStatusIf(*d.h.ts, kTailorJob, from, c.from, "").has_value());
    }
    auto s = d.make();
    auto [t, err] = s->TailorJob(base::Background(), kTailorJob);
    ASSERT_TRUE(err.has_value()) << err.error().Message();
    EXPECT_EQ(MustJob(*d.h.ts, kTailorJob).Status, c.want);
  }
}

// Covers two ways to end before rendering: a job being applied to is refused before the AI is
// asked, and an AI error is passed on with the job's id in front.
TEST(Tailor, RefusalsAndAIFailure) {
  DocHarness d;
  MustUpsert(*d.h.ts, {Posting(kTailorJob), Posting("greenhouse:acme:2")});
  auto s = d.make();  // before the move: start-up requeues "applying" jobs
  const std::string from[] = {std::string(store::StatusNew)};
  ASSERT_TRUE(store::SetJobStatusIf(*d.h.ts, kTailorJob, from, store::StatusApplying, "").has_value());
  auto applying = s->TailorJob(base::Background(), kTailorJob);
  ASSERT_FALSE(applying.second.has_value());
  EXPECT_EQ(applying.second.error().Message(),
            "pipeline: job greenhouse:acme:1 is being applied to; not tailoring it now");

  d.ai.answer = [](const base::Context&, const jobs::Job&)
      -> base::Result<tasks::TailorResumeResponse> {
    return base::Fail(base::Error::New("backend said no"));
  };
  auto failed = s->TailorJob(base::Background(), "greenhouse:acme:2");
  ASSERT_FALSE(failed.second.has_value());
  EXPECT_EQ(failed.second.error().Message(), "tailor greenhouse:acme:2: backend said no");
  // An AI failure is no render failure, so the job stays new and can be tried again, and no draft
  // is left behind.
  EXPECT_EQ(MustJob(*d.h.ts, "greenhouse:acme:2").Status, store::StatusNew);
  auto draft = store::GetTailorDraft(*d.h.ts, "greenhouse:acme:2");
  ASSERT_TRUE(draft.has_value());
  EXPECT_FALSE(draft->has_value());
  // Counts over both calls: neither got as far as the renderer.
  EXPECT_EQ(d.renderer.resumes.load(), 0);
}

// The refusal must come before the AI call, since tailoring to an empty description would spend a
// call on nothing.
TEST(Tailor, LinkedInJobWithoutItsDescriptionIsRefused) {
  DocHarness d;
  jobs::Job j = Posting("linkedin:77");
  j.Source = "linkedin";
  j.DetailsPending = true;
  j.DescriptionText = "";
  MustUpsert(*d.h.ts, {j});
  auto s = d.make();
  auto [t, err] = s->TailorJob(base::Background(), "linkedin:77");
  ASSERT_FALSE(err.has_value());
  EXPECT_EQ(err.error().Message(),
            "this job was imported from a LinkedIn search and its description isn't read yet: "
            "open it in the LinkedIn window first (LinkedIn → Open next)");
  EXPECT_EQ(d.ai.calls.load(), 0);
}

// A posting with pending details is read first, and the AI must get the text just read and not the
// empty one the job was stored with.
TEST(Tailor, APendingDescriptionIsReadBeforeTheAITailors) {
  DocHarness d;
  jobs::Job j = Posting("smartrecruiters:acme:9");
  j.DescriptionText = "";
  j.DetailsPending = true;
  jobs::Job in = Posting("linkedin:78");
  in.Source = "linkedin";
  in.DescriptionText = "";
  in.DetailsPending = true;
  MustUpsert(*d.h.ts, {j, in});
  std::atomic<int> reads = 0;
  std::vector<std::string> seen;
  // Records the description each call receives, which shows the order: had the AI run first, the
  // entry would be empty.
  d.ai.answer = [&](const base::Context&, const jobs::Job& job)
      -> base::Result<tasks::TailorResumeResponse> {
    seen.push_back(job.DescriptionText);
    return Answer();
  };
  Options o = d.options();
  o.EnsureDetails = testing::pendingReader(*d.h.ts, testing::kT0, [&](jobs::Job& job) {
    ++reads;
    job.DescriptionText = "Own the payments ledger end to end.";
    return base::Ok();
  });
  // Built from o and not with d.make(), which takes no options and would leave out the reader set
  // above.
  auto s = d.h.make(o);

  auto [t, err] = s->TailorJob(base::Background(), "smartrecruiters:acme:9");
  ASSERT_TRUE(err.has_value()) << err.error().Message();
  EXPECT_EQ(seen, std::vector<std::string>{"Own the payments ledger end to end."});
  EXPECT_EQ(reads.load(), 1);
  // The stored job itself was updated, so a later tailoring need not read the posting again.
  EXPECT_FALSE(MustJob(*d.h.ts, "smartrecruiters:acme:9").Job.DetailsPending);

  // A LinkedIn posting stays unread here, and keeps failing with its own error.
  auto [lt, lerr] = s->TailorJob(base::Background(), "linkedin:78");
  ASSERT_FALSE(lerr.has_value());
  EXPECT_EQ(lerr.error().Message(),
            "this job was imported from a LinkedIn search and its description isn't read yet: "
            "open it in the LinkedIn window first (LinkedIn → Open next)");
  // Still the one entry from the first job: the LinkedIn job never reached the AI.
  EXPECT_EQ(seen.size(), 1u);
}

// The letter fails although the résumé renders. The first try must leave a draft and a
// tailor_failed status but no files; the second must finish from that draft.
TEST(Tailor, LetterRenderFailureKeepsTheDraftForTheNextTry) {
  DocHarness d;
  MustUpsert(*d.h.ts, {Posting(kTailorJob)});
  setScore(*d.h.ts, kTailorJob);
  d.renderer.failLetter = base::Error::New("printer gone");
  auto s = d.make();
  auto first = s->TailorJob(base::Background(), kTailorJob);
  ASSERT_FALSE(first.second.has_value());
  EXPECT_TRUE(base::Is(first.second.error(), ErrRender));
  EXPECT_EQ(first.second.error().Message(), "render cover letter greenhouse:acme:1: printer gone");
  auto j = MustJob(*d.h.ts, kTailorJob);
  EXPECT_EQ(j.Status, store::StatusTailorFailed);
  // The job keeps the same text the caller got as its reason.
  EXPECT_EQ(j.FailReason, "render cover letter greenhouse:acme:1: printer gone");
  // Nothing was written: the folder was not even made.
  EXPECT_FALSE(base::Exists(tailoredRoot(d) + "/greenhouse_acme_1"));
  auto draft = store::GetTailorDraft(*d.h.ts, kTailorJob);
  ASSERT_TRUE(draft.has_value() && draft->has_value());

  // The same service goes on with a working renderer, so what changes between the tries is the
  // letter alone.
  d.renderer.failLetter.reset();
  auto second = s->TailorJob(base::Background(), kTailorJob);
  ASSERT_TRUE(second.second.has_value()) << second.second.error().Message();
  EXPECT_EQ(d.ai.calls.load(), 1);  // the draft was rendered, no second AI call
  // tailor_failed is among the statuses a tailoring by hand may leave, so the second try moves the
  // job on.
  EXPECT_EQ(MustJob(*d.h.ts, kTailorJob).Status, store::StatusTailored);
  draft = store::GetTailorDraft(*d.h.ts, kTailorJob);
  ASSERT_TRUE(draft.has_value());
  EXPECT_FALSE(draft->has_value());
}

// Here both renderings succeed and the writing fails, which must count as a render error too, or
// the job would not be marked tailor_failed.
TEST(Tailor, WriteFailureIsARenderErrorAndLeavesNoHalfFile) {
  DocHarness d;
  MustUpsert(*d.h.ts, {Posting(kTailorJob)});
  auto s = d.make();
  // A folder where the résumé PDF would go cannot be replaced by a file.
  std::string dir = tailoredRoot(d) + "/greenhouse_acme_1";
  ASSERT_TRUE(base::MkdirAll(dir + "/Ana-Souza-Resume-Acme.pdf").has_value());
  auto [t, err] = s->TailorJob(base::Background(), kTailorJob);
  ASSERT_FALSE(err.has_value());
  EXPECT_TRUE(base::Is(err.error(), ErrRender));
  EXPECT_EQ(MustJob(*d.h.ts, kTailorJob).Status, store::StatusTailorFailed);
  // The résumé PDF is written first and its failure ends the writing, so neither the DOCX nor the
  // letter may appear, nor a leftover temporary file.
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    EXPECT_EQ(e.path().filename(), "Ana-Souza-Resume-Acme.pdf") << "stray file " << e.path();
  }
}

// A letter of nothing but spaces and line breaks counts as none: it is not rendered and its path
// stays empty.
TEST(Tailor, BlankLetterWritesTwoFiles) {
  DocHarness d;
  MustUpsert(*d.h.ts, {Posting(kTailorJob)});
  d.ai.answer = [](const base::Context&, const jobs::Job&)
      -> base::Result<tasks::TailorResumeResponse> { return Answer("en", "  \n "); };
  auto s = d.make();
  auto [t, err] = s->TailorJob(base::Background(), kTailorJob);
  ASSERT_TRUE(err.has_value()) << err.error().Message();
  EXPECT_EQ(t.CoverLetterPDFPath, "");
  EXPECT_EQ(d.renderer.letters.load(), 0);
  // An empty letter path does not count as a missing file; otherwise a job without a letter would
  // be rendered again each time.
  EXPECT_TRUE(tailoredFilesOnDisk(t));
  ASSERT_TRUE(base::RemoveAll(t.PDFPath).has_value());
  EXPECT_FALSE(tailoredFilesOnDisk(t));
}

// Both calls must share one AI answer and one set of documents, though each still tries to move
// the job by itself.
TEST(Tailor, TwoTailorJobCallsShareOneAICall) {
  DocHarness d;
  MustUpsert(*d.h.ts, {Posting(kTailorJob)});
  setScore(*d.h.ts, kTailorJob);
  blockingAI block;
  block.install(d);
  auto s = d.make();
  auto first = std::async(std::launch::async, [&] { return s->TailorJob(base::Background(), kTailorJob); });
  // The first call now holds the flight, so the second can only join it.
  block.started.wait();
  auto second = std::async(std::launch::async, [&] { return s->TailorJob(base::Background(), kTailorJob); });
  // Without this wait the first call could finish before the second arrives, and the second would
  // start a tailoring of its own and call the AI again.
  ASSERT_TRUE(testing::AwaitWaiter(*s, kTailorJob));
  EXPECT_EQ(s->tailorActivity(std::string(kTailorJob)), "tailoring");
  block.release.count_down();
  auto a = first.get();
  auto b = second.get();
  EXPECT_EQ(d.ai.calls.load(), 1);
  EXPECT_EQ(a.first.PDFPath, b.first.PDFPath);
  EXPECT_EQ(a.first.CreatedAt, b.first.CreatedAt);
  // One of the two moves the job; the other finds it moved.
  int failed = (a.second.has_value() ? 0 : 1) + (b.second.has_value() ? 0 : 1);
  // Both calls read the status as scored before the work ended. The first to move the job
  // succeeds; the other expects scored, finds tailored and reports it. Which one that is depends
  // on the threads, so the test counts failures instead of naming the caller.
  EXPECT_EQ(failed, 1);
  const auto& e = a.second.has_value() ? b.second : a.second;
  EXPECT_EQ(e.error().Message(),
            "pipeline: job greenhouse:acme:1 changed to tailored meanwhile; not moving it to "
            "tailored");
  // Even the call whose move failed hands back the documents.
  EXPECT_FALSE(b.first.PDFPath.empty());
}

// The two entry points use the same flight key, so preparing a queued job waits for the tailoring
// by hand instead of starting a second one.
TEST(Tailor, EnsureTailoredJoinsTheRunningTailoring) {
  DocHarness d;
  MustUpsert(*d.h.ts, {Posting(kTailorJob)});
  blockingAI block;
  block.install(d);
  auto s = d.make();
  auto by_hand = std::async(std::launch::async, [&] { return s->TailorJob(base::Background(), kTailorJob); });
  block.started.wait();
  auto rec = MustJob(*d.h.ts, kTailorJob);
  auto queued = std::async(std::launch::async,
                           [&] { return s->ensureTailored(base::Background(), d.h.prof, rec); });
  ASSERT_TRUE(testing::AwaitWaiter(*s, kTailorJob));
  block.release.count_down();
  auto hand = by_hand.get();
  auto got = queued.get();
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(got->PDFPath, hand.first.PDFPath);
  // A second call here would mean that ensureTailored ran its own work.
  EXPECT_EQ(d.ai.calls.load(), 1);
}

// Missing files are rendered again from the stored texts. The résumé PDF is what triggers it; a
// missing DOCX alone does not.
TEST(Tailor, EnsureTailoredRebuildsMissingFilesFromTheStoredTexts) {
  DocHarness d;
  MustUpsert(*d.h.ts, {Posting(kTailorJob)});
  auto s = d.make();
  auto [t, err] = s->TailorJob(base::Background(), kTailorJob);
  ASSERT_TRUE(err.has_value()) << err.error().Message();
  auto rec = MustJob(*d.h.ts, kTailorJob);
  // Moves the clock on, so a rebuild that took the current time would show up in CreatedAt below.
  d.h.clock.Advance(base::Hour);

  // Only the DOCX gone: nothing is rendered.
  ASSERT_TRUE(base::RemoveAll(t.DOCXPath).has_value());
  auto same = s->ensureTailored(base::Background(), d.h.prof, rec);
  ASSERT_TRUE(same.has_value()) << same.error().Message();
  // Still the one rendering from TailorJob: the stored record came back as it was.
  EXPECT_EQ(d.renderer.resumes.load(), 1);

  ASSERT_TRUE(base::RemoveAll(t.PDFPath).has_value());
  auto again = s->ensureTailored(base::Background(), d.h.prof, rec);
  ASSERT_TRUE(again.has_value()) << again.error().Message();
  EXPECT_EQ(d.renderer.resumes.load(), 2);
  EXPECT_EQ(d.ai.calls.load(), 1);
  // The creation time belongs to the texts and not to the files, so a rebuild keeps it.
  EXPECT_EQ(again->CreatedAt, t.CreatedAt);
  EXPECT_TRUE(base::Exists(t.PDFPath));
  // Rendering alone does not fill in the source; it must be carried over from the stored record.
  EXPECT_TRUE(again->Source.has_value());
}

// An untailored default that the user never chose does not count as a tailoring, so the AI is
// asked even though a résumé is stored.
TEST(Tailor, EnsureTailoredTailorsAnUnchosenDefaultResume) {
  DocHarness d;
  MustUpsert(*d.h.ts, {Posting(kTailorJob)});
  store::Tailored def;
  def.Resume = resume::FromProfile(d.h.prof);
  // Gives the résumé some content, so the result rests on the Untailored mark and not on the rule
  // for empty résumés.
  def.Resume.Name = "Ana";
  def.Untailored = true;
  ASSERT_TRUE(store::SaveTailored(*d.h.ts, kTailorJob, def).has_value());
  auto s = d.make();
  auto got = s->ensureTailored(base::Background(), d.h.prof, MustJob(*d.h.ts, kTailorJob));
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(d.ai.calls.load(), 1);
  EXPECT_FALSE(got->Untailored);
}

// A waiter gets whatever becomes of the first caller's work, even an ending that has nothing to do
// with the waiter itself. The first block cancels the work and the second lets it throw.
TEST(Tailor, WaitersShareTheFirstCallersEnd) {
  DocHarness d;
  MustUpsert(*d.h.ts, {Posting(kTailorJob)});
  auto s = d.make();
  auto rec = MustJob(*d.h.ts, kTailorJob);
  // Cancelled first caller: every waiter gets its context's error.
  {
    auto [ctx, cancel] = base::WithCancel(base::Background());
    std::latch started{1};
    d.ai.answer = [&](const base::Context& c, const jobs::Job&)
        -> base::Result<tasks::TailorResumeResponse> {
      started.count_down();
      // Ends early with the context's error once cancel is called, so the answer below is not
      // reached.
      TRY(base::SleepFor(c, base::Hour));
      return Answer();
    };
    auto first = std::async(std::launch::async, [&] { return s->tailor(ctx, nullptr, d.h.prof, rec); });
    started.wait();
    auto waiter = std::async(std::launch::async,
                             [&] { return s->ensureTailored(base::Background(), d.h.prof, rec); });
    ASSERT_TRUE(testing::AwaitWaiter(*s, kTailorJob));
    cancel();
    auto a = first.get();
    auto b = waiter.get();
    ASSERT_FALSE(a.has_value());
    ASSERT_FALSE(b.has_value());
    // The waiter's own context was never cancelled; the error is the first caller's, shared
    // through the flight.
    EXPECT_TRUE(base::Is(b.error(), base::Canceled)) << b.error().Message();
  }
  // A crash in the work: waiters hear it was interrupted, the first caller
  // gets the exception.
  {
    std::latch started{1};
    std::latch release{1};
    d.ai.answer = [&](const base::Context&, const jobs::Job&)
        -> base::Result<tasks::TailorResumeResponse> {
      started.count_down();
      release.wait();
      // Leaves through tailorOnce and is caught in shareDocumentWork, which gives the waiters a
      // plain error and throws it again for the first caller.
      throw std::runtime_error("boom");
    };
    auto first = std::async(std::launch::async, [&] { return s->tailor(base::Background(), nullptr, d.h.prof, rec); });
    started.wait();
    auto waiter = std::async(std::launch::async,
                             [&] { return s->ensureTailored(base::Background(), d.h.prof, rec); });
    ASSERT_TRUE(testing::AwaitWaiter(*s, kTailorJob));
    release.count_down();
    // The future carries the exception out of the first caller's thread, so get is where it shows.
    EXPECT_THROW((void)first.get(), std::runtime_error);
    auto b = waiter.get();
    ASSERT_FALSE(b.has_value());
    EXPECT_EQ(b.error().Message(), "pipeline: tailoring interrupted");
    // The activity hold was released while the exception passed through; otherwise the job would
    // show as tailoring for good.
    EXPECT_EQ(s->tailorActivity(std::string(kTailorJob)), "");
  }
}

// Job "a" is held twice, once as pending and once as active, and the active hold decides what is
// shown. When that one ends, "a" falls back to queued, because its pending hold still counts.
TEST(Tailor, TrackTailoringCountsAndAnnounces) {
  DocHarness d;
  auto s = d.make();
  auto pending = s->trackTailoring({"a", "b"}, false);
  auto active = s->trackTailoring({"a"}, true);
  EXPECT_EQ(s->tailorActivity("a"), "tailoring");
  EXPECT_EQ(s->tailorActivity("b"), "queued");
  active();
  active();  // a second release changes nothing
  EXPECT_EQ(s->tailorActivity("a"), "queued");
  pending();
  EXPECT_EQ(s->tailorActivity("a"), "");
  // Two starts and two releases that did something make four; the repeated release sends no event.
  EXPECT_EQ(d.h.eventsNamed("jobs:changed").size(), 4u);
}

// An id becomes one folder name: letters, digits, dots and dashes stay as they are in these rows,
// other characters turn into underscores. The special names "." and "..", which would point at the
// folder itself or its parent, and the empty id come out as underscores too.
TEST(SafeName, JobIdsNeverLeaveTheirFolder) {
  struct Case {
    std::string id;
    std::string want;
  } cases[] = {{"greenhouse:acme:1", "greenhouse_acme_1"},
               {"a/b", "a_b"},
               {"a b", "a_b"},
               {"v1.2-x", "v1.2-x"},
               {".", "_"},
               {"..", "__"},
               {"", "_"},
               {"ação", "a__o"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(safeName(c.id), c.want);
    auto dir = tailoredDir("/data/files", c.id, "");
    ASSERT_TRUE(dir.has_value()) << dir.error().Message();
    EXPECT_EQ(*dir, "/data/files/tailored/" + c.want);
  }
  // Two ids that differ only in their last byte, far behind the cut. Their shortened names must
  // still differ, or two jobs would share a folder.
  std::string long_a(300, 'a');
  std::string long_b = long_a + "b";
  std::string na = safeName(long_a);
  EXPECT_EQ(na.size(), kMaxNameBytes);
  EXPECT_NE(na, safeName(long_b));
  EXPECT_TRUE(na.starts_with(std::string(150, 'a')));
  std::string file = capFileName(std::string(300, 'x') + ".docx");
  EXPECT_EQ(file.size(), kMaxNameBytes);
  // Shortening takes from the stem and keeps the extension, so the file still opens as what it is.
  EXPECT_TRUE(file.ends_with(".docx"));
  auto lang = tailoredDir("/data/files", "..", "pt-BR");
  ASSERT_TRUE(lang.has_value());
  // The language is a folder below the job's own, so documents in another language do not replace
  // the default ones.
  EXPECT_EQ(*lang, "/data/files/tailored/__/pt-BR");
}

// Takes the same odd ids through real writing, to show that the files land where the names say.
TEST(SafeName, DocumentsOfOddIdsLandInTheirOwnFolder) {
  DocHarness d;
  auto s = d.make();
  for (const std::string& id : std::vector<std::string>{".", "..", "a/b", std::string(300, 'z')}) {
    SCOPED_TRACE(id.substr(0, 10));
    store::JobRecord rec;
    rec.Job = Posting(id);
    auto t = s->renderDocuments(base::Background(), rec, Answer().Resume, "Hi", d.h.clock.Now(), "");
    ASSERT_TRUE(t.has_value()) << t.error().Message();
    std::filesystem::path pdf(t->PDFPath);
    // Two levels up from the PDF must be the common root, so the job's folder lies directly below
    // it, neither deeper nor outside.
    EXPECT_EQ(pdf.parent_path().parent_path().string(), tailoredRoot(d));
    EXPECT_EQ(pdf.parent_path().filename().string(), safeName(id));
    EXPECT_TRUE(base::Exists(t->PDFPath));
  }
}

// A failed start must not be remembered: each print asks for a browser again, so one that becomes
// available later is found without a restart.
TEST(PDFRenderer, FailedStartIsTriedAgain) {
  std::atomic<int> starts = 0;
  PDFRenderer r(base::Background(), [&](const base::Context&)
                    -> base::Result<std::unique_ptr<render::Renderer>> {
    ++starts;
    return base::Fail(base::Error::New("no browser here"));
  });
  for (int i = 0; i < 2; ++i) {
    auto got = r.Resume(base::Background(), Answer().Resume);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Message(), "no browser here");
  }
  // Two prints, two starts. A count of 1 would mean the first error was kept and repeated.
  EXPECT_EQ(starts.load(), 2);
}

// The start hangs on a latch while the limit is 20 milliseconds, so the print must give up on its
// own instead of waiting for the browser.
TEST(PDFRenderer, SlowStartTimesOut) {
  std::latch release{1};
  PDFRenderer r(
      base::Background(),
      [&](const base::Context&) -> base::Result<std::unique_ptr<render::Renderer>> {
        release.wait();
        return base::Fail(base::Error::New("gave up"));
      },
      20 * base::Millisecond);
  auto got = r.CoverLetter(base::Background(), "Ana", {}, "Hi", {.PaperSize = "A4"});
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "the PDF browser did not start within 20ms");
  // Lets the start that is still blocked run to its end before the test's locals go.
  release.count_down();
}

// Closes the renderer while its browser is still starting. The print that asked for the browser
// must then fail as closed, although the start goes on after the close.
TEST(PDFRenderer, BrowserStartedAfterCloseIsClosed) {
  base::TempDir dir = *base::TempDir::Make("late-printer");
  chromium::testing::ChromeWrapper chrome(dir.Join("chromium"));
  std::latch release{1};
  std::latch started{1};
  PDFRenderer r(base::Background(),
                [&](const base::Context& ctx) -> base::Result<std::unique_ptr<render::Renderer>> {
                  started.count_down();
                  release.wait();
                  return render::Renderer::New(ctx);
                });
  auto printing = std::async(std::launch::async, [&] {
    return r.CoverLetter(base::Background(), "Ana", {}, "Hi", {.PaperSize = "A4"});
  });
  // Makes sure the start is under way, so that Close really falls in the middle of it and not
  // before it.
  started.wait();
  r.Close();
  // Let go only after Close has returned, which fixes the order the test is about.
  release.count_down();
  auto got = printing.get();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "the PDF renderer was closed");
}

}  // namespace
}  // namespace kestrova::pipeline
