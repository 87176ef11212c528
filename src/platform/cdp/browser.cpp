/*
 * Turns typed calls into DevTools protocol commands on one shared connection, and the JSON replies
 * back into structs, ids or a status. Session passes its own id along with what it sends; Browser
 * inherits that with an empty id, so its commands reach the browser itself. A usable tab takes two
 * commands, create and then attach; NewPage joins them and closes the tab when the second step
 * fails.
 */
#include "platform/cdp/browser.h"

#include "base/format.h"
#include "platform/cdp/page.h"

namespace kestrova::cdp {

// A handle without a connection gives ErrClosed, the same error as a browser that went away, so
// callers need one check for both.
base::Result<json::Value> Session::Call(const base::Context& ctx, std::string_view method,
                                        json::Value params) const {
  if (!conn_) return base::Fail(ErrClosed);
  return conn_->Call(ctx, id_, method, std::move(params));
}

base::Status Session::Send(std::string_view method, json::Value params) const {
  if (!conn_) return base::Fail(ErrClosed);
  return conn_->Send(id_, method, std::move(params));
}

std::unique_ptr<Subscription> Session::Subscribe(std::vector<std::string> methods) const {
  if (!conn_) return nullptr;
  return conn_->Subscribe(id_, std::move(methods));
}

base::Result<Version> Browser::GetVersion(const base::Context& ctx) const {
  TRY_ASSIGN(json::Value r, Call(ctx, "Browser.getVersion"));
  return Decode<Version>(r);
}

// Flags and a context id go out only when set, which leaves the browser's defaults for the rest;
// an empty URL becomes about:blank because the command requires one. The result is just an id:
// Attach has to follow before the page can be driven.
base::Result<std::string> Browser::CreateTarget(const base::Context& ctx, const TargetOptions& opts) const {
  json::Value p = {{"url", opts.URL.empty() ? std::string("about:blank") : opts.URL}};
  if (opts.Background) p["background"] = true;
  if (opts.NewWindow) p["newWindow"] = true;
  if (!opts.BrowserContextID.empty()) p["browserContextId"] = opts.BrowserContextID;
  TRY_ASSIGN(json::Value r, Call(ctx, "Target.createTarget", std::move(p)));
  return GetString(r, "targetId");
}

// With flatten the new session shares this connection and its messages are told apart by
// sessionId, so the Page is built from conn() and that id.
base::Result<Page> Browser::Attach(const base::Context& ctx, const std::string& target_id) const {
  TRY_ASSIGN(json::Value r,
             Call(ctx, "Target.attachToTarget", {{"targetId", target_id}, {"flatten", true}}));
  TRY_ASSIGN(std::string sid, GetString(r, "sessionId"));
  return Page(conn(), std::move(sid), target_id);
}

namespace {
// How long the browser may take to make a tab once asked.
constexpr base::Duration kCreateLimit = 10 * base::Second;
// How long closing a tab that is not wanted may take.
constexpr base::Duration kCloseLimit = 5 * base::Second;
}  // namespace

base::Result<Page> Browser::NewPage(const base::Context& ctx, const TargetOptions& opts) const {
  // A caller that has already ended gets its error here, before any tab is asked for.
  if (ctx.Done()) return base::Fail(ctx.Err().error());
  // Once asked, the browser makes the tab whatever becomes of the caller: a
  // caller's context that ended while the answer was on its way would leave
  // a tab open that nobody knows the id of. So the answer is waited for
  // under a limit of its own (the caller's values kept), and the caller's
  // end is looked at after.
  base::Result<std::string> created = [&] {
    auto [c, cancel] = base::WithTimeout(base::WithoutCancel(ctx), kCreateLimit);
    base::Result<std::string> id = CreateTarget(c, opts);
    cancel();
    return id;
  }();
  TRY_ASSIGN(std::string id, std::move(created));
  // With a caller's deadline of 1 s and an answer after 2 s, the id is known here but ctx is done:
  // the attach is skipped and the tab is closed like one whose attach failed.
  base::Result<Page> page = ctx.Done() ? base::Result<Page>(base::Fail(ctx.Err().error())) : Attach(ctx, id);
  // The outcome of the close is dropped, so the caller sees the error of its context or of the
  // attach.
  if (!page) {
    // The caller's context may be what failed: the close gets its own.
    auto [c, cancel] = base::WithTimeout(base::Background(), kCloseLimit);
    (void)CloseTarget(c, id);
    cancel();
  }
  return page;
}

base::Status Browser::CloseTarget(const base::Context& ctx, const std::string& target_id) const {
  TRY(Call(ctx, "Target.closeTarget", {{"targetId", target_id}}));
  return base::Ok();
}

base::Result<std::vector<TargetInfo>> Browser::Targets(const base::Context& ctx) const {
  TRY_ASSIGN(json::Value r, Call(ctx, "Target.getTargets"));
  return Decode<std::vector<TargetInfo>>(Member(r, "targetInfos"));
}

base::Result<TargetInfo> Browser::GetTargetInfo(const base::Context& ctx, const std::string& target_id) const {
  json::Value p = json::Value::object();
  if (!target_id.empty()) p["targetId"] = target_id;
  TRY_ASSIGN(json::Value r, Call(ctx, "Target.getTargetInfo", std::move(p)));
  return Decode<TargetInfo>(Member(r, "targetInfo"));
}

base::Status Browser::SetDiscoverTargets(const base::Context& ctx, bool discover) const {
  TRY(Call(ctx, "Target.setDiscoverTargets", {{"discover", discover}}));
  return base::Ok();
}

base::Result<std::vector<Cookie>> Browser::GetCookies(const base::Context& ctx) const {
  TRY_ASSIGN(json::Value r, Call(ctx, "Storage.getCookies"));
  return Decode<std::vector<Cookie>>(Member(r, "cookies"));
}

base::Status Browser::SetCookies(const base::Context& ctx, const std::vector<Cookie>& cookies) const {
  TRY_ASSIGN(std::string text, json::Marshal(cookies));
  json::Value list;
  try {
    list = json::Value::parse(text);
  } catch (const std::exception& e) {
    return base::Fail(base::Errorf("cdp: cookies: %s", e.what()));
  }
  for (auto& c : list) {
    // Expires is written for every cookie, and its default of -1 means a session cookie, which the
    // command expects as a missing member. An Expires of 0 is not negative and is sent as it is.
    if (c["expires"].is_number() && c["expires"].get<double>() < 0) c.erase("expires");
  }
  TRY(Call(ctx, "Storage.setCookies", {{"cookies", std::move(list)}}));
  return base::Ok();
}

base::Status Browser::ClearCookies(const base::Context& ctx) const {
  TRY(Call(ctx, "Storage.clearCookies"));
  return base::Ok();
}

base::Result<int64_t> Browser::WindowForTarget(const base::Context& ctx, const std::string& target_id) const {
  TRY_ASSIGN(json::Value r, Call(ctx, "Browser.getWindowForTarget", {{"targetId", target_id}}));
  return GetInt(r, "windowId");
}

base::Status Browser::SetWindowBounds(const base::Context& ctx, int64_t window_id,
                                      const WindowBounds& b) const {
  // Any negative value counts as unset, not just -1. Width 800 and Height 600 with the rest left
  // alone send only those two, so the window keeps its place.
  json::Value bounds = json::Value::object();
  if (b.Left >= 0) bounds["left"] = b.Left;
  if (b.Top >= 0) bounds["top"] = b.Top;
  if (b.Width >= 0) bounds["width"] = b.Width;
  if (b.Height >= 0) bounds["height"] = b.Height;
  if (!b.WindowState.empty()) bounds["windowState"] = b.WindowState;
  TRY(Call(ctx, "Browser.setWindowBounds", {{"windowId", window_id}, {"bounds", std::move(bounds)}}));
  return base::Ok();
}

base::Result<std::string> Browser::CreateBrowserContext(const base::Context& ctx) const {
  TRY_ASSIGN(json::Value r, Call(ctx, "Target.createBrowserContext", {{"disposeOnDetach", true}}));
  return GetString(r, "browserContextId");
}

base::Status Browser::DisposeBrowserContext(const base::Context& ctx, const std::string& id) const {
  TRY(Call(ctx, "Target.disposeBrowserContext", {{"browserContextId", id}}));
  return base::Ok();
}

base::Status Browser::Close(const base::Context& ctx) const {
  // Runs before the command, since afterwards the browser may already be gone. Without a
  // connection the hooks are skipped, Call gives ErrClosed and Close still returns Ok.
  if (conn()) conn()->RunBeforeExit();
  base::Result<json::Value> r = Call(ctx, "Browser.close");
  // The browser may exit before its reply is written: a closed pipe right
  // after asking is the answer we wanted.
  if (!r && !base::Is(r.error(), ErrClosed)) return base::Fail(r.error());
  return base::Ok();
}

// Takes any Session because the setting belongs to one session: the related targets of a tab are
// covered only once it is set on that tab's session too.
base::Status SetAutoAttach(const base::Context& ctx, const Session& s, bool auto_attach,
                           bool wait_for_debugger) {
  TRY(s.Call(ctx, "Target.setAutoAttach",
             {{"autoAttach", auto_attach}, {"waitForDebuggerOnStart", wait_for_debugger}, {"flatten", true}}));
  return base::Ok();
}

}  // namespace kestrova::cdp
