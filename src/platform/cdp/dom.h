#pragma once
// Elements, input and request interception on a page session.
//
// Queries look through open shadow roots: a selector matches in the document
// and in every open shadow root under it, depth first, in document order.
// Elements come back as object handles (Runtime object ids) that the other
// calls take; release them (Page::ReleaseObject) when done.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "platform/cdp/page.h"

namespace kestrova::cdp {

// ---------------------------------------------------------------- elements

// The first element matching `selector` (through shadow roots); nullopt
// when none does. A selector the page refuses is an ErrScript error.
base::Result<std::optional<std::string>> Query(const base::Context& ctx, const Page& p,
                                               const std::string& selector);
// Every matching element, in order.
base::Result<std::vector<std::string>> QueryAll(const base::Context& ctx, const Page& p,
                                                const std::string& selector);
// DOM.describeNode: the element's backend node id.
base::Result<int64_t> BackendNodeID(const base::Context& ctx, const Page& p, const std::string& object_id);
// DOM.setFileInputFiles on an <input type=file> given by its handle.
base::Status SetFileInputFiles(const base::Context& ctx, const Page& p, const std::string& object_id,
                               const std::vector<std::string>& paths);
// The same for a file chooser reported by "Page.fileChooserOpened" (its
// backendNodeId).
base::Status SetFileChooserFiles(const base::Context& ctx, const Page& p, int64_t backend_node_id,
                                 const std::vector<std::string>& paths);
// The centre of the element's box in page (CSS) pixels, scrolled into view.
struct Point {
  double X = 0;
  double Y = 0;
};
base::Result<Point> ElementCenter(const base::Context& ctx, const Page& p, const std::string& object_id);

// ---------------------------------------------------------------- input

// Every input call below waits for the page's answer at most kInputLimit of
// its own, whatever the caller's context allows: a page that navigates, or
// hangs, while it is typed into or clicked may never answer, and the caller
// would wait for its own deadline (a whole run). Past the limit the call
// fails with an error wrapping ErrInputUnanswered; the caller's own end
// still gives the caller's context error.
inline constexpr base::Duration kInputLimit = 5 * base::Second;
inline const base::Error ErrInputUnanswered = base::Error::New("cdp: the page did not take the input");

// Input.dispatchMouseEvent: "mouseMoved", "mousePressed", "mouseReleased".
base::Status MouseEvent(const base::Context& ctx, const Page& p, const std::string& type, Point at,
                        const std::string& button = "left", int clicks = 1);
// Move, press and release the left button at a point.
base::Status Click(const base::Context& ctx, const Page& p, Point at);
// Input.dispatchKeyEvent: "keyDown", "keyUp", "rawKeyDown", "char".
struct KeyEventSpec {
  std::string Type;
  std::string Key;   // "Enter", "a"
  std::string Code;  // "Enter", "KeyA"
  std::string Text;  // the text the key types, if any
  int64_t WindowsVirtualKeyCode = 0;
  int64_t Modifiers = 0;  // Alt=1, Ctrl=2, Meta=4, Shift=8
};
base::Status KeyEvent(const base::Context& ctx, const Page& p, const KeyEventSpec& k);
// A key pressed and released: down (with its text) then up.
base::Status PressKey(const base::Context& ctx, const Page& p, const KeyEventSpec& k);
// Input.insertText: text as typed by an input method, in one go.
base::Status InsertText(const base::Context& ctx, const Page& p, const std::string& text);
// Input.imeSetComposition: an IME composition in progress.
base::Status SetComposition(const base::Context& ctx, const Page& p, const std::string& text,
                            int64_t selection_start, int64_t selection_end);

// ---------------------------------------------------------------- requests

// One "Fetch.requestPaused" event, decoded.
struct PausedRequest {
  std::string RequestID;
  std::string URL;
  std::string Method;
  std::string ResourceType;  // "Document", "XHR", ...
  std::string FrameID;
  std::optional<int64_t> ResponseStatusCode;  // set at the response stage
  std::string ResponseErrorReason;
  json::Value Headers;
  std::string PostData;
  // At the response stage (a status code or an error reason is present).
  bool AtResponse() const { return ResponseStatusCode.has_value() || !ResponseErrorReason.empty(); }
};
base::Result<PausedRequest> DecodePausedRequest(const Event& e);

// Fetch.enable for URL patterns at a stage ("Request" or "Response").
struct FetchPattern {
  std::string URLPattern = "*";
  std::string RequestStage = "Request";
};
base::Status EnableFetch(const base::Context& ctx, const Session& s, const std::vector<FetchPattern>& patterns,
                         bool handle_auth = false);
base::Status DisableFetch(const base::Context& ctx, const Session& s);
base::Status ContinueRequest(const base::Context& ctx, const Session& s, const std::string& request_id);
base::Status ContinueResponse(const base::Context& ctx, const Session& s, const std::string& request_id);
// Fetch.failRequest with a Network.ErrorReason ("BlockedByClient", "Failed").
base::Status FailRequest(const base::Context& ctx, const Session& s, const std::string& request_id,
                         const std::string& reason);
// Fetch.fulfillRequest with a status, headers and body.
base::Status FulfillRequest(const base::Context& ctx, const Session& s, const std::string& request_id,
                            int status, const std::vector<std::pair<std::string, std::string>>& headers,
                            const std::string& body);

// Network.enable and Network.setBypassServiceWorker.
base::Status EnableNetwork(const base::Context& ctx, const Session& s);
base::Status BypassServiceWorker(const base::Context& ctx, const Session& s, bool bypass);

}  // namespace kestrova::cdp
