/*
 * Tests recording from the caller's side: they set up a Reporter, record failures and check the
 * returned record, the captured log, the stored files or the announcements. MakeReporter gives a
 * fixed clock, version and installation id, so results can be compared exactly. Announcements
 * arrive on another thread, so tests wait for them through Announced or destroy the reporter,
 * which drains its queue.
 */
#include "crash/reporter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "crash/test_support.h"
#include "crashreport/fingerprint.h"

namespace kestrova::crash {
namespace {

using testing::MustTempDir;
using testing::MustWrite;
using testing::Names;

// 12:00 at three hours behind UTC is 15:00 UTC, and the 250000000 ns give the .250 in the record
// id.
const base::Time kWhen = base::Date(2026, 5, 4, 12, 0, 0, 250000000, base::FixedZone("BRT", -3 * 3600));

// Collects announced records.
struct Announced {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Record> records;

  // The callback captures this, so the object must stay in place and alive while a reporter may
  // still announce to it.
  std::function<void(const Record&)> Callback() {
    return [this](const Record& r) {
      std::lock_guard lock(mu);
      records.push_back(r);
      cv.notify_all();
    };
  }
  // Gives up after 10 seconds, so a lost announcement fails the test instead of hanging it. The
  // predicate also covers records that came before the wait.
  bool WaitFor(size_t n) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return records.size() >= n; });
  }
};

std::unique_ptr<Reporter> MakeReporter(std::shared_ptr<Store> store = nullptr) {
  auto r = std::make_unique<Reporter>();
  r->Store = std::move(store);
  r->Version = "2.0.1";
  r->OS = "linux";
  r->Arch = "arm64";
  r->InstallID = [] { return std::string("install-abcd"); };
  r->Now = [] { return kWhen; };
  return r;
}

TEST(Reporter, PanicRecordBuiltScrubbedAndStored) {
  base::LogCapture log;
  base::TempDir tmp = MustTempDir();
  auto store = std::make_shared<Store>(tmp.path());
  auto ring = std::make_shared<LogRing>();
  for (int i = 0; i < 120; ++i) ring->Write("line " + std::to_string(i) + "\n");
  auto rep = MakeReporter(store);
  rep->Ring = ring;
  rep->Home = "/srv/maria";
  rep->SetLiterals([] { return std::vector<std::string>{"Maria Souza", "Souza"}; });

  Record r = rep->RecordPanic("binding", PanicValue("Maria Souza: open /srv/maria/cv.pdf failed"),
                              "thread 1 [running]:\nkestrova::x::F()\n\t/srv/maria/src/f.cpp:1\n");
  const crashreport::Report& rp = r.Report;
  EXPECT_EQ(rp.Kind, "panic");
  EXPECT_EQ(rp.Context, "binding");
  EXPECT_EQ(rp.Message, "<redacted>: open ~/cv.pdf failed");
  EXPECT_EQ(rp.Stack, "thread 1 [running]:\nkestrova::x::F()\n\t~/src/f.cpp:1\n");
  ASSERT_EQ(rp.Logs.size(), 100u);
  EXPECT_EQ(rp.Logs.front(), "line 20");
  EXPECT_EQ(rp.InstallID, "install-abcd");
  EXPECT_EQ(rp.Version, "2.0.1");
  EXPECT_EQ(rp.Arch, "arm64");
  EXPECT_EQ(rp.OccurredAt, kWhen);
  EXPECT_TRUE(rp.OccurredAt.Location().IsUTC());
  EXPECT_EQ(rp.Fingerprint, crashreport::Fingerprint("panic", rp.Message, rp.Stack));
  EXPECT_TRUE(r.ID.starts_with("20260504T150000.250Z-")) << r.ID;
  EXPECT_FALSE(r.Uploaded);
  EXPECT_TRUE(rp.Validate()) << rp.Validate().error().Message();

  auto list = store->List();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0], r);
  // substr(20) skips the prefix in front of the message, and the fingerprint is shown by its first
  // 12 characters.
  EXPECT_EQ(log.Lines().back().substr(20),
            "crash: recorded panic in binding (" + rp.Fingerprint.substr(0, 12) + ")");
}

TEST(Reporter, DefaultsForMissingConfiguration) {
  base::LogCapture quiet;
  Reporter rep;
  rep.Arch = "arm64";  // replaced with the os default
  Record r = rep.RecordPanic("x", PanicValue("boom"), "");
  EXPECT_EQ(r.Report.Version, "unknown");
  EXPECT_EQ(r.Report.OS, "linux");
  EXPECT_EQ(r.Report.Arch, "amd64");
  EXPECT_EQ(r.Report.InstallID, "unknown-install");
  // An empty id and a throwing callback must end in the same fallback as no callback at all.
  rep.InstallID = [] { return std::string(); };
  EXPECT_EQ(rep.RecordPanic("x", PanicValue("boom"), "").Report.InstallID, "unknown-install");
  rep.InstallID = []() -> std::string { throw std::runtime_error("prefs unreadable"); };
  EXPECT_EQ(rep.RecordPanic("x", PanicValue("boom"), "").Report.InstallID, "unknown-install");
}

TEST(Reporter, NoStoreStillLogsAndAnnounces) {
  base::LogCapture log;
  base::TempDir tmp = MustTempDir();
  Announced seen;
  auto rep = MakeReporter();
  rep->SetOnRecord(seen.Callback());
  Record r = rep->RecordPanic("scheduler", PanicValue("boom"), "");
  ASSERT_TRUE(seen.WaitFor(1));
  EXPECT_EQ(seen.records[0], r);
  EXPECT_TRUE(log.Text().find("crash: recorded panic in scheduler (") != std::string::npos);
}

TEST(Reporter, FailedSaveIsLoggedNotAnnounced) {
  base::LogCapture log;
  base::TempDir tmp = MustTempDir();
  // A regular file where a parent folder is needed makes the store's mkdir fail, whatever rights
  // the user has.
  MustWrite(tmp.Join("file"), "x");
  Announced seen;
  auto rep = MakeReporter(std::make_shared<Store>(tmp.Join("file/crashes")));
  rep->SetOnRecord(seen.Callback());
  Record r = rep->RecordPanic("x", PanicValue("boom"), "");
  EXPECT_EQ(r.Report.Message, "boom");
  EXPECT_TRUE(log.Text().find("crash: save report: mkdir ") != std::string::npos) << log.Text();
  EXPECT_EQ(log.Text().find("crash: recorded"), std::string::npos);
  // Without this the empty check could pass just because an announcement had not run yet.
  rep.reset();  // waits for any announcement
  EXPECT_TRUE(seen.records.empty());
}

TEST(Reporter, FailingCallbacksLoseNothing) {
  base::LogCapture quiet;
  Announced seen;
  auto rep = MakeReporter();
  rep->SetLiterals([]() -> std::vector<std::string> { throw std::runtime_error("no store"); });
  std::atomic<int> calls{0};
  rep->SetOnRecord([&](const Record&) {
    ++calls;
    throw std::runtime_error("ui gone");
  });
  Record r = rep->RecordPanic("x", PanicValue("plain message"), "");
  EXPECT_EQ(r.Report.Message, "plain message");
  // The first record was queued with the throwing callback and keeps it, so calls ends at 1 even
  // though the callback is replaced at once. The second record arriving shows that the announcing
  // thread survived the exception.
  rep->SetOnRecord(seen.Callback());
  rep->RecordPanic("x", PanicValue("second"), "");
  ASSERT_TRUE(seen.WaitFor(1));
  EXPECT_EQ(calls.load(), 1);
}

TEST(Reporter, SessionLimits) {
  base::LogCapture quiet;
  auto rep = MakeReporter();
  for (int i = 0; i < 20; ++i) {
    // The messages differ in their number of x letters, because a differing digit alone would not
    // give a new fingerprint, as the breakage pair below shows.
    auto [r, ok] = rep->RecordFrontend({.Message = "error " + std::string(i + 1, 'x'),
                                        .Stack = "at f (app.js:1:1)"});
    EXPECT_TRUE(ok) << i;
  }
  auto [r21, ok21] = rep->RecordFrontend({.Message = "a new one", .Stack = "at g (b.js:1:1)"});
  EXPECT_FALSE(ok21);
  EXPECT_EQ(r21.Report.Message, "a new one");

  auto [b1, ok1] = rep->RecordBreakage("adapter:greenhouse step 2", "field 3 missing", "outline");
  EXPECT_TRUE(ok1);
  // This one is refused by its fingerprint: the kind has one record so far, so the cap plays no
  // part. The changed digit, context and outline do not tell the two apart.
  auto [b2, ok2] = rep->RecordBreakage("adapter:greenhouse step 4", "field 7 missing", "other");
  EXPECT_FALSE(ok2);  // same fingerprint
  EXPECT_EQ(b1.Report.Fingerprint, b2.Report.Fingerprint);

  auto [e1, okr] = rep->RecordRunError("field 3 missing");
  EXPECT_TRUE(okr);  // the kind is part of the fingerprint
  EXPECT_EQ(e1.Report.Context, "pipeline");
  EXPECT_TRUE(e1.Report.Stack.empty());
  EXPECT_TRUE(e1.Report.Logs.empty());

  for (int i = 0; i < 25; ++i) rep->RecordPanic("x", PanicValue("same"), "");  // never refused
}

TEST(Reporter, FrontendContextAndStack) {
  base::LogCapture quiet;
  auto ring = std::make_shared<LogRing>();
  ring->Write("a line\n");
  auto rep = MakeReporter();
  rep->Ring = ring;
  // With no stack given, Source takes its place; in the next record a stack is present and Source
  // is ignored.
  auto [a, ok_a] = rep->RecordFrontend({.Message = "x is undefined", .Source = "app.js:3:9",
                                        .Kind = "unhandledrejection"});
  ASSERT_TRUE(ok_a);
  EXPECT_EQ(a.Report.Context, "frontend:unhandledrejection");
  EXPECT_EQ(a.Report.Stack, "app.js:3:9");
  EXPECT_EQ(a.Report.Logs, std::vector<std::string>{"a line"});
  auto [b, ok_b] = rep->RecordFrontend({.Message = "y", .Stack = "at f (b.js:1:1)",
                                        .Source = "ignored", .Kind = "error"});
  ASSERT_TRUE(ok_b);
  EXPECT_EQ(b.Report.Context, "frontend");
  EXPECT_EQ(b.Report.Stack, "at f (b.js:1:1)");
  // The ring holds a line here, so the empty list shows that breakage records leave it out.
  auto [c, ok_c] = rep->RecordBreakage("adapter", "m", "s");
  ASSERT_TRUE(ok_c);
  EXPECT_TRUE(c.Report.Logs.empty());
}

TEST(Reporter, RescrubUsesTheCurrentLiterals) {
  base::LogCapture quiet;
  auto rep = MakeReporter();
  rep->Ring = std::make_shared<LogRing>();
  rep->Ring->Write("applied at Acme Ltda\n");
  Record r = rep->RecordPanic("job Acme Ltda", PanicValue("Acme Ltda refused"), "at Acme Ltda");
  const crashreport::Report before = r.Report;
  // Set after recording, so only the rescrubbed copy is redacted. The lower-case literal must also
  // match the capitalised text.
  rep->SetLiterals([] { return std::vector<std::string>{"acme ltda"}; });
  crashreport::Report after = rep->Rescrub(r.Report);
  EXPECT_EQ(after.Message, "<redacted> refused");
  EXPECT_EQ(after.Stack, "at <redacted>");
  EXPECT_EQ(after.Context, "job <redacted>");
  EXPECT_EQ(after.Logs.back(), "applied at <redacted>");
  EXPECT_EQ(after.Fingerprint, before.Fingerprint);
  EXPECT_EQ(r.Report, before);
}

TEST(Reporter, ManyThreadsRecordAtOnce) {
  base::LogCapture quiet;
  base::TempDir tmp = MustTempDir();
  auto rep = MakeReporter(std::make_shared<Store>(tmp.path()));
  rep->Now = nullptr;
  std::atomic<int> accepted{0};
  {
    // Leaving this block joins the threads, so the checks below see finished work.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < 3; ++i) {
          rep->RecordPanic("t", PanicValue("boom"), "");
          // t * 3 + i + 1 gives each of the 24 calls its own length from 1 to 24, so only the cap
          // can refuse: 20 pass and 4 do not.
          if (rep->RecordBreakage("b", "breakage " + std::string(t * 3 + i + 1, 'z'), "").second) {
            ++accepted;
          }
        }
      });
    }
  }
  EXPECT_EQ(accepted.load(), kSessionCap);
  // The 24 panics, which have no cap, and the 20 accepted breakages make 44 files.
  EXPECT_EQ(Names(tmp.path(), "crash-").size(), 24u + kSessionCap);
}

}  // namespace
}  // namespace kestrova::crash
