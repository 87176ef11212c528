#pragma once
// Kept sign-ins of the apply browser: the session cookies of the job
// platforms the app keeps signed in, and then every other unpartitioned
// session cookie of the profile, are turned into cookies that last 30
// days, so a sign-in the user made once serves later applications; and the
// quick test of whether a driven browser still answers.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "base/time.h"
#include "platform/cdp/browser.h"

namespace kestrova::app {

// One platform whose sign-in the app keeps.
struct siteSession {
  std::string domain;  // the cookie domain with its leading dot, compared exactly
  std::string token;   // the cookie whose non-empty value means signed in
  std::set<std::string, std::less<>> cookies;  // the cookies of the sign-in
};

// The cookie domains of the platforms and the Sólides sign-in page (a
// setting; tests point them at fixture names).
struct sessionSettings {
  std::string GupyDomain = ".gupy.io";
  std::string SolidesDomain = ".solides.com.br";
  std::string GoogleDomain = ".google.com";
  std::string SolidesSignIn = "https://vagas.solides.com.br/sign-in";
};
void setSessionSettings(sessionSettings s);
sessionSettings currentSessionSettings();

siteSession gupySession();
siteSession solidesSession();
siteSession googleSession();
// The platforms kept before every run: Gupy, then Sólides.
std::vector<siteSession> keptSessions();

// How long a cookie made lasting lives.
inline constexpr int64_t kKeptCookieSeconds = 30 * 24 * 60 * 60;

// Whether the platform's sign-in cookie is present; when it is, its session
// cookies become lasting ones. A cookie read or write that fails changes
// nothing and answers false.
bool keepSession(const cdp::Browser& b, const std::string& domain, const std::string& token,
                 const std::set<std::string, std::less<>>& cookies);
bool keepSession(const cdp::Browser& b, const siteSession& s);
// Makes every unpartitioned session cookie lasting; how many (0 on any
// failure).
int64_t keepEverySession(const cdp::Browser& b);
// The kept platforms, then every session cookie.
void keepSessions(const cdp::Browser& b);
// The browser answered a version query within 2 seconds.
bool alive(const cdp::Browser& b);

}  // namespace kestrova::app
