#include "app/applier/sessions.h"

#include <mutex>

#include "base/context.h"
#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "linkedin/linkedin.h"
#include "store/sqlite.h"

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

bool alive(const cdp::Browser& b, base::Duration wait) {
  if (!b.valid()) return false;
  auto [ctx, cancel] = base::WithTimeout(base::Background(), wait);
  bool ok = b.GetVersion(ctx).has_value();
  cancel();
  return ok;
}

}  // namespace kestrova::app

// ---- domains, cookies and the profile's records ----

namespace kestrova::app {

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochGap = 11644473600;

}  // namespace

const std::vector<std::string>& googleCheckNames() {
  static const std::vector<std::string> names = {"SID", "__Secure-1PSID", "__Secure-3PSID"};
  return names;
}

bool inDomain(std::string_view host, std::string_view domain) {
  std::string h = base::ToLower(host);
  std::string d = base::ToLower(domain);
  if (h.starts_with('.')) h.erase(0, 1);
  if (d.starts_with('.')) d.erase(0, 1);
  if (d.empty() || h.empty()) return false;
  return h == d || (h.size() > d.size() && h.ends_with(d) && h[h.size() - d.size() - 1] == '.');
}

std::string linkedInDomain() { return linkedin::Domain(); }

std::string googleDomain() {
  std::string d = currentSessionSettings().GoogleDomain;
  if (d.starts_with('.')) d.erase(0, 1);
  return d;
}

base::Result<std::vector<browserCookie>> browserCookies(const base::Context& ctx, const cdp::Browser& b) {
  TRY_ASSIGN(json::Value r, b.Call(ctx, "Storage.getCookies"));
  std::vector<browserCookie> out;
  auto it = r.find("cookies");
  if (it == r.end() || !it->is_array()) return out;
  TRY(base::json::Unmarshal(it->dump(), out));
  return out;
}

json::Value cookieParams(const std::vector<browserCookie>& cookies) {
  json::Value list = json::Value::array();
  for (const browserCookie& c : cookies) {
    json::Value p = json::Value::object();
    p["name"] = c.Name;
    p["value"] = c.Value;
    p["domain"] = c.Domain;
    p["path"] = c.Path;
    p["secure"] = c.Secure;
    p["httpOnly"] = c.HTTPOnly;
    if (!c.SameSite.empty()) p["sameSite"] = c.SameSite;
    if (!c.Priority.empty()) p["priority"] = c.Priority;
    // No expiry keeps a session cookie one: it ends with the browser as it
    // did in the profile it came from.
    if (!c.Session) p["expires"] = c.Expires;
    list.push_back(std::move(p));
  }
  return list;
}

bool hasLinkedInSession(const cdp::Browser& b) {
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 10 * base::Second);
  base::Result<std::vector<browserCookie>> all = browserCookies(ctx, b);
  cancel();
  if (!all) return false;
  std::string domain = linkedInDomain();
  for (const browserCookie& c : *all) {
    if (c.Name == "li_at" && !c.Value.empty() && inDomain(c.Domain, domain)) return true;
  }
  return false;
}

bool googleCookieIn(const std::vector<browserCookie>& cookies, base::Time now) {
  const std::set<std::string, std::less<>>& names = googleSession().cookies;
  std::string domain = googleDomain();
  double second = static_cast<double>(now.Unix());
  for (const browserCookie& c : cookies) {
    if (c.Value.empty() || !names.contains(c.Name) || !inDomain(c.Domain, domain)) continue;
    if (c.Session || c.Expires > second) return true;
  }
  return false;
}

int64_t cookieTime(base::Time t) { return (t.Unix() + kEpochGap) * 1000000; }

std::string cookieFile(const std::string& profileDir) {
  for (const char* rel : {"/Default/Network/Cookies", "/Default/Cookies"}) {
    std::string path = profileDir + rel;
    if (base::Exists(path)) return path;
  }
  return "";
}

base::Result<int64_t> keepCookieFileSessions(const std::string& profileDir, base::Time expiry) {
  std::string path = cookieFile(profileDir);
  if (path.empty()) return int64_t{0};
  TRY_ASSIGN(store::sqlite::Conn db, store::sqlite::Conn::Open(store::sqlite::FileURI(path), false));
  // A browser still writing the file holds its lock a moment longer.
  TRY(db.Script("PRAGMA busy_timeout = 5000"));
  std::vector<int64_t> ids;
  TRY(db.Query("SELECT rowid FROM cookies WHERE is_persistent = 0", {}, [&](const store::sqlite::Row& row) {
    ids.push_back(row.Int(0));
    return base::Ok();
  }));
  if (ids.empty()) return int64_t{0};
  TRY(db.Script("BEGIN"));
  int64_t expires = cookieTime(expiry);
  for (int64_t id : ids) {
    base::Result<store::sqlite::ExecResult> r = db.Exec(
        "UPDATE cookies SET expires_utc = ?, has_expires = 1, is_persistent = 1 WHERE rowid = ?", {expires, id});
    if (!r) {
      (void)db.Script("ROLLBACK");  // the update's own error is the one to report
      return base::Fail(r.error());
    }
  }
  TRY(db.Script("COMMIT"));
  return static_cast<int64_t>(ids.size());
}

cookieVerdict cookieFileHas(const std::string& profileDir, const std::vector<std::string>& names,
                            std::string_view domain, base::Time now) {
  std::string path = cookieFile(profileDir);
  if (path.empty() || names.empty()) return {};
  base::Result<store::sqlite::Conn> db =
      store::sqlite::Conn::Open(store::sqlite::FileURI(path) + "?mode=ro&immutable=1", false);
  if (!db) return {};
  // The host test is made here rather than with LIKE, so only the domain
  // itself and its sub-domains count.
  std::string sql = "SELECT host_key FROM cookies WHERE name IN (";
  std::vector<store::sqlite::Arg> args;
  for (size_t i = 0; i < names.size(); ++i) {
    sql += i == 0 ? "?" : ",?";
    args.emplace_back(names[i]);
  }
  sql += ") AND (has_expires = 0 OR expires_utc > ?)";
  args.emplace_back(cookieTime(now));
  bool has = false;
  base::Status s = db->Query(sql, args, [&](const store::sqlite::Row& row) {
    if (inDomain(row.TextView(0), domain)) has = true;
    return base::Ok();
  });
  if (!s) return {};
  return {has, true};
}

seedStep seedDecision(const seedMark& mark, bool has, base::Time now) {
  int64_t age = now.Unix() - mark.At;
  if (mark.At == 0) return has ? seedStep::markOwn : seedStep::copy;
  if (mark.Seeded) {
    if (!has) return seedStep::copy;
    return age < 7 * 24 * 3600 ? seedStep::stop : seedStep::copy;
  }
  if (has) return seedStep::stop;
  return age < 6 * 3600 ? seedStep::stop : seedStep::copy;
}

seedMark readSeedMark(const std::string& path) {
  seedMark m;
  base::Result<std::string> text = base::ReadFile(path, 1 << 16);
  if (!text) return m;
  seedMark read;
  if (base::json::Unmarshal(*text, read)) m = read;
  return m;
}

void writeSeedMark(const std::string& path, const seedMark& m) {
  base::Result<std::string> text = base::json::Marshal(m);
  if (text) (void)base::WriteFileAtomic(path, *text, 0600);  // a lost mark only means another look next launch
}

void writeGoogleRecord(const std::string& path, base::Time at) {
  (void)base::WriteFileAtomic(path, base::FormatRFC3339(at) + "\n", 0600);  // the cookies still tell
}

std::optional<base::Time> readGoogleRecord(const std::string& path) {
  base::Result<std::string> text = base::ReadFile(path, 1 << 12);
  if (!text) return std::nullopt;
  base::Result<base::Time> t = base::ParseRFC3339(base::TrimSpace(*text));
  if (!t) return std::nullopt;
  return *t;
}

}  // namespace kestrova::app
