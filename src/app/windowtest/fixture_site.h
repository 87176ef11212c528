#pragma once
// The loopback fixture site of the applying walks: the program's browser
// mapped to it, postings on it, a finished setup holding them scored, and
// what the site was sent.
#include <filesystem>
#include <string>
#include <vector>

#include "app/applier/applier_testing.h"
#include "base/errors.h"
#include "base/files.h"
#include "base/format.h"
#include "base/json.h"
#include "base/time.h"
#include "jobs/job.h"
#include "onboarding/service.h"
#include "platform/testserver/server.h"
#include "store/job_records.h"
#include "store/job_status.h"
#include "store/store.h"
#include "tasks/answers.h"
#include "tasks/tailoring.h"

namespace kestrova::app::windowtest {

// The site's requests that can send something (anything but a read).
inline std::vector<std::string> sending(const testserver::Server& s) {
  std::vector<std::string> out;
  for (const testserver::Request& r : s.Log()) {
    if (r.method != "GET" && r.method != "HEAD" && r.method != "OPTIONS") out.push_back(r.method + " " + r.path);
  }
  return out;
}

// The program's browser, reaching the fixture site's name on the loopback as
// the applier's own tests map it, with the network stack where those tests
// have it and without their address-bar popups (joined to the features the
// program turns on and off itself), and the extra switches given: a wrapper
// script in dir.
inline base::Result<std::string> LoopbackChromium(const base::TempDir& dir, const std::string& chromium,
                                                  const std::string& extra = "") {
  std::string wrapper = dir.Join("chromium");
  std::string before = "--host-resolver-rules='MAP jobs.test 127.0.0.1'";
  if (!extra.empty()) before += " " + extra;
  TRY(base::WriteFileAtomic(wrapper, "#!/bin/sh\n" + cdp::testing::TestFeaturesExec(chromium, before)));
  std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
  return wrapper;
}

// The program's applier at its tests' pace: the walks look at what it
// fills, never at how it types or how often it reads a step's page.
inline constexpr const char* kQuickApply = "KESTROVA_PROBE_QUICK_APPLY=1";

// The environment of a walk that applies through the browser at chrome
// at the walks' pace, on the data folder's profile under config, against
// the backend at api, in English.
inline std::vector<std::string> ApplyWalkEnv(const std::string& config, const std::string& profile,
                                             const std::string& chrome, const std::string& api) {
  return {"XDG_CONFIG_HOME=" + config, "KESTROVA_LOCAL_PROFILE=" + profile, "KESTROVA_CHROME=" + chrome,
          kQuickApply, "KESTROVA_API_URL=" + api, "KESTROVA_API_TOKEN=test-key",
          "LC_ALL=en_US.UTF-8", "LANG=en_US.UTF-8", "DBUS_SESSION_BUS_ADDRESS=disabled:"};
}

// The start of an application form of the fixture site, up to its own
// questions: the person's name and e-mail, posted to /submit.
inline constexpr const char* kPersonFormHead =
    "<!doctype html><html><head><title>Apply: Support Engineer</title></head><body><h1>Support Engineer</h1>"
    "<form method=\"POST\" action=\"/submit\">"
    "<label for=\"fn\">First name</label><input id=\"fn\" name=\"first_name\" required>"
    "<label for=\"ln\">Last name</label><input id=\"ln\" name=\"last_name\" required>"
    "<label for=\"em\">Email</label><input id=\"em\" name=\"email\" type=\"email\" required>";

// The page the fixture site answers a send with.
inline constexpr const char* kThanks =
    "<!doctype html><html><head><title>Thanks</title></head><body><h1>Thank you for applying!</h1>"
    "<p>We have received your application.</p></body></html>";

// A posting of the fixture site at path (under the name the browser maps).
inline jobs::Job FixturePosting(int port, const std::string& external, const std::string& title,
                                const std::string& path) {
  jobs::Job p;
  p.Source = "manual";
  p.BoardSlug = "pasted";
  p.ExternalID = external;
  p.ID = jobs::MakeID(p.Source, p.BoardSlug, p.ExternalID);
  p.Company = "Fixture Ltda";
  p.Title = title;
  p.Location = "Remote";
  p.WorkMode = "remote";
  p.DescriptionText = "Help our customers with payments questions, by chat and e-mail.";
  p.URL = base::Sprintf("http://jobs.test:%d%s", static_cast<int64_t>(port), path);
  p.ApplyURL = p.URL;
  p.PostedAt = base::Now().UTC().Add(-24 * base::Hour);
  p.FetchedAt = base::Now().UTC();
  return p;
}

// A finished setup in the data folder holding the postings, scored with
// the reason.
inline base::Status StoreScoredJobs(const std::string& data, std::vector<jobs::Job> postings,
                                    const std::string& reason) {
  TRY_ASSIGN(auto st, store::Store::Open(data));
  TRY(store::UpsertJobs(*st, postings, base::Now().UTC()));
  for (const jobs::Job& p : postings) {
    TRY(store::SetScore(*st, p.ID, store::Scored{.Score = 84, .Reasons = {reason}}, store::StatusScored, ""));
  }
  TRY(st->Set(onboarding::kCompletedKey, "true"));
  TRY(st->Set(onboarding::kCatchUpKey, "dismissed"));
  return st->Close();
}

// The backend of the walks whose forms it cannot answer: it knows no answer
// to the form's questions, and tailors a résumé with the person's name.
inline void StartQuietBackend(testserver::Server& backend) {
  backend.Handle("POST", "/v1/tasks/answer_questions", [](const testserver::Request& r) {
    tasks::AnswerQuestionsRequest req;
    if (!base::json::Unmarshal(r.body, req)) return testserver::Reply::JSON(400, R"({"error":"bad request"})");
    tasks::AnswerQuestionsResponse a;
    for (const tasks::AnswerField& f : req.Fields) a.Answers.push_back({.ID = f.ID});
    return testserver::Reply::JSON(200, base::json::Marshal(a).value_or("{}"));
  });
  backend.Reply("POST", "/v1/tasks/answer_question", testserver::Reply::JSON(200, R"({"answer":"","confidence":0})"));
  backend.Handle("POST", "/v1/tasks/tailor_resume", [](const testserver::Request& r) {
    tasks::TailorResumeRequest req;
    if (!base::json::Unmarshal(r.body, req)) return testserver::Reply::JSON(400, R"({"error":"bad request"})");
    tasks::TailorResumeResponse a;
    a.Resume.Name = req.Profile.Basics.Name;
    a.Resume.Headline = req.Job.Title;
    a.Resume.Language = "en";
    a.CoverLetter = "Dear team,\n\nI would like to work with you.";
    return testserver::Reply::JSON(200, base::json::Marshal(a).value_or("{}"));
  });
}

}  // namespace kestrova::app::windowtest
