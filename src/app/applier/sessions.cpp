#include "app/applier/sessions.h"

#include <mutex>

#include "base/context.h"
#include "base/json.h"

namespace kestrova::app {

namespace json = base::json;

namespace {

std::mutex settingsMu;
sessionSettings& settings() {
  static sessionSettings s;
  return s;
}

bool isSession(const json::Value& c) {
  auto it = c.find("session");
  return it != c.end() && it->is_boolean() && it->get<bool>();
}

std::string text(const json::Value& c, const char* key) {
  auto it = c.find(key);
  return it != c.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A lasting copy of a session cookie: same name, value, domain, path,
// flags and same-site mode, expiring kKeptCookieSeconds from now.
json::Value lasting(const json::Value& c, bool with_priority) {
  json::Value out = json::Value::object();
  out["name"] = text(c, "name");
  out["value"] = text(c, "value");
  out["domain"] = text(c, "domain");
  out["path"] = text(c, "path");
  out["secure"] = c.value("secure", false);
  out["httpOnly"] = c.value("httpOnly", false);
  if (std::string same = text(c, "sameSite"); !same.empty()) out["sameSite"] = same;
  if (with_priority) {
    if (std::string prio = text(c, "priority"); !prio.empty()) out["priority"] = prio;
  }
  out["expires"] = static_cast<double>(base::Now().Unix() + kKeptCookieSeconds);
  return out;
}

base::Result<json::Value> allCookies(const cdp::Browser& b) {
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 10 * base::Second);
  base::Result<json::Value> r = b.Call(ctx, "Storage.getCookies");
  cancel();
  if (!r) return r;
  auto it = r->find("cookies");
  if (it == r->end() || !it->is_array()) return json::Value::array();
  return *it;
}

bool writeCookies(const cdp::Browser& b, json::Value list) {
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 10 * base::Second);
  json::Value params = json::Value::object();
  params["cookies"] = std::move(list);
  base::Result<json::Value> r = b.Call(ctx, "Storage.setCookies", std::move(params));
  cancel();
  return r.has_value();
}

}  // namespace

void setSessionSettings(sessionSettings s) {
  std::lock_guard lock(settingsMu);
  settings() = std::move(s);
}

sessionSettings currentSessionSettings() {
  std::lock_guard lock(settingsMu);
  return settings();
}

siteSession gupySession() {
  return {currentSessionSettings().GupyDomain, "candidate_secure_token",
          {"candidate_secure_token", "candidate_logged_in"}};
}

siteSession solidesSession() {
  return {currentSessionSettings().SolidesDomain, "token",
          {"token", "idToken", "accessToken", "refreshToken", "token_expiration", "expiresIn"}};
}

siteSession googleSession() {
  return {currentSessionSettings().GoogleDomain, "SID",
          {"SID", "HSID", "SSID", "APISID", "SAPISID", "__Secure-1PSID", "__Secure-3PSID"}};
}

std::vector<siteSession> keptSessions() { return {gupySession(), solidesSession()}; }

bool keepSession(const cdp::Browser& b, const std::string& domain, const std::string& token,
                 const std::set<std::string, std::less<>>& cookies) {
  base::Result<json::Value> all = allCookies(b);
  if (!all) return false;
  bool signed_in = false;
  json::Value copies = json::Value::array();
  for (const json::Value& c : *all) {
    if (!c.is_object() || text(c, "domain") != domain) continue;
    std::string name = text(c, "name");
    if (!cookies.contains(name)) continue;
    if (name == token && !text(c, "value").empty()) signed_in = true;
    if (isSession(c)) copies.push_back(lasting(c, false));
  }
  // A half-finished sign-in is never made lasting.
  if (signed_in && !copies.empty()) (void)writeCookies(b, std::move(copies));  // a failed write keeps them as they were
  return signed_in;
}

bool keepSession(const cdp::Browser& b, const siteSession& s) { return keepSession(b, s.domain, s.token, s.cookies); }

int64_t keepEverySession(const cdp::Browser& b) {
  base::Result<json::Value> all = allCookies(b);
  if (!all) return 0;
  json::Value copies = json::Value::array();
  for (const json::Value& c : *all) {
    if (!c.is_object() || !isSession(c)) continue;
    // A partitioned cookie belongs to one embedding site; it stays as it is.
    if (c.contains("partitionKey") || c.value("partitionKeyOpaque", false)) continue;
    copies.push_back(lasting(c, true));
  }
  int64_t n = static_cast<int64_t>(copies.size());
  if (n == 0 || !writeCookies(b, std::move(copies))) return 0;
  return n;
}

void keepSessions(const cdp::Browser& b) {
  for (const siteSession& s : keptSessions()) (void)keepSession(b, s);
  (void)keepEverySession(b);
}

bool alive(const cdp::Browser& b) {
  if (!b.valid()) return false;
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 2 * base::Second);
  bool ok = b.GetVersion(ctx).has_value();
  cancel();
  return ok;
}

}  // namespace kestrova::app
