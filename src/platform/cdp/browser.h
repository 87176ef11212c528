#pragma once
// Sessions and the browser-level helpers: targets (create, attach, close,
// list), windows, cookies, browser contexts.
//
// A Session is a cheap, copyable handle: the shared connection plus a flat
// session id ("" for the browser itself) and, for a target, its target id.
// Handles do not own what they name: closing a target is an explicit call.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "platform/cdp/conn.h"

namespace kestrova::cdp {

class Page;

class Session {
 public:
  Session() = default;
  Session(std::shared_ptr<Conn> conn, std::string session_id, std::string target_id = {})
      : conn_(std::move(conn)), id_(std::move(session_id)), target_(std::move(target_id)) {}

  base::Result<json::Value> Call(const base::Context& ctx, std::string_view method,
                                 json::Value params = nullptr) const;
  // Sends without waiting for the reply (a target paused at start, say).
  base::Status Send(std::string_view method, json::Value params = nullptr) const;
  // This session's events (only `methods` when not empty). Subscribe
  // before sending the command that causes them (see Page::Navigate).
  // Null for a handle without a connection (!valid()).
  std::unique_ptr<Subscription> Subscribe(std::vector<std::string> methods = {}) const;
  const std::string& ID() const { return id_; }
  const std::string& TargetID() const { return target_; }
  const std::shared_ptr<Conn>& conn() const { return conn_; }
  bool valid() const { return conn_ != nullptr; }

 private:
  std::shared_ptr<Conn> conn_;
  std::string id_;
  std::string target_;
};

// Target.TargetInfo.
struct TargetInfo {
  std::string TargetID;
  std::string Type;
  std::string Title;
  std::string URL;
  bool Attached = false;
  std::string OpenerID;
  std::string BrowserContextID;
};
KESTROVA_JSON(TargetInfo, M("targetId", &Self::TargetID), M("type", &Self::Type),
              M("title", &Self::Title), M("url", &Self::URL), M("attached", &Self::Attached),
              M("openerId", &Self::OpenerID, OmitEmpty),
              M("browserContextId", &Self::BrowserContextID, OmitEmpty))

// Browser.getVersion.
struct Version {
  std::string ProtocolVersion;
  std::string Product;
  std::string Revision;
  std::string UserAgent;
  std::string JSVersion;
};
KESTROVA_JSON(Version, M("protocolVersion", &Self::ProtocolVersion), M("product", &Self::Product),
              M("revision", &Self::Revision), M("userAgent", &Self::UserAgent),
              M("jsVersion", &Self::JSVersion))

// Network.Cookie / Network.CookieParam (the members both have).
struct Cookie {
  std::string Name;
  std::string Value;
  std::string Domain;
  std::string Path;
  double Expires = -1;  // seconds since the epoch; -1: a session cookie
  bool HTTPOnly = false;
  bool Secure = false;
  std::string SameSite;  // "Strict", "Lax", "None" or empty
  std::string Priority;  // "Low", "Medium", "High" or empty (the browser's default)
};
KESTROVA_JSON(Cookie, M("name", &Self::Name), M("value", &Self::Value), M("domain", &Self::Domain),
              M("path", &Self::Path), M("expires", &Self::Expires), M("httpOnly", &Self::HTTPOnly),
              M("secure", &Self::Secure), M("sameSite", &Self::SameSite, OmitEmpty),
              M("priority", &Self::Priority, OmitEmpty))

// Browser.Bounds; members left at -1 (or empty) are not sent.
struct WindowBounds {
  int64_t Left = -1, Top = -1, Width = -1, Height = -1;
  std::string WindowState;  // "normal", "minimized", "maximized", "fullscreen"
};

struct TargetOptions {
  std::string URL = "about:blank";
  bool Background = false;
  bool NewWindow = false;
  std::string BrowserContextID;
};

class Browser : public Session {
 public:
  Browser() = default;
  explicit Browser(std::shared_ptr<Conn> conn) : Session(std::move(conn), "") {}

  base::Result<Version> GetVersion(const base::Context& ctx) const;
  // Target.createTarget: the new target's id.
  base::Result<std::string> CreateTarget(const base::Context& ctx, const TargetOptions& opts = {}) const;
  // Target.attachToTarget with flat sessions.
  base::Result<Page> Attach(const base::Context& ctx, const std::string& target_id) const;
  // A new tab, attached. A tab that was made but could not be attached is
  // closed again.
  base::Result<Page> NewPage(const base::Context& ctx, const TargetOptions& opts = {}) const;
  base::Status CloseTarget(const base::Context& ctx, const std::string& target_id) const;
  base::Result<std::vector<TargetInfo>> Targets(const base::Context& ctx) const;
  // Target.getTargetInfo; an empty id asks about the browser's own target.
  base::Result<TargetInfo> GetTargetInfo(const base::Context& ctx, const std::string& target_id = {}) const;
  base::Status SetDiscoverTargets(const base::Context& ctx, bool discover) const;
  // Storage.getCookies / setCookies / clearCookies (the default context).
  base::Result<std::vector<Cookie>> GetCookies(const base::Context& ctx) const;
  base::Status SetCookies(const base::Context& ctx, const std::vector<Cookie>& cookies) const;
  base::Status ClearCookies(const base::Context& ctx) const;
  // Browser.getWindowForTarget: the window id.
  base::Result<int64_t> WindowForTarget(const base::Context& ctx, const std::string& target_id) const;
  base::Status SetWindowBounds(const base::Context& ctx, int64_t window_id, const WindowBounds& b) const;
  base::Result<std::string> CreateBrowserContext(const base::Context& ctx) const;
  base::Status DisposeBrowserContext(const base::Context& ctx, const std::string& id) const;
  // Browser.close: asks the browser to exit, once the connection's
  // before-exit hooks ran (Conn::BeforeExit).
  base::Status Close(const base::Context& ctx) const;
};

// Target.setAutoAttach on a session (the browser's or a target's): new
// related targets are attached with flat sessions, optionally paused until
// Runtime.runIfWaitingForDebugger.
base::Status SetAutoAttach(const base::Context& ctx, const Session& s, bool auto_attach,
                           bool wait_for_debugger);

}  // namespace kestrova::cdp
