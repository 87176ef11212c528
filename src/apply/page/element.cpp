#include "apply/page/element.h"

#include <random>

#include "apply/page/errors.h"
#include "apply/page/pointer.h"
#include "apply/page/preamble.h"
#include "base/text.h"
#include "base/url.h"
#include "platform/cdp/dom.h"

namespace kestrova::apply {

namespace {

// How long a real click, and scrolling into view, may take.
constexpr base::Duration kClickLimit = 2 * base::Second;
// Each read of the tab while waiting for it.
constexpr base::Duration kReadLimit = 5 * base::Second;
// After a real click that failed or timed out, how long its events may still
// take to reach the page before the state is read again.
constexpr base::Duration kLateClick = 600 * base::Millisecond;
constexpr base::Duration kLatePoll = 50 * base::Millisecond;

const std::string& findScript() {
  static const std::string s = pageFunction("id", "\n  return byMarker(id);");
  return s;
}

const std::string& readScript() {
  static const std::string s = pageFunction("id, kind", R"JS(
  var el = byMarker(id);
  if (!el) return "";
  if (kind === "file") {
    return el.files && el.files.length ? el.files[0].name : "";
  }
  if (kind === "select") {
    var out = [];
    var opts = el.selectedOptions || [];
    for (var i = 0; i < opts.length; i++) {
      if (opts[i].value !== "") out.push(clean(opts[i].textContent));
    }
    return out.join(", ");
  }
  if (kind === "combobox") {
    var near = "";
    var a = el.parentElement;
    for (var n = 0; a && n < 4; n++, a = a.parentElement) {
      near = textOf(a);
      if (near) break;
    }
    return clean((el.value == null ? "" : String(el.value)) + " " + near);
  }
  if (kind === "text" || kind === "textarea") {
    if (el.isContentEditable) return String(el.innerText == null ? el.textContent : el.innerText);
    return el.value == null ? "" : String(el.value);
  }
  return "";)JS");
  return s;
}

// Arms a one-shot watch for a click reaching the element (the element
// itself, something inside it, or through a label). It listens on the
// element's window in the capture phase, so a page that stops the event
// further down cannot hide it. Gives the watch's key.
const char* const kArmScript = R"JS(function () {
  var el = this;
  var win = (el.ownerDocument && el.ownerDocument.defaultView) || window;
  var key = "__ztClickWatch" + Math.random().toString(36).slice(2);
  var rec = {seen: false};
  var h = function (ev) {
    var path = ev.composedPath ? ev.composedPath() : [];
    if (path.indexOf(el) >= 0 || ev.target === el) rec.seen = true;
  };
  win.addEventListener("click", h, true);
  el[key] = {rec: rec, off: function () { win.removeEventListener("click", h, true); }};
  return key;
})JS";

// Whether the watch saw a click; with `done`, the watch is removed. An
// element the page took away meanwhile counts as reached: the page reacted
// to the press, and a click on a detached element could only run stale
// handlers.
const char* const kSeenScript = R"JS(function (key, done) {
  var w = this[key];
  if (!w) return !this.isConnected;
  var seen = w.rec.seen || !this.isConnected;
  if (done) {
    w.off();
    try { delete this[key]; } catch (e) {}
  }
  return seen;
})JS";

const char* const kOwnClickScript = "function () { this.click(); }";
const char* const kScrollScript =
    "function () { this.scrollIntoView({block: 'center', inline: 'center', behavior: 'instant'}); }";

// Whether the click watch saw a click. Only a clear "true" counts.
bool clickSeen(const base::Context& ctx, const element& e, const std::string& key, bool done) {
  base::Result<cdp::RemoteObject> r = e.page.CallFunctionOn(ctx, e.objectID, kSeenScript, {key, done});
  return r && r->Value.is_boolean() && r->Value.get<bool>();
}

// The element's centre in the tab's viewport: inside same-origin frames the
// offsets of every frame's content box are added.
const char* const kCenterScript = R"JS(function () {
  var b = this.getBoundingClientRect();
  var x = b.left + b.width / 2, y = b.top + b.height / 2;
  for (var w = this.ownerDocument.defaultView; w && w.frameElement; w = w.parent) {
    var f = w.frameElement, r = f.getBoundingClientRect(), cs = getComputedStyle(f);
    x += r.left + f.clientLeft + (parseFloat(cs.paddingLeft) || 0);
    y += r.top + f.clientTop + (parseFloat(cs.paddingTop) || 0);
  }
  return [x, y];
})JS";

const base::Error errNoBox = base::Error::New("the element has no box");

// The real click: the element's centre, then move, press and release there.
base::Status realClick(const base::Context& ctx, const element& e) {
  auto [c, cancel] = base::WithTimeout(ctx, kClickLimit);
  base::Result<cdp::RemoteObject> at = e.page.CallFunctionOn(c, e.objectID, kCenterScript);
  base::Status st;
  if (!at) {
    st = base::Fail(at.error());
  } else if (!at->Value.is_array() || at->Value.size() != 2 || !at->Value[0].is_number() ||
             !at->Value[1].is_number()) {
    st = base::Fail(errNoBox);
  } else {
    st = cdp::Click(c, e.page, cdp::Point{at->Value[0].get<double>(), at->Value[1].get<double>()});
  }
  cancel();
  return st;
}

}  // namespace

void point(const base::Context& ctx, const element& e, std::string_view action) {
  point(ctx, e.page, e.objectID, action);
}

base::Status checkDestination(const base::Context& ctx, const cdp::Page& page,
                              const destinationTest& destination) {
  if (!destination) return base::Ok();
  TRY_ASSIGN(cdp::TargetInfo info, cdp::Browser(page.conn()).GetTargetInfo(ctx, page.TargetID()));
  base::Result<base::url::URL> u = base::url::Parse(info.URL);
  if (!u || !destination(*u)) return base::Fail(ErrRecipeNotAuthorized);
  return base::Ok();
}

base::Result<element> el(const base::Context& ctx, const cdp::Page& page, const destinationTest& destination,
                         const std::string& id) {
  TRY(checkDestination(ctx, page, destination));
  cdp::EvalOptions handle;
  handle.ReturnByValue = false;
  handle.AwaitPromise = false;
  TRY_ASSIGN(cdp::RemoteObject global, page.EvaluateObject(ctx, "globalThis", handle));
  base::Result<cdp::RemoteObject> r = page.CallFunctionOn(ctx, global.ObjectID, findScript(), {id}, handle);
  (void)page.Send("Runtime.releaseObject", {{"objectId", global.ObjectID}});  // best effort: a handle of our own
  if (!r) return base::Fail(r.error());
  if (r->Type != "object" || r->Subtype == "null" || r->ObjectID.empty()) return base::Fail(errFieldDisappeared);
  return element{page, r->ObjectID};
}

std::string read(const base::Context& ctx, const cdp::Page& page, const control& c) {
  base::Result<base::json::Value> r = page.CallFunction(ctx, readScript(), {c.ID, c.Kind});
  if (!r || !r->is_string()) return "";
  return r->get<std::string>();
}

void scrollTo(const base::Context& ctx, const element& e) {
  auto [c, cancel] = base::WithTimeout(ctx, kClickLimit);
  (void)e.page.CallFunctionOn(c, e.objectID, kScrollScript);  // scrolling is a courtesy; the click checks itself
  cancel();
}

base::Status clickEl(const base::Context& ctx, const element& e) {
  scrollTo(ctx, e);
  point(ctx, e, "click");
  std::string key;
  if (base::Result<cdp::RemoteObject> armed = e.page.CallFunctionOn(ctx, e.objectID, kArmScript);
      armed && armed->Value.is_string()) {
    key = armed->Value.get<std::string>();
  }
  base::Status real = realClick(ctx, e);
  if (!key.empty()) {
    // The real click is settled before any fallback: a click that did reach
    // the element is never followed by a second one (a checkbox toggled
    // twice ends where it began). A real click that failed or ran out of
    // time may still be on its way, so the state is read again for a while.
    bool seen = clickSeen(ctx, e, key, false);
    if (!seen && !real) {
      base::Time until = base::Now().Add(kLateClick);
      while (!seen && base::Now().Before(until) && base::SleepFor(ctx, kLatePoll)) {
        seen = clickSeen(ctx, e, key, false);
      }
    }
    seen = clickSeen(ctx, e, key, true) || seen;
    if (seen) return base::Ok();
  } else if (real) {
    // No watch could be set (the page refused the script): the real click
    // went through, which is all that can be known.
    return base::Ok();
  }
  TRY(ctx.Err());
  // The real click did not reach the element (covered by an overlay, no
  // box, or the browser could not deliver it): the page's own click.
  base::Result<cdp::RemoteObject> own = e.page.CallFunctionOn(ctx, e.objectID, kOwnClickScript);
  if (own) return base::Ok();
  TRY(ctx.Err());
  // A click that loads another document (a link, a next button that posts
  // its step) takes the element's script context with it, so neither the
  // watch nor the page's own click can run any more. An element that is out
  // of reach right after the click was on the page the click left, even
  // when the browser's answer to the real click was lost with it.
  if (!e.page.CallFunctionOn(ctx, e.objectID, "function () { return true; }")) return base::Ok();
  return base::Fail(own.error());
}

std::string tabAddress(const base::Context& ctx, const cdp::Page& page) {
  auto [c, cancel] = base::WithTimeout(ctx, kReadLimit);
  base::Result<cdp::TargetInfo> info = cdp::Browser(page.conn()).GetTargetInfo(c, page.TargetID());
  cancel();
  return info ? info->URL : "";
}

base::Status waitLoaded(const base::Context& ctx, const cdp::Page& page, base::Duration limit) {
  const base::Time until = base::Now().Add(limit);
  while (true) {
    TRY(ctx.Err());
    {
      auto [c, cancel] = base::WithTimeout(ctx, kReadLimit);
      base::Result<base::json::Value> r = page.Evaluate(c, "document.readyState");
      cancel();
      if (r && r->is_string() && r->get<std::string>() == "complete") return base::Ok();
    }
    if (!base::Now().Before(until)) return base::Ok();
    TRY(base::SleepFor(ctx, 100 * base::Millisecond));
  }
}

base::Status click(const base::Context& ctx, const cdp::Page& page, const destinationTest& destination,
                   const std::string& id) {
  TRY_ASSIGN(element e, el(ctx, page, destination, id));
  return clickEl(ctx, e);
}

base::Status sleep(const base::Context& ctx, base::Duration d) { return base::SleepFor(ctx, d); }

base::Status sleepRand(const base::Context& ctx, base::Duration min, base::Duration max) {
  if (min >= max) return sleep(ctx, min);
  thread_local std::mt19937_64 gen{std::random_device{}()};
  // In unsigned arithmetic the span and the sum cannot overflow: min <= the
  // result < max.
  uint64_t width = static_cast<uint64_t>(max.Nanoseconds()) - static_cast<uint64_t>(min.Nanoseconds());
  std::uniform_int_distribution<uint64_t> span(0, width - 1);
  uint64_t at = static_cast<uint64_t>(min.Nanoseconds()) + span(gen);
  return sleep(ctx, base::Duration(static_cast<int64_t>(at)));
}

std::string humanize(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 8);
  char32_t prev = 0;
  for (const auto& r : base::Runes(name)) {
    char32_t c = r.rune;
    if (c == '-' || c == '.' || c == '[' || c == ']' || c == '_') {
      out.push_back(' ');
    } else {
      if (base::IsUpper(c) && prev != 0 && base::IsLower(prev)) out.push_back(' ');
      out.append(name.substr(r.pos, r.size));
    }
    prev = c;
  }
  return out;
}

}  // namespace kestrova::apply
