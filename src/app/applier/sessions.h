#pragma once
// Kept sign-ins of the apply browser: the session cookies of the job
// platforms the app keeps signed in, and then every other unpartitioned
// session cookie of the profile, are turned into cookies that last 30
// days, so a sign-in the user made once serves later applications; and the
// quick test of whether a driven browser still answers.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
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
  std::string LinkedInDomain = "linkedin.com";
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
// The sign-ins a browser on the apply profile holds after a plain window:
// known false when no browser could be asked.
struct plainSignIns {
  bool known = false;
  bool google = false;
  bool gupy = false;
  bool solides = false;
};
// How long a browser has to answer a version query to count as alive.
inline constexpr base::Duration kAnswerWait = 2 * base::Second;
// The browser answered a version query within the wait.
bool alive(const cdp::Browser& b, base::Duration wait = kAnswerWait);

// ---- domains ----

// The cookie host (a leading "." dropped, case ignored) is the domain or one
// of its sub-domains; "xlinkedin.com" is not under "linkedin.com".
bool inDomain(std::string_view host, std::string_view domain);
// The LinkedIn domain as its cookies carry it (a setting beside the others).
std::string linkedInDomain();
// The Google domain without its leading dot.
std::string googleDomain();

// ---- cookies as the browser gives them ----

// One cookie of "Storage.getCookies", with the members a copy keeps.
struct browserCookie {
  std::string Name;
  std::string Value;
  std::string Domain;
  std::string Path;
  double Expires = -1;  // seconds since the epoch; meaningless for a session cookie
  bool HTTPOnly = false;
  bool Secure = false;
  bool Session = false;
  std::string SameSite;
  std::string Priority;
};
KESTROVA_JSON(browserCookie, M("name", &Self::Name), M("value", &Self::Value), M("domain", &Self::Domain),
              M("path", &Self::Path), M("expires", &Self::Expires), M("httpOnly", &Self::HTTPOnly),
              M("secure", &Self::Secure), M("session", &Self::Session), M("sameSite", &Self::SameSite, OmitEmpty),
              M("priority", &Self::Priority, OmitEmpty))

// Every cookie of the browser.
base::Result<std::vector<browserCookie>> browserCookies(const base::Context& ctx, const cdp::Browser& b);
// The cookie parameters that set the cookies again as they are: a session
// cookie stays a session cookie (no expiry sent), a lasting one keeps its
// expiry.
base::json::Value cookieParams(const std::vector<browserCookie>& cookies);
// The browser holds a LinkedIn sign-in: a non-empty "li_at" under the
// LinkedIn domain. False when the cookies cannot be read.
bool hasLinkedInSession(const cdp::Browser& b);
// A Google sign-in cookie (one of the Google session names, non-empty,
// under the Google domain) that is a session cookie or outlives now.
bool googleCookieIn(const std::vector<browserCookie>& cookies, base::Time now);

// ---- the cookie database of a profile folder ----

// Microseconds since 1601-01-01 UTC (whole seconds), as the database counts.
int64_t cookieTime(base::Time t);
// The profile's cookie database: "Default/Network/Cookies", else the older
// "Default/Cookies"; empty when neither exists.
std::string cookieFile(const std::string& profileDir);
// Makes every session cookie of the database lasting until the expiry, in
// one transaction; how many changed. Without a database: 0.
base::Result<int64_t> keepCookieFileSessions(const std::string& profileDir, base::Time expiry);
// The Google cookies the database check looks for.
const std::vector<std::string>& googleCheckNames();
// Whether the database holds one of the named cookies under the domain,
// without an expiry or expiring after now; known false when it cannot tell.
struct cookieVerdict {
  bool has = false;
  bool known = false;
};
cookieVerdict cookieFileHas(const std::string& profileDir, const std::vector<std::string>& names,
                            std::string_view domain, base::Time now);

// ---- the LinkedIn seed mark ----

// "linkedin-seed.json": when the LinkedIn sign-in was last looked at for the
// apply profile, and whether it was copied then.
struct seedMark {
  int64_t At = 0;
  bool Seeded = false;
};
KESTROVA_JSON(seedMark, M("at", &Self::At), M("seeded", &Self::Seeded))

// What a launch does about the LinkedIn sign-in.
enum class seedStep {
  stop,      // nothing
  markOwn,   // the apply profile has a sign-in of its own: mark (now, false)
  copy,      // copy the LinkedIn profile's cookies
};
seedStep seedDecision(const seedMark& mark, bool has, base::Time now);
// An unreadable or undecodable mark reads as none.
seedMark readSeedMark(const std::string& path);
void writeSeedMark(const std::string& path, const seedMark& m);

// ---- the Google connection record ----

// "google-connected.json": the time Google was last found connected.
void writeGoogleRecord(const std::string& path, base::Time at);
std::optional<base::Time> readGoogleRecord(const std::string& path);

// The answer of GoogleConnection.
struct GoogleConnection {
  bool Connected = false;
  std::string At;
};
KESTROVA_JSON(GoogleConnection, M("connected", &Self::Connected), M("at", &Self::At))

}  // namespace kestrova::app
