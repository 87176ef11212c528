#pragma once
// Test support for whole form runs: the fixture forms of testdata/form_run
// served on a loopback site under "/f/<file name>", the site's answers to
// their sends, and the sending requests that reached the site.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apply/answers/records.h"
#include "platform/testserver/server.h"

namespace kestrova::apply::testing {

inline std::string formFixtureDir() { return std::string(KESTROVA_TESTDATA) + "/form_run"; }

// The fixture forms' file names, sorted.
inline std::vector<std::string> formFixtures() {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(formFixtureDir(), ec)) {
    if (e.path().extension() == ".html") out.push_back(e.path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline std::string readFixture(const std::string& name) {
  std::ifstream in(formFixtureDir() + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline const char* const kThanksPage =
    "<!doctype html><html><head><title>Thanks</title></head><body><h1>Thank you for applying!</h1>"
    "<p>We have received your application.</p></body></html>";

// The verification page a site shows after the send; the user's typing of
// the code is played by the page itself, which turns into the confirmation
// after 2.5 s (the send reads the page every 200 ms, so it sees the prompt
// first, even on a busy machine).
inline const char* const kCodePage = R"(<!doctype html><html><head><title>Check your inbox</title></head><body>
<h1>Check your inbox</h1><p>Enter the verification code we sent to your e-mail.</p>
<label for="otp">Code</label><input id="otp" name="otp" autocomplete="one-time-code">
<script>setTimeout(function () {
  document.body.innerHTML = "<h1>Thank you for applying!</h1><p>We have received your application.</p>";
}, 2500);</script></body></html>)";

// Serves every fixture form and the answers to their sends.
inline void serveFormFixtures(testserver::Server& site) {
  for (const std::string& name : formFixtures()) {
    site.Reply("GET", "/f/" + name, testserver::Reply::HTML(200, readFixture(name)));
  }
  site.Reply("POST", "/submit", testserver::Reply::HTML(200, kThanksPage));
  site.Reply("POST", "/opened-submit", testserver::Reply::HTML(200, kThanksPage));
  site.Reply("POST", "/code-submit", testserver::Reply::HTML(200, kCodePage));
  site.Reply("POST", "/reject",
             testserver::Reply::HTML(500, "<!doctype html><html><body><p>Something broke.</p></body></html>"));
}

// "METHOD path" of every request after the `after`-th that can carry data
// to the site: any method but GET, HEAD and OPTIONS.
inline std::vector<std::string> sendingRequests(const testserver::Server& site, int64_t after) {
  std::vector<std::string> out;
  for (const testserver::Request& r : site.Log()) {
    if (r.seq <= after || r.method == "GET" || r.method == "HEAD" || r.method == "OPTIONS") continue;
    out.push_back(r.method + " " + r.path);
  }
  return out;
}

// The sequence number of the last request the site received.
inline int64_t lastSeq(const testserver::Server& site) {
  int64_t n = 0;
  for (const testserver::Request& r : site.Log()) n = std::max(n, r.seq);
  return n;
}

// The applicant of the fixture forms.
inline Applicant formApplicant() {
  Applicant a;
  a.Profile.Basics.Name = "Maria da Silva";
  a.Profile.Basics.Email = "maria@example.com";
  a.Profile.Basics.Phone = "+55 11 91234-5678";
  a.Profile.Basics.Location = "São Paulo - SP, Brazil";
  return a;
}

}  // namespace kestrova::apply::testing
