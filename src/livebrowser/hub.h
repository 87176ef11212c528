#pragma once
// Inside the live view: the open view (`hub`) and its tabs (`view`), the
// wire records and the helpers the package's files share.
//
// Locks, in the order they are taken: a hub's `actMu`, a tab's `inputMu`,
// a tab's `tabMu`, the hub's `mu`. The hub's `mu` guards the hub and the
// state of every tab (each tab's `mu` is that same lock) and is held while
// every event and every message to the client is produced; it is always
// released before a `tabMu` is taken. `intentMu` and `wheelMu` are taken
// alone.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/json.h"
#include "base/time.h"
#include "livebrowser/livebrowser.h"
#include "platform/cdp/browser.h"
#include "platform/cdp/page.h"

namespace kestrova::livebrowser {

// How long one browser call of the live view may take.
inline constexpr base::Duration kCall = 2 * base::Second;

// ---------------------------------------------------------------- wire

// The header of a binary packet: 4 bytes of header length (big-endian),
// this record as JSON, then the JPEG.
struct frameMeta {
  std::string Tab;
  std::string Kind;  // "frame" or "thumb"
  double W = 0;
  double H = 0;
  double ScrollX = 0;
  double ScrollY = 0;
  double OffsetTop = 0;
  double Scale = 1;
  double TS = 0;  // seconds since the Unix epoch
};
KESTROVA_JSON(frameMeta, M("tab", &Self::Tab), M("kind", &Self::Kind), M("w", &Self::W),
              M("h", &Self::H), M("scrollX", &Self::ScrollX), M("scrollY", &Self::ScrollY),
              M("offsetTop", &Self::OffsetTop), M("scale", &Self::Scale), M("ts", &Self::TS))

// A time as a frame's `TS`.
inline double wireSeconds(base::Time t) { return static_cast<double>(t.UnixMilli()) / 1000.0; }

// One text message of the interface (outside input: every member is
// optional and unknown ones are ignored).
struct input {
  std::string T;
  std::string Tab;
  std::string Type;
  double X = 0;
  double Y = 0;
  std::string Button;
  int64_t Buttons = 0;
  int64_t ClickCount = 0;
  int64_t Modifiers = 0;
  double DX = 0;
  double DY = 0;
  std::string Key;
  std::string Code;
  std::string Text;
  int64_t WindowsVirtualKeyCode = 0;
  int64_t SelStart = 0;
  int64_t SelEnd = 0;
  std::string Ref;
  int64_t Index = 0;
  bool On = false;
  double DecodeMs = 0;
};
KESTROVA_JSON(input, M("t", &Self::T), M("tab", &Self::Tab), M("type", &Self::Type),
              M("x", &Self::X), M("y", &Self::Y), M("button", &Self::Button),
              M("buttons", &Self::Buttons), M("clickCount", &Self::ClickCount),
              M("modifiers", &Self::Modifiers), M("dx", &Self::DX), M("dy", &Self::DY),
              M("key", &Self::Key), M("code", &Self::Code), M("text", &Self::Text),
              M("windowsVirtualKeyCode", &Self::WindowsVirtualKeyCode),
              M("selStart", &Self::SelStart), M("selEnd", &Self::SelEnd), M("ref", &Self::Ref),
              M("index", &Self::Index), M("on", &Self::On), M("decodeMs", &Self::DecodeMs))

// A binary packet, built in one buffer of its exact size; nullopt when the
// header does not encode.
std::optional<std::string> packet(const frameMeta& meta, std::string_view jpeg);
// A text message for a tab: the payload's members after a first member
// "tab"; a payload that is not an object is sent as encoded; nullopt when
// it does not encode.
std::optional<std::string> tagged(std::string_view job_id, const std::string& payload_json);
template <typename T>
std::optional<std::string> tagged(std::string_view job_id, const T& payload) {
  auto j = base::json::Marshal(payload);
  if (!j) return std::nullopt;
  return tagged(job_id, *j);
}
// Decodes one text message of the interface.
base::Result<input> decodeInput(std::string_view text);
// Whether the query's first "t" equals the token, compared in constant
// time once the lengths agree.
bool tokenMatches(std::string_view raw_query, std::string_view token);

// ---------------------------------------------------------------- tasks

// Background tasks of a hub: each on a thread of its own, all joined when
// the hub closes. Finished threads are reaped as new ones start.
class taskGroup {
 public:
  taskGroup() = default;
  ~taskGroup() { joinAll(); }
  taskGroup(const taskGroup&) = delete;
  taskGroup& operator=(const taskGroup&) = delete;

  // How a task's thread is made (empty: a plain std::thread).
  using starter = std::function<std::thread(std::function<void()>)>;
  // Starts fn; false (fn not run) once joinAll has begun or when its thread
  // cannot be made (the process is out of threads or memory).
  bool spawn(std::function<void()> fn, const starter& start = {});
  // Refuses new tasks and joins every running one. Must not be called from
  // a task of this group.
  void joinAll();

 private:
  struct entry {
    std::thread t;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mu_;
  bool closing_ = false;
  std::vector<entry> threads_;
};

// ---------------------------------------------------------------- tabs

class hub;
struct client;
struct waiter;

// Connections whose request the endpoint is still reading (without a thread:
// on its I/O thread, for at most 1 s after accept). When they are this many,
// a new connection takes the place of the oldest one, which is closed
// unanswered: a local process that holds or redials any number of
// connections without sending a request can hold no more than these, and
// can push out the interface's own only by opening this many more while its
// request, sent at once, is being read.
inline constexpr int kMaxWaiting = 128;

// Connections the endpoint serves at once, each on a thread of its own from
// the moment its request passed the token and origin checks until it is
// answered or its client leaves. Only the interface has the token: it needs
// one (and, while it reconnects, one more going away). Those beyond the
// bound, and any whose thread cannot be made, are answered 409
// "unavailable".
inline constexpr int kMaxServed = 16;

// The "rects" message: the boxes of a tab's fields, question texts and
// submit control.
struct rectsMsg {
  std::string T = "rects";
  std::map<std::string, Rect> Rects;
};
KESTROVA_JSON(rectsMsg, M("t", &Self::T), M("rects", &Self::Rects))

// One window a tab's page opened and the tab adopted.
struct popup {
  std::string id;  // target id
  cdp::Page page;
  base::Context ctx;
  base::CancelFunc cancel;
  int64_t window = 0;  // 0: unknown
  std::string url;
  std::string title;
};

// One live tab.
class view : public std::enable_shared_from_this<view> {
 public:
  view(hub* h, const Options& opts, std::string job_id, std::mutex& mu, TabMeta meta, int64_t order);

  hub* const h;
  const Options& opts;
  const std::string jobID;
  std::mutex& mu;  // the hub's lock
  TabMeta meta;
  int64_t order = 0;

  // -- guarded by the hub lock
  std::string favicon;
  std::string faviconHost;
  int64_t unseen = 0;
  std::optional<std::string> last;  // the last frame packet sent
  base::Time frameAt;
  std::optional<std::string> thumb;
  base::Time thumbAt;
  base::Time thumbDirty;  // zero while the thumbnail is fresh
  bool attached = false;
  livebrowser::State state;
  std::string resumePhase;
  bool takeover = false;
  bool paused = false;
  bool running = false;
  std::vector<Field> fields;
  int64_t fieldVersion = 0;
  std::map<std::string, std::string> values;
  std::optional<std::set<std::string>> forget;
  std::map<std::string, Rect> rects;
  std::string selectRef;
  int64_t selectNode = 0;
  std::string fileRef;
  int64_t fileNode = 0;
  base::Time progressAt;
  std::optional<std::array<int64_t, 3>> progressLast;
  std::string popupHost;

  // -- the wheel worker
  std::mutex wheelMu;
  std::optional<input> wheelPending;
  bool wheelBusy = false;

  // -- the send intent (under intentMu alone)
  std::mutex intentMu;
  base::Time submitPress;
  base::Time enterAt;
  base::Time intentAt;
  bool intentArmed = false;
  SubmitLocator submitSel;

  // -- input forwarding against Takeover
  std::mutex inputMu;

  // -- the page attachment (under tabMu)
  std::mutex tabMu;
  std::optional<cdp::Page> page;
  base::Context pageCtx;  // the tab's own context while a page is attached
  base::CancelFunc cancel;
  std::optional<int64_t> window;
  int64_t frameW = 0;
  int64_t frameH = 0;
  std::string ua;
  std::vector<std::shared_ptr<popup>> popups;
  // Read without tabMu by frame handlers and the input gate (identity only).
  std::atomic<popup*> top{nullptr};
  std::atomic<bool> popupUp{false};

  // ---- tab state (tabs.cpp); *Locked: the hub lock is held
  void setPhaseLocked(const std::string& phase, const std::string& wall, const std::string& message);
  void setPausedLocked(bool p);
  void emitFieldsLocked();
  void emitStateLocked();
  // Fields with the page's typed values laid over them.
  std::vector<Field> overlayLocked() const;
  // Records a page address (http and https only) as the tab's host and url.
  void location(const std::string& address);
  // Logs "live browser: <message>".
  void report(std::string_view message) const;
  bool activeLocked() const;

  // ---- the picture (surface.cpp)
  base::Status attach(const cdp::Page& page);
  void detach();  // tabMu held
  base::Status size(const base::Context& ctx, const cdp::Page& page);
  base::Status startCast(const base::Context& ctx, const cdp::Page& page);
  base::Status cast(const cdp::Page& page);
  void recast(const cdp::Page& page);
  void activate();    // tabMu held
  void deactivate();  // tabMu held
  // Forwards one screencast frame (paced); `event_page` acknowledges it.
  void frame(const cdp::ScreencastFrame& f);
  void captureFrame(const cdp::Page& page);
  // The tab's top page: the newest popup's, else its own (tabMu held).
  std::optional<cdp::Page> topPageLocked() const;
  // Whether `page` is that top page (tabMu held).
  bool isTopLocked(const cdp::Page& page) const;
  void handleEvents(base::Context ctx, cdp::Page page, std::shared_ptr<cdp::Subscription> sub);

  // ---- rectangles and values (rects.cpp)
  void trackRects(base::Context ctx, cdp::Page page);
  void measureRects(const base::Context& ctx, const cdp::Page& page, bool active);
  void updateRects(const std::map<std::string, Rect>& rects);

  // ---- messages (endpoint.cpp); sendAnyLocked: the hub lock is held
  template <typename T>
  void sendAnyLocked(const T& payload);
  void sendAnyLocked(const std::string& payload_json);
  template <typename T>
  void send(const T& payload);

  // ---- input forwarding (input.cpp)
  bool inputAllowedLocked() const;
  void forward(const input& in);
  void queueWheel(const input& in);
  void remember(const std::string& ref, bool on);
  void fileChooser(const cdp::Page& page, int64_t backend_node);

  // ---- send intent (send_intent.cpp)
  void noteSubmitPress();
  void noteEnter();
  void armIntent();
  bool consumeForwardedSend();
  struct submitRect {
    Rect rect;
    std::string ref;
  };
  std::optional<submitRect> readSubmit(const base::Context& ctx, const cdp::Page& page);
  void onBinding(const cdp::Page& page, const cdp::Event& e);

  // ---- popups (popups.cpp); *Locked: tabMu is held
  void watchPopups(const base::Context& attach_ctx, const cdp::Page& page);
  void dropPopupsLocked();
  void closePopup();
  void emitPopup();

  // ---- thumbnails and the site icon (thumbs.cpp)
  base::Result<Thumb> captureThumb();
  void readFavicon(const cdp::Page& page);
};

// One open live view.
class hub : public std::enable_shared_from_this<hub> {
 public:
  hub(const Options& opts, std::string token, Surface surface);
  ~hub();
  hub(const hub&) = delete;
  hub& operator=(const hub&) = delete;

  const Options opts;  // a copy: the hub may outlive a caller's Manager
  const std::string token;
  Session session;

  std::mutex mu;
  bool closed = false;
  int64_t width = 0;
  int64_t height = 0;
  double dpr = 1;
  std::map<std::string, std::shared_ptr<view>> tabs;
  std::vector<std::string> order;
  std::string active;
  std::vector<Queued> queue;
  Limits limits;
  int64_t nextAt = 0;
  std::string peek;
  base::Time peekAt;
  base::Time lastCapture;
  std::mutex actMu;
  // Closed (cancelled) when the hub closes; a child of Options.Ctx.
  base::Context stop;
  base::CancelFunc stopCancel;
  CaptureFunc capture;
  taskGroup tasks;

  base::Time now() const;

  // ---- tabs (tabs.cpp)
  std::shared_ptr<view> addTab(const std::string& job_id, const TabMeta& meta);
  void removeTab(const std::string& job_id);
  base::Status activate(const std::string& job_id);
  base::Status activateLocked(const std::string& job_id);  // actMu held
  std::shared_ptr<view> tab(const std::string& job_id);    // empty id: the active tab
  std::shared_ptr<view> tabLocked(const std::string& job_id) const;
  void emitTabsLocked();
  // The payload of "live:tabs" as the tabs stand.
  TabsEvent tabsLocked() const;
  // Closes the hub: the client, the endpoint, every tab's page. Final.
  void close();

  // ---- the endpoint (endpoint.cpp)
  // Listens on 127.0.0.1 and serves "GET /live"; the session's address.
  base::Status listen();
  // Writes one message to the client (binary packets or text); a write that
  // fails or takes more than 500 ms drops the client. Hub lock held.
  void writeLocked(bool binary, const std::string& bytes);
  bool connectedLocked() const;
  // The accept loop, the reading and checking of a request (I/O thread),
  // and one admitted connection (its own thread).
  void acceptNext();
  void readRequest(std::shared_ptr<waiter> w);
  void check(std::shared_ptr<client> c);
  void serve(std::shared_ptr<client> c);
  // Drops the client's network connection at once (hub lock held).
  void dropClientLocked();

  // ---- input routing (input.cpp)
  void forward(const input& in);

  // ---- thumbnails (thumbs.cpp)
  void thumbLoop();
  void tickThumbs(base::Time now);
  void setPeek(const std::string& job_id);

  struct endpoint;
  std::shared_ptr<endpoint> ep;  // shared: its type is complete only in endpoint.cpp
};

template <typename T>
void view::sendAnyLocked(const T& payload) {
  auto j = base::json::Marshal(payload);
  if (j) sendAnyLocked(*j);
}

template <typename T>
void view::send(const T& payload) {
  auto j = base::json::Marshal(payload);
  if (!j) return;
  std::lock_guard<std::mutex> g(mu);
  if (h->closed || !activeLocked()) return;
  sendAnyLocked(*j);
}

// The emit helper: builds the payload only when there is an Emit.
template <typename T>
void emitEvent(const Options& opts, std::string_view event, const T& payload) {
  if (!opts.Emit) return;
  auto j = base::json::Marshal(payload);
  if (j) opts.Emit(event, *j);
}

// Describing a popup window: its host (http and https only), and whether
// it is Google's refusal of a sign-in or a step of the Google account
// sign-in.
std::string popupHost(const std::string& address);
bool GoogleRejected(const std::string& address, const std::string& title);
bool GoogleCredentials(const std::string& address);

// The element of a DOM backend node id, as a page object handle.
base::Result<std::string> nodeElement(const base::Context& ctx, const cdp::Page& page,
                                      int64_t backend_node);

// A thumbnail slot for the picker.
struct thumbSlot {
  std::string id;
  bool active = false;
  bool attached = false;
  std::string phase;
  base::Time last;
  base::Time dirtyAt;
};
// Which tab's thumbnail the loop takes next (job id, found).
std::pair<std::string, bool> pickThumb(base::Time now, const std::vector<thumbSlot>& slots,
                                       const std::string& peek, base::Time peek_at,
                                       base::Time last_capture);

}  // namespace kestrova::livebrowser
