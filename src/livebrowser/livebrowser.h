#pragma once
// The live view: the browser tabs the program drives, shown as a live
// picture inside the window, with their phases, fields and rectangles.
//
// A Manager holds at most one hub (an open live view): its loopback
// WebSocket endpoint "GET /live" with one connected interface client, and
// its tabs, keyed by job id. The program builds one Manager for application
// tabs and one for the in-app LinkedIn view (a single tab "linkedin").
//
//   livebrowser::Options o;
//   o.Emit = [&](std::string_view event, const std::string& payload) { ... };
//   livebrowser::Manager m(std::move(o));
//   TRY_ASSIGN(livebrowser::Session s, m.Connect(1280, 800, 2));
//   TRY(m.AddTab("job-1", {.Title = "Engineer", .Company = "Acme"}));
//   TRY(m.AttachTab("job-1", page));  // streams while "job-1" is active
//   ...
//   m.Close();
//
// Every "live:state", "live:fields" and "live:tabs" event and every message
// to the client is produced under one lock per hub, so they leave in the
// order of the changes; Emit must return without calling back into the
// Manager. Refusals carry ErrNoSession.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "apply/page/pointer.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "platform/cdp/page.h"

namespace kestrova::livebrowser {

// The refusal of every operation that needs a hub or a tab that is not there.
inline const base::Error ErrNoSession = base::Error::New("no live browser session");

// The events the hub emits (the LinkedIn view's owner renames the prefix).
inline constexpr std::string_view kEventState = "live:state";
inline constexpr std::string_view kEventFields = "live:fields";
inline constexpr std::string_view kEventTabs = "live:tabs";

// ---------------------------------------------------------------- records

// A box in CSS pixels of the page document (viewport position plus scroll).
struct Rect {
  double X = 0;
  double Y = 0;
  double W = 0;
  double H = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};
KESTROVA_JSON(Rect, M("x", &Self::X), M("y", &Self::Y), M("w", &Self::W), M("h", &Self::H))

// Payload of "live:state".
struct State {
  std::string JobID;
  std::string Phase;
  std::string Wall;  // the obstacle a run stopped at ("code", "captcha"); empty otherwise
  int64_t Step = 0;
  std::string Host;  // the page's host name without port
  std::string URL;   // the page address without user, query or fragment
  std::string Message;
  int64_t BatchIndex = 1;
  int64_t BatchSize = 1;
};
KESTROVA_JSON(State, M("jobId", &Self::JobID), M("phase", &Self::Phase), M("wall", &Self::Wall),
              M("step", &Self::Step), M("host", &Self::Host), M("url", &Self::URL),
              M("message", &Self::Message), M("batchIndex", &Self::BatchIndex),
              M("batchSize", &Self::BatchSize))

// A tab's caption (not serialised on its own).
struct TabMeta {
  std::string Title;
  std::string Company;
  std::string Board;
};

// One tab in "live:tabs".
struct TabInfo {
  std::string JobID;
  std::string Phase;
  std::string Wall;
  std::string Title;
  std::string Company;
  std::string Board;
  std::string Host;
  std::string Favicon;  // a data address, or empty
  int64_t Order = 0;
  int64_t PropagatedUnseen = 0;
  std::string Popup;  // host of the popup window over the tab; empty when none
};
KESTROVA_JSON(TabInfo, M("jobId", &Self::JobID), M("phase", &Self::Phase), M("wall", &Self::Wall),
              M("title", &Self::Title), M("company", &Self::Company), M("board", &Self::Board),
              M("host", &Self::Host), M("favicon", &Self::Favicon), M("order", &Self::Order),
              M("propagatedUnseen", &Self::PropagatedUnseen), M("popup", &Self::Popup))

// A job waiting for a tab.
struct Queued {
  std::string JobID;
  std::string Title;
  std::string Company;
  std::string Board;
};
KESTROVA_JSON(Queued, M("jobId", &Self::JobID), M("title", &Self::Title),
              M("company", &Self::Company), M("board", &Self::Board))

// How many tabs may be open and filling at once (the live batch keeps to
// them; the hub only publishes them).
struct Limits {
  int64_t Tabs = 4;
  int64_t Filling = 2;
  friend bool operator==(const Limits&, const Limits&) = default;
};
KESTROVA_JSON(Limits, M("tabs", &Self::Tabs), M("filling", &Self::Filling))

// Payload of "live:tabs". Tabs and Queue are always lists, never null.
struct TabsEvent {
  std::string Active;
  std::vector<TabInfo> Tabs;
  std::vector<Queued> Queue;
  livebrowser::Limits Limits;
};
KESTROVA_JSON(TabsEvent, M("active", &Self::Active), M("tabs", &Self::Tabs),
              M("queue", &Self::Queue), M("limits", &Self::Limits))

// An answer offered for a field from another tab.
struct Suggestion {
  std::string Value;
  std::string Source;  // "other_tab"
  std::string From;    // the company of the answering tab
};
KESTROVA_JSON(Suggestion, M("value", &Self::Value), M("source", &Self::Source),
              M("from", &Self::From))

// Where a carried value came from.
struct Origin {
  std::string Kind;  // "propagated"
  std::string Batch;
  std::string FromJobID;
  std::string FromCompany;
};
KESTROVA_JSON(Origin, M("kind", &Self::Kind), M("batch", &Self::Batch),
              M("fromJobId", &Self::FromJobID), M("fromCompany", &Self::FromCompany))

// One form field of a tab.
struct Field {
  std::string Ref;  // the value of the field's "data-zt-id" attribute
  int64_t Index = 0;
  std::string Label;
  std::string FieldType;  // "text", "textarea", "select", "radio", "checkbox", "file"
  bool Required = false;
  bool NeedsReview = false;
  std::string State;  // "filled", "unfilled" or "flagged"
  std::string Value;
  std::string Source;
  std::vector<std::string> Options;
  std::string Intent;
  std::string Key;
  bool OnPage = false;
  std::vector<Suggestion> Suggestions;
  std::optional<livebrowser::Origin> Origin;
  bool DraftFailed = false;
  // What the fill put there, when the page keeps only its start (a length
  // limit of the page's own); Value is then what the page holds.
  std::string Filled;
};
KESTROVA_JSON(Field, M("ref", &Self::Ref), M("index", &Self::Index), M("label", &Self::Label),
              M("fieldType", &Self::FieldType), M("required", &Self::Required),
              M("needsReview", &Self::NeedsReview), M("state", &Self::State),
              M("value", &Self::Value), M("source", &Self::Source), M("options", &Self::Options),
              M("intent", &Self::Intent), M("key", &Self::Key), M("onPage", &Self::OnPage),
              M("suggestions", &Self::Suggestions), M("origin", &Self::Origin),
              M("draftFailed", &Self::DraftFailed), M("filled", &Self::Filled, OmitEmpty))

// Payload of "live:fields".
struct fieldsEvent {
  std::string JobID;
  std::vector<Field> Fields;
};
KESTROVA_JSON(fieldsEvent, M("jobId", &Self::JobID), M("fields", &Self::Fields))

// The tabs as they stand now: what "live:tabs" would carry, and every
// tab's "live:state" and "live:fields" payloads in tab order, so that an
// interface that comes back to the view shows what it missed. Empty lists
// without a hub or once it closed.
struct TabState {
  // The record of its own name keeps it apart from other records called
  // State where the bindings describe their answers; its JSON is State's.
  livebrowser::State State;
};
KESTROVA_JSON(TabState, Embed(&Self::State))

struct Standing {
  TabsEvent Tabs;
  std::vector<TabState> States;
  std::vector<fieldsEvent> Fields;
};
KESTROVA_JSON(Standing, M("tabs", &Self::Tabs), M("states", &Self::States), M("fields", &Self::Fields))

// What the interface is given to connect.
struct Session {
  std::string WSURL;  // "ws://127.0.0.1:<port>/live?t=<token>"
  std::string Token;
  int64_t Width = 0;
  int64_t Height = 0;
};
KESTROVA_JSON(Session, M("wsUrl", &Self::WSURL), M("token", &Self::Token),
              M("width", &Self::Width), M("height", &Self::Height))

// How the page's submit control is found: CSS selectors tried in order,
// then a control whose text matches Text (a regular expression, any case).
struct SubmitLocator {
  std::vector<std::string> Buttons;
  std::string Text;
};
KESTROVA_JSON(SubmitLocator, M("buttons", &Self::Buttons), M("text", &Self::Text))

// ---------------------------------------------------------------- surface

// The clamped surface: width 1..3840, height 1..2160 CSS pixels, ratio
// 1..3 and within a budget of six million device pixels.
struct Surface {
  int64_t Width = 0;
  int64_t Height = 0;
  double DPR = 1;
};
Surface SurfaceSize(int64_t width, int64_t height, double ratio);

// ---------------------------------------------------------------- options

// A thumbnail capture: the JPEG bytes and their size in pixels.
struct Thumb {
  std::string JPEG;
  int64_t Width = 0;
  int64_t Height = 0;
};
class view;
using CaptureFunc = std::function<base::Result<Thumb>(view& tab)>;

struct Options {
  // The page origins the endpoint accepts; empty: the window's own (see
  // defaultOrigins).
  std::vector<std::string> Origins;
  // A development server ("host:port") whose origin is accepted as well.
  std::string DevServer;
  // The process log (one formatted line); absent: nothing is logged.
  std::function<void(std::string_view line)> Logf;
  // Delivers interface events; absent: no event is built.
  std::function<void(std::string_view event, const std::string& payload_json)> Emit;
  // The shell's send gate and its notification of a send intent.
  std::function<std::pair<bool, std::string>(const std::string& job_id)> SendGate;
  std::function<void(bool allowed, const std::string& reason)> OnIntent;
  // The clock; absent: the system clock.
  const base::Clock* Clock = nullptr;
  // Replaces the thumbnail capture (tests).
  CaptureFunc Capture;
  // Makes the thread that serves one endpoint connection; absent: a plain
  // std::thread. Making a thread can fail (the process is out of threads or
  // memory): that connection is refused, and a replacement can make such a
  // failure happen on purpose.
  std::function<std::thread(std::function<void()>)> StartThread;
  // The context the hub's pages and tasks run under (the application's run
  // context); their work ends when it does. Default: never cancelled.
  base::Context Ctx = base::Background();
};

// The origins the endpoint accepts when Options.Origins is empty: the
// window's own scheme and host, the front end's development origins, and
// the development server's, when `dev_server` names a loopback host and a
// valid port.
std::vector<std::string> defaultOrigins(std::string_view dev_server);

// ---------------------------------------------------------------- Manager

class hub;

class Manager {
 public:
  explicit Manager(Options opts);
  // Ends the live view (as Close).
  ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // The current hub's session, or a new hub with the clamped surface.
  base::Result<Session> Connect(int64_t width, int64_t height, double ratio);
  // A new hub in place of the current one (closed without phase changes),
  // with one active tab for the job, captioned with `meta`.
  base::Result<Session> Arm(const std::string& job_id, int64_t width, int64_t height, double ratio,
                            const TabMeta& meta = {});
  // Empty id: a hub exists; else the tab exists.
  bool Armed(const std::string& job_id) const;
  std::string Token() const;

  base::Status AddTab(const std::string& job_id, const TabMeta& meta);
  void RemoveTab(const std::string& job_id);
  base::Status Activate(const std::string& job_id);
  std::string Active() const;
  // The tab ids in the order the tabs were added; none without a hub.
  std::vector<std::string> TabIDs() const;
  // The tabs as they stand (see Standing).
  livebrowser::Standing Standing() const;
  // Hands an event to Options.Emit, when there is one.
  void Publish(std::string_view event, const std::string& payload_json) const;
  void SetQueue(std::vector<Queued> queue, Limits limits);
  std::string Phase(const std::string& job_id) const;
  void SetPhase(const std::string& job_id, const std::string& phase, const std::string& wall,
                const std::string& message);
  // Moves the tab to `phase` when it is in one of `from`; the previous
  // phase and true, else "" and false.
  std::pair<std::string, bool> BeginPhase(const std::string& job_id,
                                          const std::vector<std::string>& from,
                                          const std::string& phase);
  void SetStep(const std::string& job_id, int64_t step);
  void SetProgress(const std::string& job_id, int64_t step, int64_t done, int64_t total);
  bool Takeover(const std::string& job_id, bool on);
  bool Paused(const std::string& job_id);
  void SetFields(const std::string& job_id, std::vector<Field> fields);
  // `edit` may change the fields in place and answers whether it did.
  void UpdateFields(const std::string& job_id, const std::function<bool(std::vector<Field>&)>& edit);
  void ResolveField(const std::string& job_id, const std::string& ref, const std::string& value);
  std::vector<Field> Fields(const std::string& job_id) const;
  void SetUnseen(const std::string& job_id, int64_t count);
  void AddUnseen(const std::string& job_id, int64_t count);
  void Pointer(const apply::PointerEvent& p);
  void PointerFor(const std::string& job_id, const apply::PointerEvent& p);
  bool Watched(const std::string& job_id) const;
  base::Status AttachTab(const std::string& job_id, const cdp::Page& page);
  void DetachTab(const std::string& job_id);
  base::Status Resize(int64_t width, int64_t height, double ratio);
  std::string PageURL(const std::string& job_id) const;
  // Moves every tab to `phase` and closes the hub. Never fails.
  base::Status End(const std::string& phase);
  base::Status Close();

  // Input side: answer marks, the pending file chooser, the submit control
  // and popup windows of a tab (empty job id: the active tab).
  void Remember(const std::string& job_id, const std::string& ref, bool on);
  bool Remembered(const std::string& job_id, const std::string& ref) const;
  std::pair<bool, base::Status> AttachChosenFile(const std::string& job_id, const std::string& ref,
                                                 const std::string& path);
  void SetSubmit(const std::string& job_id, SubmitLocator locator);
  void CloseWindow(const std::string& job_id);
  bool HasWindow(const std::string& job_id) const;

  // ---- internal ----
  // The current hub (tests of this package).
  std::shared_ptr<hub> current() const;

 private:
  base::Result<std::shared_ptr<hub>> newHub(int64_t width, int64_t height, double ratio);

  Options opts_;
  mutable std::mutex mu_;
  std::shared_ptr<hub> h_;
};

}  // namespace kestrova::livebrowser
