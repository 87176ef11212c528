// The dry-run sweep: every fixture form of the form-run tests and the engine
// tests' own form page (its script tries to send as it loads), run as a dry
// run through the engine's default adapters in real headless Chromium, with
// the count of sending requests that reached the fixture site for each.
// A dry run must send nothing: the exit status is 1 when any request did.
//
//   DBUS_SESSION_BUS_ADDRESS=disabled: build/src/apply/adapters/form_run_sweep [rounds]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apply/adapters/defaults.h"
#include "apply/adapters/form_run_testing.h"
#include "apply/run/engine.h"
#include "apply/run/engine_testing.h"
#include "base/format.h"
#include "platform/cdp/launcher.h"
#include "platform/testserver/server.h"

namespace {

using namespace kestrova;

int sweep(int rounds) {
  auto srv = testserver::Server::Start();
  if (!srv) {
    std::fprintf(stderr, "fixture site: %s\n", srv.error().Message().c_str());
    return 2;
  }
  testserver::Server& site = **srv;
  apply::testing::serveFormFixtures(site);
  site.Reply("GET", "/f/engine_form.html", testserver::Reply::HTML(200, apply::testing::kFormPage));
  site.SetFallback([](const testserver::Request&) { return testserver::Reply::Text(200, "ok"); });

  cdp::Launcher launcher;
  launcher.Headless(true).Bin("/usr/bin/chromium");
  auto [lctx, lcancel] = base::WithTimeout(base::Background(), 60 * base::Second);
  auto conn = launcher.Launch(lctx);
  lcancel();
  if (!conn) {
    std::fprintf(stderr, "chromium: %s\n", conn.error().Message().c_str());
    return 2;
  }
  int status = 0;
  {
    cdp::Browser browser(*conn);
    std::unique_ptr<apply::Engine> engine = apply::NewEngine(browser, apply::DefaultAdapters());
    engine->Pace = apply::Pace{base::Millisecond, 2 * base::Millisecond, base::Millisecond, 2 * base::Millisecond};
    engine->Timeout = 120 * base::Second;
    apply::AnswerFunc answers([](const base::Context&, const apply::Question& q) -> base::Result<apply::Answer> {
      if (q.FieldType == "textarea") return apply::Answer{.Text = "I like how the team works."};
      return base::Fail(base::Error::New("answerer: no answer for " + q.Label));
    });
    std::vector<std::string> fixtures = apply::testing::formFixtures();
    fixtures.push_back("engine_form.html");
    int64_t runs = 0, sentTotal = 0, failed = 0, blockedTotal = 0;
    // "blocked": the sends the page tried that the guard stopped.
    std::printf("%-22s %6s %7s %6s %s\n", "fixture", "fields", "blocked", "sent", "outcome");
    for (int round = 0; round < rounds; ++round) {
      for (const std::string& name : fixtures) {
        int64_t from = apply::testing::lastSeq(site);
        jobs::Job job;
        job.ID = "sweep-" + name;
        job.ApplyURL = site.URL() + "/f/" + name;
        auto [ctx, cancel] = base::WithTimeout(base::Background(), 180 * base::Second);
        apply::Filled f = engine->Apply(ctx, job, apply::testing::formApplicant(), &answers, apply::Mode::DryRun);
        cancel();
        std::vector<std::string> sent = apply::testing::sendingRequests(site, from);
        ++runs;
        sentTotal += static_cast<int64_t>(sent.size());
        blockedTotal += static_cast<int64_t>(f.Result.Blocked.size());
        if (!f.Err) ++failed;
        std::string outcome = f.Err ? "ok" : f.Err.error().Message();
        for (const std::string& s : sent) outcome += " [sent " + s + "]";
        std::printf("%-22s %6zu %7zu %6zu %s\n", name.c_str(), f.Result.Fields.size(), f.Result.Blocked.size(),
                    sent.size(), outcome.c_str());
        std::fflush(stdout);
      }
    }
    std::printf("dry runs: %lld over %zu fixture forms; ended with an error: %lld; sends blocked by the guard: "
                "%lld; sending requests that reached the site: %lld\n",
                static_cast<long long>(runs), fixtures.size(), static_cast<long long>(failed),
                static_cast<long long>(blockedTotal), static_cast<long long>(sentTotal));
    if (sentTotal != 0) status = 1;
  }
  launcher.Kill();
  launcher.Cleanup();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 1;
  if (rounds < 1) rounds = 1;
  return sweep(rounds);
}
