/*
 * Turns typed calls into browser protocol commands sent through a Page or Session, and unpacks the
 * replies. Element lookups run a script in the page and return object handles, which the file,
 * node id and geometry calls take as input. Clicks and key presses are built from single input
 * events sent through one helper that limits the wait for an answer. For interception, a caller
 * enables patterns, decodes each paused event and answers it by its request id. No state is kept
 * here between calls.
 */
#include "platform/cdp/dom.h"

#include "base/format.h"
#include "base/hash.h"

namespace kestrova::cdp {
namespace {

// Collects matches in the document and in every open shadow root below it.
// The selector arrives as an argument, never as script text.
constexpr const char* kQueryAll = R"JS(function(selector, firstOnly) {
  const out = [];
  const visit = (root) => {
    for (const el of root.querySelectorAll(selector)) {
      out.push(el);
      if (firstOnly) return true;
    }
    for (const el of root.querySelectorAll('*')) {
      if (el.shadowRoot && visit(el.shadowRoot)) return true;
    }
    return false;
  };
  visit(document);
  return firstOnly ? (out[0] || null) : out;
})JS";

// An input call under its own limit (kInputLimit).
base::Status inputCall(const base::Context& ctx, const Page& p, std::string_view method, json::Value params) {
  auto [c, cancel] = base::WithTimeout(ctx, kInputLimit);
  base::Result<json::Value> r = p.Call(c, method, std::move(params));
  // Must be read before cancel(), which ends c itself. Checking ctx too tells whose limit ran out:
  // with 60 s left to the caller and no answer after 5 s, only c is done and the error wraps
  // ErrInputUnanswered. With 2 s left, ctx is done as well and the call's own error passes
  // through.
  const bool unanswered = !r && c.Done() && !ctx.Done();
  cancel();
  if (unanswered) return base::Fail(base::Errorf("%w (%s)", ErrInputUnanswered, method));
  if (!r) return base::Fail(r.error());
  return base::Ok();
}

}  // namespace

base::Result<std::optional<std::string>> Query(const base::Context& ctx, const Page& p,
                                               const std::string& selector) {
  EvalOptions o;
  o.ReturnByValue = false;
  // The handle only tells the browser which execution context to run kQueryAll in; the script
  // itself uses the global document, not this.
  TRY_ASSIGN(RemoteObject doc, p.EvaluateObject(ctx, "document", o));
  base::Result<RemoteObject> r = p.CallFunctionOn(ctx, doc.ObjectID, kQueryAll, {selector, true}, o);
  (void)p.Send("Runtime.releaseObject", {{"objectId", doc.ObjectID}});
  if (!r) return base::Fail(r.error());
  // A null from the script has no object id; that is a successful search without a match.
  if (r->ObjectID.empty()) return std::optional<std::string>();
  return std::optional<std::string>(r->ObjectID);
}

base::Result<std::vector<std::string>> QueryAll(const base::Context& ctx, const Page& p,
                                                const std::string& selector) {
  EvalOptions o;
  o.ReturnByValue = false;
  TRY_ASSIGN(RemoteObject doc, p.EvaluateObject(ctx, "document", o));
  base::Result<RemoteObject> list = p.CallFunctionOn(ctx, doc.ObjectID, kQueryAll, {selector, false}, o);
  (void)p.Send("Runtime.releaseObject", {{"objectId", doc.ObjectID}});
  if (!list) return base::Fail(list.error());
  // Listing the array's own properties gives each element a handle of its own, so releasing the
  // array handle afterwards does not lose them.
  base::Result<json::Value> props =
      p.Call(ctx, "Runtime.getProperties", {{"objectId", list->ObjectID}, {"ownProperties", true}});
  (void)p.Send("Runtime.releaseObject", {{"objectId", list->ObjectID}});
  if (!props) return base::Fail(props.error());
  std::vector<std::pair<int64_t, std::string>> found;
  for (const auto& prop : Member(*props, "result")) {
    const json::Value& name = Member(prop, "name");
    const json::Value& id = Member(Member(prop, "value"), "objectId");
    if (!name.is_string() || !id.is_string()) continue;
    const std::string n = name.get<std::string>();
    // Keeps array indices and drops names such as length. At most nine digits, up to 999999999,
    // cannot overflow std::stoll.
    if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos || n.size() > 9) continue;
    found.emplace_back(std::stoll(n), id.get<std::string>());
  }
  // Numeric order restores the order of the script's array; as strings, "10" would come before
  // "2".
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  for (auto& [i, id] : found) out.push_back(std::move(id));
  return out;
}

base::Result<int64_t> BackendNodeID(const base::Context& ctx, const Page& p, const std::string& object_id) {
  TRY_ASSIGN(json::Value r, p.Call(ctx, "DOM.describeNode", {{"objectId", object_id}}));
  return GetInt(Member(r, "node"), "backendNodeId");
}

base::Status SetFileInputFiles(const base::Context& ctx, const Page& p, const std::string& object_id,
                               const std::vector<std::string>& paths) {
  TRY(p.Call(ctx, "DOM.setFileInputFiles", {{"files", paths}, {"objectId", object_id}}));
  return base::Ok();
}

base::Status SetFileChooserFiles(const base::Context& ctx, const Page& p, int64_t backend_node_id,
                                 const std::vector<std::string>& paths) {
  TRY(p.Call(ctx, "DOM.setFileInputFiles", {{"files", paths}, {"backendNodeId", backend_node_id}}));
  return base::Ok();
}

// Scrolls before measuring, because getBoundingClientRect is relative to the viewport, as are the
// coordinates mouse events take. A box at left 40, top 40, 100 wide and 40 high gives (90, 60).
// The point goes stale once the page scrolls or its layout shifts.
base::Result<Point> ElementCenter(const base::Context& ctx, const Page& p, const std::string& object_id) {
  EvalOptions o;
  TRY_ASSIGN(RemoteObject r,
             p.CallFunctionOn(ctx, object_id,
                              "function() { this.scrollIntoView({block: 'center', inline: 'center'});"
                              " const b = this.getBoundingClientRect();"
                              " return [b.left + b.width / 2, b.top + b.height / 2]; }",
                              {}, o));
  if (!r.Value.is_array() || r.Value.size() != 2 || !r.Value[0].is_number() || !r.Value[1].is_number()) {
    return base::Fail(base::Error::New("cdp: the element has no box"));
  }
  return Point{r.Value[0].get<double>(), r.Value[1].get<double>()};
}

base::Status MouseEvent(const base::Context& ctx, const Page& p, const std::string& type, Point at,
                        const std::string& button, int clicks) {
  json::Value params = {{"type", type}, {"x", at.X}, {"y", at.Y}};
  // A move leaves out the button, which the protocol then takes as none; otherwise the "left"
  // default would go out with plain moves.
  if (type != "mouseMoved") {
    params["button"] = button;
    params["clickCount"] = clicks;
  }
  TRY(inputCall(ctx, p, "Input.dispatchMouseEvent", std::move(params)));
  return base::Ok();
}

// The events go out in order, each waiting for its answer, and the first failure ends the
// sequence. The limit applies per event, so a click may wait up to 3 x 5 = 15 s.
base::Status Click(const base::Context& ctx, const Page& p, Point at) {
  TRY(MouseEvent(ctx, p, "mouseMoved", at));
  TRY(MouseEvent(ctx, p, "mousePressed", at));
  TRY(MouseEvent(ctx, p, "mouseReleased", at));
  return base::Ok();
}

base::Status KeyEvent(const base::Context& ctx, const Page& p, const KeyEventSpec& k) {
  // Empty and zero fields are left out, so the protocol's defaults apply. Modifiers add up: Ctrl
  // with Shift is 2 + 8 = 10.
  json::Value params = {{"type", k.Type}};
  if (!k.Key.empty()) params["key"] = k.Key;
  if (!k.Code.empty()) params["code"] = k.Code;
  if (!k.Text.empty()) {
    params["text"] = k.Text;
    params["unmodifiedText"] = k.Text;
  }
  if (k.WindowsVirtualKeyCode) params["windowsVirtualKeyCode"] = k.WindowsVirtualKeyCode;
  if (k.Modifiers) params["modifiers"] = k.Modifiers;
  TRY(inputCall(ctx, p, "Input.dispatchKeyEvent", std::move(params)));
  return base::Ok();
}

base::Status PressKey(const base::Context& ctx, const Page& p, const KeyEventSpec& k) {
  KeyEventSpec down = k;
  // The caller's Type is ignored. A keyDown with text also produces the character, while
  // rawKeyDown only signals the key, as for Enter given without text.
  down.Type = k.Text.empty() ? "rawKeyDown" : "keyDown";
  TRY(KeyEvent(ctx, p, down));
  KeyEventSpec up = k;
  up.Type = "keyUp";
  up.Text.clear();
  TRY(KeyEvent(ctx, p, up));
  return base::Ok();
}

base::Status InsertText(const base::Context& ctx, const Page& p, const std::string& text) {
  TRY(inputCall(ctx, p, "Input.insertText", {{"text", text}}));
  return base::Ok();
}

base::Status SetComposition(const base::Context& ctx, const Page& p, const std::string& text,
                            int64_t selection_start, int64_t selection_end) {
  // The selection offsets count within the composed text: for a single character, 1 and 1 put the
  // caret after it.
  TRY(inputCall(ctx, p, "Input.imeSetComposition",
             {{"text", text}, {"selectionStart", selection_start}, {"selectionEnd", selection_end}}));
  return base::Ok();
}

base::Result<PausedRequest> DecodePausedRequest(const Event& e) {
  PausedRequest r;
  // The id, URL and method are required, and a missing one fails the decode; the fields read under
  // an if below keep their defaults.
  TRY_ASSIGN(r.RequestID, GetString(e.Params, "requestId"));
  const json::Value& req = Member(e.Params, "request");
  TRY_ASSIGN(r.URL, GetString(req, "url"));
  TRY_ASSIGN(r.Method, GetString(req, "method"));
  r.Headers = Member(req, "headers");
  if (auto pd = GetString(req, "postData")) r.PostData = *pd;
  if (auto rt = GetString(e.Params, "resourceType")) r.ResourceType = *rt;
  if (auto f = GetString(e.Params, "frameId")) r.FrameID = *f;
  // Stays unset at the request stage, which AtResponse relies on to tell the stages apart.
  if (auto s = GetInt(e.Params, "responseStatusCode")) r.ResponseStatusCode = *s;
  if (auto er = GetString(e.Params, "responseErrorReason")) r.ResponseErrorReason = *er;
  return r;
}

base::Status EnableFetch(const base::Context& ctx, const Session& s, const std::vector<FetchPattern>& patterns,
                         bool handle_auth) {
  json::Value list = json::Value::array();
  // A URL matched at both stages is paused twice, and each pause needs its own answer.
  for (const auto& pt : patterns) list.push_back({{"urlPattern", pt.URLPattern}, {"requestStage", pt.RequestStage}});
  // From here on a matching request hangs until it is continued, failed or fulfilled, so something
  // must be reading the paused events.
  TRY(s.Call(ctx, "Fetch.enable", {{"patterns", std::move(list)}, {"handleAuthRequests", handle_auth}}));
  return base::Ok();
}

base::Status DisableFetch(const base::Context& ctx, const Session& s) {
  TRY(s.Call(ctx, "Fetch.disable"));
  return base::Ok();
}

base::Status ContinueRequest(const base::Context& ctx, const Session& s, const std::string& request_id) {
  TRY(s.Call(ctx, "Fetch.continueRequest", {{"requestId", request_id}}));
  return base::Ok();
}

base::Status ContinueResponse(const base::Context& ctx, const Session& s, const std::string& request_id) {
  TRY(s.Call(ctx, "Fetch.continueResponse", {{"requestId", request_id}}));
  return base::Ok();
}

base::Status FailRequest(const base::Context& ctx, const Session& s, const std::string& request_id,
                         const std::string& reason) {
  TRY(s.Call(ctx, "Fetch.failRequest", {{"requestId", request_id}, {"errorReason", reason}}));
  return base::Ok();
}

base::Status FulfillRequest(const base::Context& ctx, const Session& s, const std::string& request_id,
                            int status, const std::vector<std::pair<std::string, std::string>>& headers,
                            const std::string& body) {
  json::Value hs = json::Value::array();
  // A list of name and value entries rather than an object, so repeated headers such as Set-Cookie
  // survive in order.
  for (const auto& [k, v] : headers) hs.push_back({{"name", k}, {"value", v}});
  // The protocol takes the body as base64, so it can hold arbitrary bytes: "made up" goes out as
  // bWFkZSB1cA==.
  TRY(s.Call(ctx, "Fetch.fulfillRequest",
             {{"requestId", request_id},
              {"responseCode", status},
              {"responseHeaders", std::move(hs)},
              {"body", base::Base64Encode(body)}}));
  return base::Ok();
}

base::Status EnableNetwork(const base::Context& ctx, const Session& s) {
  TRY(s.Call(ctx, "Network.enable"));
  return base::Ok();
}

base::Status BypassServiceWorker(const base::Context& ctx, const Session& s, bool bypass) {
  // A service worker may answer requests from its own cache; with bypass on, they go to the
  // network instead.
  TRY(s.Call(ctx, "Network.setBypassServiceWorker", {{"bypass", bypass}}));
  return base::Ok();
}

}  // namespace kestrova::cdp
