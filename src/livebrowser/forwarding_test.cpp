// Input forwarding, the send intent, popup windows, thumbnails and site
// icons against a real headless Chromium on loopback fixture pages, watched
// through the live endpoint by a WebSocket client as the interface would.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "apply/page/browser_testing.h"
#include "base/format.h"
#include "base/json.h"
#include "livebrowser/hub.h"
#include "livebrowser/ws_testing.h"
#include "platform/cdp/testserver.h"

namespace kestrova::livebrowser {
namespace {

namespace beast = boost::beast;
namespace ws = beast::websocket;
namespace asio = boost::asio;
using base::json::Value;

// Drives a Manager end to end: a fixture page is served on loopback, opened in a browser tab and
// handed to the manager, then input goes in as JSON over a WebSocket. Results come back two ways,
// as messages the client collects and as state the tests read by evaluating script in the page.
// Both arrive on other threads, so the client keeps its messages and the fixture its recorded
// callbacks behind separate mutexes, and tests poll or wait instead of assuming that input has
// landed. A test registers its pages first, then opens the tab, which also connects the client,
// and sends input last. This origin is both the one the manager is told to accept and the one the
// client claims, so the two must stay equal.
constexpr const char* kForwardOrigin = "http://ui.test";

// The interface's end of the endpoint: every message it receives, in order.
class uiClient {
 public:
  // A binary message leaves `json` unset, which is why predicates test `binary` before they look
  // at a field.
  struct msg {
    bool binary = false;
    std::string data;
    Value json;  // text messages
  };

  // Connects and shakes hands synchronously on the caller's thread, and throws if either fails
  // because no error code is passed. The reader thread starts last, so nothing else touches the
  // stream until then.
  explicit uiClient(const Session& s) : ws_(io_) {
    std::string host, port, target;
    testing::wsClient::split(s.WSURL, host, port, target);
    // make_address takes a numeric address and does no name lookup, so the session's URL has to
    // carry an IP literal; a host name would throw here.
    asio::ip::tcp::endpoint ep(asio::ip::make_address(host),
                               static_cast<unsigned short>(std::stoi(port)));
    ws_.next_layer().connect(ep);
    // The decorator edits the upgrade request, so it has to be set before the handshake sends that
    // request.
    ws_.set_option(ws::stream_base::decorator(
        [](ws::request_type& req) { req.set(beast::http::field::origin, kForwardOrigin); }));
    ws_.handshake(host, target);
    // Every operation on the stream runs on the client's one thread: a
    // stream takes a read and a write at once only from a single thread.
    read();
    // The first read is already queued at this point. An io_context without work returns from
    // run() at once, and the thread would end before receiving anything.
    reader_ = std::thread([this] { io_.run(); });
  }
  // Ends the reader by closing the socket on its own thread. The pending read then completes with
  // an error, its handler starts no further read, run() is out of work and join() returns. If the
  // connection had already ended, run() has returned, the posted closure does not run and join()
  // finishes directly.
  ~uiClient() {
    asio::post(io_, [this] {
      beast::error_code ec;
      ws_.next_layer().shutdown(asio::ip::tcp::socket::shutdown_both, ec);
      ws_.next_layer().close(ec);
    });
    reader_.join();
  }

  // Blocks until the write has completed or 10 s have passed, so messages reach the socket in the
  // order of the calls. Returning says that the bytes were written, not that the page has handled
  // the input.
  void send(const Value& v) {
    std::lock_guard<std::mutex> g(write_);
    // Text and promise are shared with the closures because those can outlive this call when the
    // wait below gives up.
    auto text = std::make_shared<const std::string>(v.dump());
    auto sent = std::make_shared<std::promise<void>>();
    std::future<void> done = sent->get_future();
    asio::post(io_, [this, text, sent] {
      ws_.text(true);
      // asio::buffer refers to the string without copying it, so the completion handler holds
      // `text` to keep it alive during the write. The promise is fulfilled on failure too, so a
      // failed write releases the caller without waiting out the 10 s.
      ws_.async_write(asio::buffer(*text), [text, sent](beast::error_code, size_t) { sent->set_value(); });
    });
    // A connection that has ended runs nothing more: the send is lost,
    // as it would be on a real connection.
    (void)done.wait_for(std::chrono::seconds(10));
  }

  // The first message from `from` on that satisfies `want`, within `within`.
  std::optional<msg> wait(const std::function<bool(const msg&)>& want,
                          std::chrono::milliseconds within = std::chrono::seconds(10),
                          size_t* from = nullptr) {
    std::unique_lock<std::mutex> l(mu_);
    // Without a cursor the scan starts at the first message ever received, so one that came before
    // the call counts as a match. A caller that needs a later message of the same kind has to pass
    // `from`.
    size_t i = from ? *from : 0;
    auto until = std::chrono::steady_clock::now() + within;
    for (;;) {
      for (; i < got_.size(); ++i) {
        // The predicate runs with `mu_` held, so it must not call back into methods such as
        // texts() that lock it again. As `i` survives a wake-up, messages already turned down are
        // not tested twice.
        if (want(got_[i])) {
          // Leaves the cursor one past the match: a match at index 4 stores 5, and the next call
          // with the same cursor begins there.
          if (from) *from = i + 1;
          return got_[i];
        }
      }
      // Waiting releases the lock so that the reader can append. A message may slip in just as the
      // deadline passes, so what has arrived is scanned once more before giving up.
      if (cv_.wait_until(l, until) == std::cv_status::timeout) {
        for (; i < got_.size(); ++i) {
          if (want(got_[i])) return got_[i];
        }
        return std::nullopt;
      }
    }
  }
  // Searches from the beginning, so a second call for the same kind returns the same first message
  // again. It suits the first occurrence of a kind; for repeats use wait() with a cursor.
  std::optional<Value> waitText(const std::string& t, std::chrono::milliseconds within = std::chrono::seconds(10)) {
    auto m = wait([&](const msg& m) { return !m.binary && m.json.value("t", "") == t; }, within);
    if (!m) return std::nullopt;
    return m->json;
  }
  size_t count() {
    std::lock_guard<std::mutex> g(mu_);
    return got_.size();
  }
  // Copies out what has arrived so far and does not wait. A test that expects no further message
  // therefore sleeps before it counts.
  std::vector<Value> texts(const std::string& t) {
    std::lock_guard<std::mutex> g(mu_);
    std::vector<Value> out;
    for (const auto& m : got_) {
      if (!m.binary && m.json.value("t", "") == t) out.push_back(m.json);
    }
    return out;
  }

 private:
  // Reads the next message, on the client's thread once it runs.
  void read() {
    // One read is outstanding at a time, and its handler starts the next after storing the
    // message. That keeps `got_` in arrival order.
    ws_.async_read(in_, [this](beast::error_code ec, size_t) {
      // Not reading again is what lets run() finish, both when the server closes and when the
      // destructor does.
      if (ec) return;
      msg m;
      // got_binary() describes the message just read, so it is taken before another read begins.
      m.binary = ws_.got_binary();
      m.data = beast::buffers_to_string(in_.data());
      // The buffer is reused and a read appends to it; without this the next message would start
      // with the bytes of this one.
      in_.consume(in_.size());
      // Parsing is asked not to throw: an exception would leave run() on the reader thread and
      // terminate the process.
      if (!m.binary) m.json = Value::parse(m.data, nullptr, false);
      {
        std::lock_guard<std::mutex> g(mu_);
        got_.push_back(std::move(m));
        cv_.notify_all();
      }
      read();
    });
  }

  // Declared before the stream, which is built on it and must be destroyed first.
  asio::io_context io_;
  ws::stream<asio::ip::tcp::socket> ws_;
  beast::flat_buffer in_;
  // Serialises callers of send() across the whole wait, so a second write is not started while the
  // first is still being waited for. It is separate from `mu_` so that messages can be received
  // meanwhile.
  std::mutex write_;
  std::thread reader_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<msg> got_;
};

// The header of a binary packet (null when it is not one).
Value packetHeader(const std::string& data) {
  auto p = testing::readPacket(data);
  return p ? p->header : Value();
}

// Gives each test its own server, manager and client on top of the browser that the suite launches
// once. The manager's callbacks record into vectors under `mu_`, which tests read directly or
// through events().
class Forwarding : public apply::testing::BrowserTest {
 protected:
  // Every tab shares one page process: the tests watch what the view makes
  // of a tab's page, never the browser's process model, and a page process
  // started for each of their tabs cost more than the tab's work.
  static void SetUpTestSuite() { Launch({{"renderer-process-limit", "1"}}); }
  void SetUp() override {
    Options o;
    o.Origins = {kForwardOrigin};
    // Records the question before answering it, so a test can tell that the gate was not consulted
    // at all from a refusal. `gate_` is called with `mu_` held and must not lock it, which rules
    // out calling events() from it.
    o.SendGate = [this](const std::string& id) -> std::pair<bool, std::string> {
      std::lock_guard<std::mutex> g(mu_);
      gateCalls_.push_back(id);
      if (gate_) return gate_(id);
      return {false, "needs_fill"};
    };
    o.OnIntent = [this](bool allowed, const std::string& reason) {
      std::lock_guard<std::mutex> g(mu_);
      intents_.push_back({allowed, reason});
    };
    o.Emit = [this](std::string_view ev, const std::string& payload) {
      std::lock_guard<std::mutex> g(mu_);
      events_.push_back({std::string(ev), Value::parse(payload, nullptr, false)});
    };
    mgr_ = std::make_unique<Manager>(std::move(o));
    // The coordinates used in the tests refer to this 1280 by 800 view, so 640, 400 is its centre.
    auto s = mgr_->Connect(1280, 800, 1);
    ASSERT_TRUE(s) << s.error().Message();
    session_ = *s;
  }
  void TearDown() override {
    // The client goes first, as its thread is still reading from the manager's endpoint.
    ui_.reset();
    (void)mgr_->Close();
    // The callbacks capture the fixture, so the manager is destroyed while the vectors and mutex
    // they use still exist, and before the base class tears down its part.
    mgr_.reset();
    BrowserTest::TearDown();
  }

  // A new tab for `job` showing `path` of the fixture server, attached and
  // (as the first tab) active, in `phase`; the interface connected.
  cdp::Page open(const std::string& job, const std::string& path, const std::string& phase = "needs_you") {
    // The page is loaded before it is attached, so the manager does not see this first navigation
    // happen. A test that depends on something done after a navigation has to reload the page
    // itself.
    cdp::Page p = Tab();
    auto n = p.Navigate(ctx_, server_.URL(path));
    EXPECT_TRUE(n) << n.error().Message();
    EXPECT_TRUE(mgr_->AddTab(job, TabMeta{}));
    auto a = mgr_->AttachTab(job, p);
    EXPECT_TRUE(a) << a.error().Message();
    mgr_->SetPhase(job, phase, "", "");
    // A second tab shares the first one's connection, so messages of both land in one list and are
    // told apart by their "tab" field.
    if (!ui_) ui_ = std::make_unique<uiClient>(session_);
    return p;
  }

  // Evaluates under a 5 s limit of its own, so a page that hangs fails the test instead of
  // blocking it. A failure is recorded and yields an empty Value, and the test goes on.
  Value eval(const cdp::Page& p, const std::string& expr) {
    auto [ctx, c] = base::WithTimeout(base::Background(), 5 * base::Second);
    auto v = p.Evaluate(ctx, expr);
    c();
    EXPECT_TRUE(v) << expr << ": " << v.error().Message();
    return v ? *v : Value();
  }

  // Polls the page until `expr` is truthy or 10 s pass.
  bool until(const cdp::Page& p, const std::string& expr) {
    for (int i = 0; i < 100; ++i) {
      auto [ctx, c] = base::WithTimeout(base::Background(), 5 * base::Second);
      auto v = p.Evaluate(ctx, expr);
      c();
      // A value counts when it is the boolean true; a non-empty string or a nonzero number does
      // not, so expressions end in a comparison. A failed evaluation is treated as "not yet",
      // which lets a test poll while the page is still loading.
      if (v && v->is_boolean() && v->get<bool>()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  void mouse(const std::string& type, double x, double y, int64_t clicks = 1,
             const std::string& button = "left") {
    ui_->send({{"t", "mouse"}, {"type", type}, {"x", x}, {"y", y}, {"button", button},
               {"buttons", type == "mousePressed" ? 1 : 0}, {"clickCount", clicks}});
  }
  // The press is written before the release, because send() waits for its write. The page may see
  // both some time later, so callers follow up with until() or a message wait.
  void click(double x, double y, int64_t clicks = 1) {
    mouse("mousePressed", x, y, clicks);
    mouse("mouseReleased", x, y, clicks);
  }

  // Returns copies, so the caller can walk them while the manager goes on emitting.
  std::vector<Value> events(const std::string& name) {
    std::lock_guard<std::mutex> g(mu_);
    std::vector<Value> out;
    for (auto& [n, v] : events_) {
      if (n == name) out.push_back(v);
    }
    return out;
  }

  cdp::testing::LoopbackServer server_;
  std::unique_ptr<Manager> mgr_;
  Session session_;
  std::unique_ptr<uiClient> ui_;
  // Guards what the callbacks record below. Tests that read these vectors directly take it as
  // well, since a late callback may still be running.
  std::mutex mu_;
  // While it is empty, the send gate refuses with "needs_fill".
  std::function<std::pair<bool, std::string>(const std::string&)> gate_;
  std::vector<std::string> gateCalls_;
  std::vector<std::pair<bool, std::string>> intents_;
  std::vector<std::pair<std::string, Value>> events_;
};

// A page that records where it was clicked and every wheel and key.
constexpr const char* kRecorder = R"HTML(<!doctype html>
<html><body style="margin:0;height:4000px">
<input id="box" data-zt-id="7" style="position:absolute;left:20px;top:20px;width:200px">
<script>
  window.log = [];
  addEventListener('click', (e) => log.push(['click', e.clientX, e.clientY, e.detail]));
  addEventListener('wheel', (e) => log.push(['wheel', e.deltaY]), {passive: true});
</script></body></html>)HTML";

TEST_F(Forwarding, ACentreClickReachesThePageAtItsPoint) {
  server_.Html("/rec", kRecorder);
  auto p = open("j1", "/rec");
  click(640, 400);
  ASSERT_TRUE(until(p, "log.some((e) => e[0] === 'click')"));
  // The last number is the event's detail, the browser's click count, which shows that the
  // clickCount sent was passed on.
  EXPECT_EQ(eval(p, "JSON.stringify(log.filter((e) => e[0] === 'click'))"), "[[\"click\",640,400,1]]");
}

TEST_F(Forwarding, KeysTextAndImeReachTheFocusedField) {
  server_.Html("/rec", kRecorder);
  auto p = open("j1", "/rec");
  // The point lies inside the input, so the click gives it focus. Keys go to whatever holds the
  // focus, hence the wait before the first one.
  click(100, 30);
  ASSERT_TRUE(until(p, "document.activeElement === document.getElementById('box')"));
  // The "text" field is what makes a key-down insert a character; the key-up that follows carries
  // none.
  ui_->send({{"t", "key"}, {"type", "keyDown"}, {"key", "a"}, {"code", "KeyA"}, {"text", "a"},
             {"windowsVirtualKeyCode", 65}});
  ui_->send({{"t", "key"}, {"type", "keyUp"}, {"key", "a"}, {"code", "KeyA"}, {"windowsVirtualKeyCode", 65}});
  // A "char" event is not a kind the page is sent.
  ui_->send({{"t", "key"}, {"type", "char"}, {"key", "z"}, {"text", "z"}});
  ui_->send({{"t", "text"}, {"text", "ção"}});
  // The selection is clamped to the text: -5..100 on "ab" is 0..2.
  ui_->send({{"t", "ime"}, {"text", "ab"}, {"selStart", -5}, {"selEnd", 100}});
  ASSERT_TRUE(until(p, "document.getElementById('box').value === 'açãoab'"))
      << eval(p, "document.getElementById('box').value");
  // The value has six characters: "a" from the key, "ção" from the text message and "ab" from the
  // composition. The composition starts at offset 4, so its clamped range 0..2 becomes 4..6 in the
  // field.
  auto v = eval(p, "[document.getElementById('box').selectionStart, document.getElementById('box').selectionEnd]");
  EXPECT_EQ(v.dump(), "[4,6]");
}

TEST_F(Forwarding, AFillingTabTakesNoInputAndSaysSo) {
  server_.Html("/rec", kRecorder);
  auto p = open("j1", "/rec", "filling");
  mouse("mouseMoved", 10, 10);
  ui_->send({{"t", "wheel"}, {"x", 10}, {"y", 10}, {"dy", 100}});
  ui_->send({{"t", "scrollTo"}, {"ref", "7"}});
  click(640, 400);
  auto hint = ui_->waitText("hint");
  ASSERT_TRUE(hint);
  EXPECT_EQ((*hint)["kind"], "input_ignored");
  EXPECT_EQ((*hint)["tab"], "j1");
  // There is no event for "no more hints", so the test gives stray ones time to arrive before it
  // counts.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // One hint per press and release; the move, wheel and scroll stay quiet.
  EXPECT_EQ(ui_->texts("hint").size(), 2u);
  EXPECT_EQ(eval(p, "log.length"), 0);
  // Taking over opens the gate once the filler pauses.
  EXPECT_TRUE(mgr_->Takeover("j1", true));
  EXPECT_TRUE(mgr_->Paused("j1"));
  click(640, 400);
  EXPECT_TRUE(until(p, "log.some((e) => e[0] === 'click')"));
}

TEST_F(Forwarding, WheelInputArrivingMeanwhileIsSummedAndClamped) {
  server_.Html("/rec", kRecorder);
  auto p = open("j1", "/rec");
  auto t = mgr_->current()->tab("j1");
  ASSERT_TRUE(t);
  // Delivery to the page needs this mutex, so holding it stands in for a slow browser and makes
  // the timing repeatable.
  std::unique_lock<std::mutex> busy(t->inputMu);  // the first event is still being delivered
  ui_->send({{"t", "wheel"}, {"x", 300}, {"y", 300}, {"dy", 100}});
  // Gives the first wheel time to be taken up for delivery. Were it still waiting when the others
  // arrive, it would be summed with them and the page would see one event.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ui_->send({{"t", "wheel"}, {"x", 300}, {"y", 300}, {"dy", 3000}});
  ui_->send({{"t", "wheel"}, {"x", 300}, {"y", 300}, {"dy", 3000}});
  // A zero delta must neither reset the sum nor produce an event of its own.
  ui_->send({{"t", "wheel"}, {"x", 300}, {"y", 300}, {"dy", 0}});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  busy.unlock();
  ASSERT_TRUE(until(p, "log.filter((e) => e[0] === 'wheel').length >= 2"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The first event passes alone with 100. The three that queued behind it add up to 3000 + 3000 +
  // 0 = 6000, which is cut to 4000.
  EXPECT_EQ(eval(p, "JSON.stringify(log.filter((e) => e[0] === 'wheel').map((e) => e[1]))"), "[100,4000]");
}

// Options are indexed across the group: One 0, Two 1, Three 2, Four 3, where Three is disabled
// through its optgroup. The three small selects are 16 px squares without a data-zt-id. Counting
// mousedown shows whether a press was kept from the page, and recording both input and change
// shows what a choice fires.
constexpr const char* kSelects = R"HTML(<!doctype html>
<html><body style="margin:0">
<select id="big" data-zt-id="s1" style="position:absolute;left:20px;top:20px;width:200px;height:30px">
  <option>One</option><option disabled>Two</option><optgroup label="g" disabled><option>Three</option></optgroup><option>Four</option>
</select>
<select id="tiny" style="position:absolute;left:300px;top:20px;width:16px;height:16px"><option>a</option><option>b</option></select>
<select id="l" style="position:absolute;left:500px;top:20px;width:16px;height:16px"><option>x</option></select>
<select id="r" style="position:absolute;left:526px;top:20px;width:16px;height:16px"><option>y</option></select>
<script>
  window.changes = [];
  for (const s of document.querySelectorAll('select')) {
    s.addEventListener('input', () => changes.push('input:' + s.id + ':' + s.selectedIndex));
    s.addEventListener('change', () => changes.push('change:' + s.id + ':' + s.selectedIndex));
  }
  window.presses = 0;
  addEventListener('mousedown', () => presses++);
</script></body></html>)HTML";

TEST_F(Forwarding, ASelectOpensTheInterfacesMenuAndTheChoiceReachesThePage) {
  server_.Html("/sel", kSelects);
  auto p = open("j1", "/sel");
  click(100, 35);
  auto menu = ui_->waitText("select");
  ASSERT_TRUE(menu);
  EXPECT_EQ((*menu)["ref"], "s1");
  EXPECT_FALSE(menu->contains("submit"));
  EXPECT_EQ((*menu)["x"], 20);
  EXPECT_EQ((*menu)["y"], 20);
  EXPECT_EQ((*menu)["options"],
            Value::parse(R"([{"label":"One","selected":true,"disabled":false},{"label":"Two","selected":false,"disabled":true},)"
                         R"({"label":"Three","selected":false,"disabled":true},{"label":"Four","selected":false,"disabled":false}])"));
  // The press never reached the page: the browser opened no popup of its own.
  EXPECT_EQ(eval(p, "presses"), 0);
  // A disabled option changes nothing; another ref changes nothing.
  ui_->send({{"t", "selectChoose"}, {"ref", "other"}, {"index", 3}});
  ui_->send({{"t", "selectChoose"}, {"ref", "s1"}, {"index", 1}});
  // Nothing is reported for a refused choice, so the test waits a moment and then checks that the
  // selection stayed put.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(eval(p, "document.getElementById('big').selectedIndex"), 0);
  // The menu was used up by the refused choice: open it again.
  click(100, 35);
  // The old menu message is still in the list. The first wait steps the cursor over it and the
  // second finds the one from the new click; without the cursor the choice could be sent before
  // the menu is open again.
  size_t from = 0;
  ASSERT_TRUE(ui_->wait([](const uiClient::msg& m) { return !m.binary && m.json.value("t", "") == "select"; },
                        std::chrono::seconds(10), &from));
  ASSERT_TRUE(ui_->wait([](const uiClient::msg& m) { return !m.binary && m.json.value("t", "") == "select"; },
                        std::chrono::seconds(10), &from));
  ui_->send({{"t", "selectChoose"}, {"ref", "s1"}, {"index", 3}});
  ASSERT_TRUE(until(p, "changes.length === 2"));
  // Both events see index 3, so the selection was changed before they were fired, and input comes
  // before change as with a user's own choice.
  EXPECT_EQ(eval(p, "changes.join(',')"), "input:big:3,change:big:3");
}

TEST_F(Forwarding, ASelectOnAScrolledPageIsFoundAtItsDocumentPoint) {
  server_.Html("/far", R"HTML(<!doctype html><html><body style="margin:0;height:3000px">
<select data-zt-id="far" style="position:absolute;left:20px;top:1520px;width:200px;height:30px">
<option>A</option><option>B</option></select></body></html>)HTML");
  auto p = open("j1", "/far");
  // scrollTo returns undefined; the trailing 1 gives the evaluation a plain value.
  eval(p, "window.scrollTo(0, 1500); 1");
  ASSERT_TRUE(until(p, "window.scrollY === 1500"));
  click(100, 35);
  auto menu = ui_->waitText("select");
  ASSERT_TRUE(menu);
  EXPECT_EQ((*menu)["ref"], "far");
  // With the page scrolled by 1500, the click at 35 in the view is 1535 in the document, inside
  // the select's 1520 to 1550. The menu reports the document position 1520, not the 20 seen in the
  // view.
  EXPECT_EQ((*menu)["y"], 1520);
  // "scrollTo" brings a field into the middle of the view.
  eval(p, "window.scrollTo(0, 0); 1");
  ASSERT_TRUE(until(p, "window.scrollY === 0"));
  ui_->send({{"t", "scrollTo"}, {"ref", "far"}});
  // Centring the field at 1535 in a view 800 high puts scrollY near 1135. The upper bound rules
  // out a scroll that merely aligns the field with the top edge.
  EXPECT_TRUE(until(p, "window.scrollY > 1000 && window.scrollY < 1520"));
}

TEST_F(Forwarding, APressBesideOneSmallSelectOpensItsMenuOnlyForSingleClicks) {
  server_.Html("/sel", kSelects);
  auto p = open("j1", "/sel");
  // Empty space 3 px right of the tiny select.
  click(319, 28, 2);
  // The double press gives no message to wait for, so the absence of a menu is checked after a
  // delay.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(ui_->texts("select").empty());
  click(319, 28, 1);
  auto menu = ui_->waitText("select");
  ASSERT_TRUE(menu);
  // This select has no data-zt-id, so the view hands out a reference of its own, marked by the
  // prefix.
  EXPECT_TRUE((*menu)["ref"].get<std::string>().starts_with("live-")) << menu->dump();
  // A right or middle press is never intercepted: it reaches the page.
  auto pressed = eval(p, "presses").get<int64_t>();
  mouse("mousePressed", 100, 35, 1, "right");
  mouse("mouseReleased", 100, 35, 1, "right");
  mouse("mousePressed", 100, 35, 1, "middle");
  mouse("mouseReleased", 100, 35, 1, "middle");
  ASSERT_TRUE(until(p, base::Sprintf("presses === %d", pressed + 2)));
  EXPECT_EQ(ui_->texts("select").size(), 1u);
  // Between two small selects at the same distance: no menu, the press reaches the page.
  auto before = eval(p, "presses").get<int64_t>();
  // The left select ends at x 516 and the right one starts at 526, so 521 is 5 px from both and
  // neither is the nearer.
  click(521, 28, 1);
  ASSERT_TRUE(until(p, base::Sprintf("presses > %d", before)));
  EXPECT_EQ(ui_->texts("select").size(), 1u);
}

TEST_F(Forwarding, APressOnASelectWhileTheTabFillsReachesNeitherThePageNorAMenu) {
  server_.Html("/sel", kSelects);
  auto p = open("j1", "/sel", "filling");
  click(100, 35);
  // Waiting for the hint shows that the press has been handled, so the missing menu below is a
  // refusal and not a message still on its way.
  auto hint = ui_->waitText("hint");
  ASSERT_TRUE(hint);
  EXPECT_EQ((*hint)["kind"], "input_ignored");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(ui_->texts("select").empty());
  EXPECT_EQ(eval(p, "presses"), 0);
}

// A form whose submissions a guard stops and reports, as the engine's send
// guard does.
constexpr const char* kForwardForm = R"HTML(<!doctype html>
<html><body style="margin:0">
<form id="f" action="/sent"><input name="q" data-zt-id="1" style="position:absolute;left:20px;top:20px;width:200px">
<button id="go" data-zt-id="9" style="position:absolute;left:20px;top:100px;width:120px;height:40px">Send</button></form>
<script>
  window.sent = 0;
  document.getElementById('f').addEventListener('submit', (e) => {
    e.preventDefault();
    sent++;
    if (!window.__ztSendIntent) return;
    // The guard may report one press more than once.
    window.__ztSendIntent(JSON.stringify({id: '9'}));
    setTimeout(() => window.__ztSendIntent(JSON.stringify({id: '9'})), 100);
  });
</script></body></html>)HTML";

TEST_F(Forwarding, APressOnTheSubmitControlRaisesOneSendIntent) {
  server_.Html("/form", kForwardForm);
  auto p = open("j1", "/form");
  mgr_->SetSubmit("j1", SubmitLocator{.Buttons = {"#go"}});
  // The form's handler returns early while the binding is absent, so a click made before it is
  // installed would be counted in `sent` but not reported.
  ASSERT_TRUE(until(p, "typeof window.__ztSendIntent === 'function'"));
  click(80, 120);
  auto hint = ui_->waitText("hint");
  ASSERT_TRUE(hint);
  EXPECT_EQ((*hint)["kind"], "submit_blocked");
  auto intent = ui_->wait([](const uiClient::msg& m) { return !m.binary && m.json.value("t", "") == "sendIntent"; });
  ASSERT_TRUE(intent);
  // Compares the raw text, which fixes the key order and number format as well as the values. The
  // rectangle is the button's box from the page's styles.
  EXPECT_EQ(intent->data,
            R"({"tab":"j1","t":"sendIntent","ref":"9","rect":{"x":20,"y":100,"w":120,"h":40},"allowed":false,"reason":"needs_fill"})");
  EXPECT_EQ(eval(p, "sent"), 1);
  // The second report 100 ms later finds the press used up.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(ui_->texts("sendIntent").size(), 1u);
  std::lock_guard<std::mutex> g(mu_);
  // One entry means that the repeated report was dropped before the gate was asked, not asked
  // about and then suppressed.
  EXPECT_EQ(gateCalls_, std::vector<std::string>{"j1"});
  ASSERT_EQ(intents_.size(), 1u);
  EXPECT_EQ(intents_[0], (std::pair<bool, std::string>{false, "needs_fill"}));
}

TEST_F(Forwarding, ThePagesOwnCallsOfTheBindingRaiseNothing) {
  server_.Html("/form", kForwardForm);
  auto p = open("j1", "/form");
  // The gate would allow a send here, so the silence checked below cannot come from a refusal.
  gate_ = [](const std::string&) { return std::pair<bool, std::string>{true, ""}; };
  ASSERT_TRUE(until(p, "typeof window.__ztSendIntent === 'function'"));
  // A script submits and calls the binding itself, twice; no press of the
  // user's was forwarded.
  eval(p, "document.getElementById('f').requestSubmit(); window.__ztSendIntent('{}'); 1");
  // An Enter key-up alone does not count as a forwarded Enter either.
  ui_->send({{"t", "key"}, {"type", "keyUp"}, {"key", "Enter"}, {"code", "Enter"}, {"windowsVirtualKeyCode", 13}});
  // Lets the key-up be processed before the binding is called again, otherwise that call could
  // overtake it and prove nothing about Enter.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  eval(p, "window.__ztSendIntent('{}'); 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_TRUE(ui_->texts("sendIntent").empty());
  std::lock_guard<std::mutex> g(mu_);
  EXPECT_TRUE(gateCalls_.empty());
  EXPECT_TRUE(intents_.empty());
}

TEST_F(Forwarding, AForwardedEnterRaisesAnIntentWithTheSubmitBox) {
  server_.Html("/form", kForwardForm);
  auto p = open("j1", "/form");
  ASSERT_TRUE(until(p, "typeof window.__ztSendIntent === 'function'"));
  click(100, 30);
  // Enter submits the form through the focused field, so the focus has to be there before the key
  // is sent.
  ASSERT_TRUE(until(p, "document.activeElement && document.activeElement.name === 'q'"));
  // The carriage return makes this key-down act as a typed Enter, which triggers the form's
  // implicit submission.
  ui_->send({{"t", "key"}, {"type", "keyDown"}, {"key", "Enter"}, {"code", "Enter"}, {"text", "\r"},
             {"windowsVirtualKeyCode", 13}});
  auto intent = ui_->waitText("sendIntent");
  ASSERT_TRUE(intent);
  // Without a locator the last submit-like control is found.
  EXPECT_EQ((*intent)["ref"], "9");
  EXPECT_EQ((*intent)["allowed"], false);
}

// The two visible buttons are of type "button", so they can be found by selector or text but are
// not submit controls. The three real submit controls are unusable in different ways: not
// displayed, 1 px in size, and invisible.
constexpr const char* kControls = R"HTML(<!doctype html>
<html><body style="margin:0">
<form><input name="q">
<button id="a" type="button" data-zt-id="a" style="width:80px;height:30px">Apply</button>
<button id="b" type="button" data-zt-id="b" style="width:80px;height:30px">Continue</button>
<button id="hid" type="submit" data-zt-id="h" style="display:none">Send</button>
<button id="tiny" type="submit" style="width:1px;height:1px;padding:0;border:0"></button>
<button id="vis" type="submit" style="visibility:hidden">Send</button>
</form></body></html>)HTML";

TEST_F(Forwarding, TheSubmitLocatorTriesSelectorsThenTextThenSubmitControls) {
  server_.Html("/controls", kControls);
  auto p = open("j1", "/controls");
  auto t = mgr_->current()->tab("j1");
  struct c {
    const char* name;
    SubmitLocator loc;
    std::string want;  // empty: none found
  };
  // The cases follow the fallback order. "#b" beats "#a" although Apply comes first in the page;
  // "#hid" matches but is not visible, so the search moves on to the text "contin" and finds
  // Continue; "((" is no valid expression, so the search falls through to the submit controls,
  // where nothing qualifies.
  const std::vector<c> cases = {
      {"hidden, tiny and invisible controls are not candidates", {}, ""},
      {"the first selector wins over a later one matching earlier in the page", {{"#b", "#a"}, ""}, "b"},
      {"a selector the page refuses is skipped", {{"###", "#a"}, ""}, "a"},
      {"a selector matching only a hidden control is passed over", {{"#hid"}, "contin"}, "b"},
      {"text matches without regard to case", {{}, "^APPLY$"}, "a"},
      {"an invalid expression skips the text", {{}, "(("}, ""},
  };
  for (const auto& x : cases) {
    // Replaces the locator of the same tab, so a case does not inherit selectors or text from the
    // one before.
    mgr_->SetSubmit("j1", x.loc);
    auto [ctx, cancel] = base::WithTimeout(base::Background(), 5 * base::Second);
    auto got = t->readSubmit(ctx, p);
    cancel();
    EXPECT_EQ(got.has_value(), !x.want.empty()) << x.name;
    if (got) {
      EXPECT_EQ(got->ref, x.want) << x.name;
      // 80 is the styled width of both visible buttons, so the rectangle belongs to the control
      // that was picked.
      EXPECT_EQ(got->rect.W, 80) << x.name;
    }
  }
}

// Needs no browser: the marks live in the tab object, and a fake clock moves time. The clock is
// declared before the manager, whose options point to it, so it is destroyed after it.
TEST(ForwardedSend, ConsumedOnceWithinOneAndAHalfSeconds) {
  base::FakeClock clock(base::UnixMilli(1'700'000'000'000));
  Options o;
  o.Clock = &clock;
  Manager m(o);
  ASSERT_TRUE(m.Connect(800, 600, 1));
  ASSERT_TRUE(m.AddTab("j", TabMeta{}));
  auto t = m.current()->tab("j");
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->consumeForwardedSend());
  t->noteSubmitPress();
  // Exactly 1500 ms still counts, so the limit is inclusive. The expired cases use 1600 ms.
  clock.Advance(1500 * base::Millisecond);
  EXPECT_TRUE(t->consumeForwardedSend());
  EXPECT_FALSE(t->consumeForwardedSend());
  t->noteEnter();
  clock.Advance(1600 * base::Millisecond);
  EXPECT_FALSE(t->consumeForwardedSend());
  t->noteSubmitPress();
  clock.Advance(1600 * base::Millisecond);
  // The press is now 1600 ms old and stale while Enter is fresh, so one valid mark is enough.
  t->noteEnter();
  EXPECT_TRUE(t->consumeForwardedSend());
  // Both marks were cleared.
  EXPECT_FALSE(t->consumeForwardedSend());
  (void)m.Close();
}

constexpr const char* kFile = R"HTML(<!doctype html>
<html><body style="margin:0">
<input type="file" id="cv" data-zt-id="f1" style="position:absolute;left:20px;top:20px;width:200px;height:30px">
</body></html>)HTML";

TEST_F(Forwarding, AFileChooserBecomesARequestAnsweredWithAPath) {
  server_.Html("/file", kFile);
  auto p = open("j1", "/file");
  // No chooser is open yet. The first half of the result says whether a request was answered and
  // the second carries an error, so having nothing to answer gives false without an error.
  auto empty = mgr_->AttachChosenFile("j1", "", "/etc/hostname");
  EXPECT_FALSE(empty.first);
  EXPECT_TRUE(empty.second);
  click(100, 35);
  auto req = ui_->waitText("fileChooser");
  ASSERT_TRUE(req);
  EXPECT_EQ((*req)["ref"], "f1");
  // A reference that does not match is turned down and leaves the request open, which is why the
  // matching call after it still succeeds.
  auto other = mgr_->AttachChosenFile("j1", "f2", "/etc/hostname");
  EXPECT_FALSE(other.first);
  auto done = mgr_->AttachChosenFile("j1", "f1", "/etc/hostname");
  EXPECT_TRUE(done.first);
  EXPECT_TRUE(done.second) << done.second.error().Message();
  EXPECT_TRUE(until(p, "document.getElementById('cv').files.length === 1 && document.getElementById('cv').files[0].name === 'hostname'"));
  // The request was used up.
  EXPECT_FALSE(mgr_->AttachChosenFile("j1", "f1", "/etc/hostname").first);
  // An unknown job is the case that does give an error, unlike a known tab with no request
  // waiting.
  auto none = mgr_->AttachChosenFile("nope", "f1", "/etc/hostname");
  EXPECT_FALSE(none.first);
  EXPECT_TRUE(base::Is(none.second.error(), ErrNoSession));
}

// Each number gets a window name of its own, because window.open with a name in use would navigate
// that window instead of opening another. The handles are kept in `opened` so that the opener can
// be asked later whether a window was closed.
constexpr const char* kOpener = R"HTML(<!doctype html>
<html><head><title>opener</title></head><body><script>
  window.opened = [];
  window.openOne = (i) => { opened.push(window.open('/child?' + i, 'w' + i)); return i; };
</script></body></html>)HTML";

TEST_F(Forwarding, AtMostThreePopupsAreAdoptedAndTheNewestIsShown) {
  server_.Html("/opener", kOpener);
  server_.Html("/child", "<!doctype html><title>child</title><p>child</p>");
  auto p = open("j1", "/opener");
  // Each window opened by a gesture of its own (one gesture opens one).
  auto open_one = [&](int i) {
    auto [ctx, c] = base::WithTimeout(base::Background(), 5 * base::Second);
    cdp::EvalOptions eo;
    // Without a user gesture the browser's popup blocker may stop window.open, and there would be
    // nothing to adopt.
    eo.UserGesture = true;
    auto r = p.Evaluate(ctx, base::Sprintf("openOne(%d)", i), eo);
    c();
    EXPECT_TRUE(r) << r.error().Message();
  };
  for (int i = 0; i < 3; ++i) open_one(i);
  auto three = ui_->wait([](const uiClient::msg& m) {
    return !m.binary && m.json.value("t", "") == "popup" && m.json.value("count", 0) == 3;
  });
  ASSERT_TRUE(three);
  EXPECT_EQ(three->json["host"], "127.0.0.1");
  EXPECT_EQ(three->json["open"], true);
  EXPECT_TRUE(mgr_->HasWindow("j1"));
  // A fourth window is closed at once.
  open_one(3);
  EXPECT_TRUE(until(p, "opened.length === 4 && opened[3] && opened[3].closed"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Looks through the whole history, so even a brief report of four windows would fail here.
  for (const auto& m : ui_->texts("popup")) EXPECT_LE(m["count"].get<int64_t>(), 3) << m.dump();
  auto tabs = events("live:tabs");
  ASSERT_FALSE(tabs.empty());
  EXPECT_EQ(tabs.back()["tabs"][0]["popup"], "127.0.0.1");
  // Closing from the interface takes the newest away; the count follows.
  ui_->send({{"t", "closePopup"}});
  auto two = ui_->wait([](const uiClient::msg& m) {
    return !m.binary && m.json.value("t", "") == "popup" && m.json.value("count", 0) == 2;
  });
  EXPECT_TRUE(two);
  mgr_->DetachTab("j1");
  EXPECT_FALSE(mgr_->HasWindow("j1"));
}

// Counts clicks and submissions separately. The button covers 0..200 by 0..100, so a click at 100,
// 50 hits it and should raise both.
constexpr const char* kPopupForm = R"HTML(<!doctype html>
<html><body style="margin:0"><form onsubmit="event.preventDefault(); window.sent = (window.sent || 0) + 1">
<button id="go" style="position:absolute;left:0;top:0;width:200px;height:100px">Go</button></form>
<script>window.clicks = 0; addEventListener('click', () => clicks++);</script></body></html>)HTML";

TEST_F(Forwarding, APopupIsTheSurfaceItsInputGateIsOpenAndClosingTheNewestShowsTheOlder) {
  server_.Html("/opener", kOpener);
  server_.Html("/child", kPopupForm);
  auto p = open("j1", "/opener", "filling");
  auto open_one = [&](int i) {
    auto [ctx, c] = base::WithTimeout(base::Background(), 5 * base::Second);
    cdp::EvalOptions eo;
    eo.UserGesture = true;
    EXPECT_TRUE(p.Evaluate(ctx, base::Sprintf("openOne(%d)", i), eo));
    c();
  };
  // The default of -1 keeps a popup message without a count from matching.
  auto count_is = [&](int n) {
    return ui_->wait([n](const uiClient::msg& m) {
      return !m.binary && m.json.value("t", "") == "popup" && m.json.value("count", -1) == n;
    });
  };
  open_one(0);
  // The second window is opened once the first is known to be adopted, so opened[1] is sure to be
  // the newest.
  ASSERT_TRUE(count_is(1));
  open_one(1);
  ASSERT_TRUE(count_is(2));
  // The tab fills, yet the popup takes input: a press on its submit button
  // reaches it, without a hint.
  click(100, 50);
  // The popups share the opener's origin, so its script can read their counters directly. Checking
  // both shows which window got the click.
  ASSERT_TRUE(until(p, "opened[1].clicks === 1 && opened[0].clicks === 0"));
  EXPECT_TRUE(until(p, "opened[1].sent === 1"));
  EXPECT_TRUE(ui_->texts("hint").empty());
  // A dialog in the popup is dismissed at once.
  eval(p, "opened[0].setTimeout(() => { opened[0].confirm('leave?'); opened[0].document.title = 'went on'; }, 0); 1");
  EXPECT_TRUE(until(p, "opened[0].document.title === 'went on'"));
  // Closing the newest shows the older one, which now takes the input.
  ui_->send({{"t", "closePopup"}});
  ASSERT_TRUE(count_is(1));
  // Waited for before the next click, so that the click cannot go to a window that is still
  // closing.
  EXPECT_TRUE(until(p, "opened[1].closed"));
  click(100, 50);
  EXPECT_TRUE(until(p, "opened[0].clicks === 1"));
  EXPECT_EQ(eval(p, "typeof opened[0].sent"), "number");
}

TEST_F(Forwarding, AWindowBelongsToTheTabWhosePageOrPopupOpenedIt) {
  server_.Html("/opener", kOpener);
  // The child page can itself open windows, which the second half of the test relies on.
  server_.Html("/child", kOpener);
  auto a = open("j1", "/opener");
  auto b = open("j2", "/opener");
  auto gesture = [&](const cdp::Page& p, const std::string& expr) {
    cdp::EvalOptions eo;
    eo.UserGesture = true;
    auto r = p.Evaluate(ctx_, expr, eo);
    EXPECT_TRUE(r) << r.error().Message();
  };
  // Polls for up to about 10 s until the state is the wanted one. For `want` false it returns at
  // once if there is no window, so it is asked after the other tab's window has turned up.
  auto has = [&](const std::string& job, bool want) {
    for (int i = 0; i < 100 && mgr_->HasWindow(job) != want; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return mgr_->HasWindow(job) == want;
  };
  // The second tab's window is its own, not the first tab's.
  gesture(b, "openOne(0)");
  EXPECT_TRUE(has("j2", true));
  EXPECT_TRUE(has("j1", false));
  // A window opened by the first tab's adopted popup is adopted too.
  gesture(a, "openOne(0)");
  ASSERT_TRUE(has("j1", true));
  auto t = mgr_->current()->tab("j1");
  cdp::Page popup_page;
  {
    // `tabMu` guards the popup list. The page handle is copied out and the lock dropped before the
    // browser is asked anything.
    std::lock_guard<std::mutex> g(t->tabMu);
    ASSERT_EQ(t->popups.size(), 1u);
    popup_page = t->popups.back()->page;
  }
  // Adoption can come before the popup's script has run, and the call below needs the function to
  // exist.
  ASSERT_TRUE(until(popup_page, "typeof window.openOne === 'function'"));
  gesture(popup_page, "openOne(1)");
  bool two = false;
  for (int i = 0; i < 100 && !two; ++i) {
    {
      // Taken afresh for each look and released before the sleep, so the manager can add the
      // second popup in between.
      std::lock_guard<std::mutex> g(t->tabMu);
      two = t->popups.size() == 2;
    }
    if (!two) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(two);
}

TEST_F(Forwarding, AnAlertIsDismissedAndThePageGoesOn) {
  server_.Html("/rec", kRecorder);
  auto p = open("j1", "/rec");
  // The title is set after alert() returns, so seeing it proves that the dialog was dismissed.
  eval(p, "setTimeout(() => { alert('hello'); document.title = 'after'; }, 0); 1");
  EXPECT_TRUE(until(p, "document.title === 'after'"));
}

TEST_F(Forwarding, InactiveTabsGetThumbnailsAndEveryTabItsSiteIcon) {
  // A one-pixel PNG.
  static const unsigned char png[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
      0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4,
      0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0,
      0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99, 0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45,
      0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  cdp::testing::LoopbackServer::Page icon;
  icon.content_type = "image/png";
  icon.body.assign(reinterpret_cast<const char*>(png), sizeof png);
  server_.Set("/favicon.ico", icon);
  cdp::testing::LoopbackServer::Page gif;
  gif.content_type = "image/gif";
  gif.body = "GIF89a";
  server_.Set("/i.gif", gif);
  server_.Html("/a", "<!doctype html><body style='background:#0a0'>a</body>");
  server_.Html("/b", "<!doctype html><head><link rel='shortcut icon' href='/i.gif'></head><body style='background:#00a'>b</body>");
  auto a = open("j1", "/a");
  auto b = open("j2", "/b", "filling");
  // Icons are read after a navigation of an attached page.
  for (auto* p : {&a, &b}) {
    auto [ctx, c] = base::WithTimeout(base::Background(), 10 * base::Second);
    auto r = p->Reload(ctx);
    c();
    ASSERT_TRUE(r) << r.error().Message();
  }
  // j2 is not shown: its thumbnail arrives as a packet of kind "thumb".
  auto thumb = ui_->wait([](const uiClient::msg& m) {
    if (!m.binary) return false;
    auto h = packetHeader(m.data);
    return h.is_object() && h.value("kind", "") == "thumb";
  });
  ASSERT_TRUE(thumb);
  auto h = packetHeader(thumb->data);
  EXPECT_EQ(h["tab"], "j2");
  // The thumbnail keeps the shape of the 1280 by 800 view: 560 / 1280 = 0.4375, and 800 * 0.4375 =
  // 350.
  EXPECT_EQ(h["w"], 560);
  EXPECT_EQ(h["h"], 350);
  // Four bytes precede the JSON header, so the image starts at 4 plus the header's length.
  // Measuring that with dump() relies on it giving back the header exactly as sent. 0xff is the
  // first byte of a JPEG.
  EXPECT_EQ(uint8_t(thumb->data[4 + h.dump().size()]), 0xff) << "a JPEG follows the header";
  // The icons: /a's default /favicon.ico; /b names a GIF, which is not shown.
  bool seen = false;
  for (int i = 0; i < 100 && !seen; ++i) {
    // Searches the whole history on each pass, as the icon may appear in some later tab list and
    // not in the first.
    for (const auto& e : events("live:tabs")) {
      for (const auto& t : e["tabs"]) {
        if (t["jobId"] == "j1" && t["favicon"].get<std::string>().starts_with("data:image/png;base64,")) seen = true;
      }
    }
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(seen);
  auto t2 = mgr_->current()->tab("j2");
  // The host is filled in even when the icon is rejected, so it marks the read as finished.
  // Checking for an empty icon alone would also pass before anything had been read.
  auto icon_read = [&] {
    std::lock_guard<std::mutex> g(t2->mu);
    return !t2->faviconHost.empty();
  };
  for (int i = 0; i < 50 && !icon_read(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Taken after the polling is over, because `icon_read` locks the same mutex.
  std::lock_guard<std::mutex> g(t2->mu);
  EXPECT_EQ(t2->faviconHost, "127.0.0.1");
  EXPECT_EQ(t2->favicon, "");
}

}  // namespace
}  // namespace kestrova::livebrowser
