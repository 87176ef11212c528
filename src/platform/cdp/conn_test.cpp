// The connection against a scripted peer on a pair of pipes: replies matched
// by id under many threads, cancellation, the peer going away, events per
// session.
#include "platform/cdp/conn.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/format.h"

namespace kestrova::cdp {
namespace {

using base::Context;

// Plays the browser: reads our NUL-delimited messages and answers through
// `handler`, which may write any number of messages (or none).
class FakePeer {
 public:
  using Handler = std::function<void(FakePeer&, const json::Value& msg)>;

  explicit FakePeer(Handler h) : handler_(std::move(h)) {
    int to_peer[2], from_peer[2];
    EXPECT_EQ(::pipe2(to_peer, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(from_peer, O_CLOEXEC), 0);
    in_ = to_peer[0];
    out_ = from_peer[1];
    conn_ = Conn::Open(from_peer[0], to_peer[1]);
    thread_ = std::thread([this] { Loop(); });
  }
  ~FakePeer() {
    conn_->Close();
    CloseOut();
    thread_.join();
    ::close(in_);
  }

  std::shared_ptr<Conn> conn() { return conn_; }

  void Write(const json::Value& v) { WriteRaw(v.dump()); }
  void WriteRaw(const std::string& text) {
    std::lock_guard<std::mutex> g(mu_);
    if (out_ < 0) return;
    std::string t = text;
    t.push_back('\0');
    size_t off = 0;
    while (off < t.size()) {
      ssize_t n = ::write(out_, t.data() + off, t.size() - off);
      if (n <= 0) return;
      off += static_cast<size_t>(n);
    }
  }
  void Reply(const json::Value& msg, json::Value result) {
    json::Value r = {{"id", msg["id"]}, {"result", std::move(result)}};
    if (msg.contains("sessionId")) r["sessionId"] = msg["sessionId"];
    Write(r);
  }
  // The browser going away: its end of the pipe closes.
  void CloseOut() {
    std::lock_guard<std::mutex> g(mu_);
    if (out_ >= 0) ::close(out_);
    out_ = -1;
  }

 private:
  void Loop() {
    std::string buf;
    char chunk[4096];
    while (true) {
      ssize_t n = ::read(in_, chunk, sizeof chunk);
      if (n <= 0) return;
      buf.append(chunk, static_cast<size_t>(n));
      size_t nul;
      while ((nul = buf.find('\0')) != std::string::npos) {
        json::Value msg = json::Value::parse(buf.substr(0, nul));
        buf.erase(0, nul + 1);
        handler_(*this, msg);
      }
    }
  }

  Handler handler_;
  std::mutex mu_;
  int in_ = -1;
  int out_ = -1;
  std::shared_ptr<Conn> conn_;
  std::thread thread_;
};

TEST(ConnTest, RepliesReachTheirCallersUnderManyThreads) {
  // Replies come back in reverse order of arrival, in batches of 8, so that
  // matching by arrival order would hand them to the wrong callers.
  std::mutex mu;
  std::vector<json::Value> held;
  FakePeer peer([&](FakePeer& p, const json::Value& msg) {
    std::lock_guard<std::mutex> g(mu);
    held.push_back(msg);
    if (held.size() == 8) {
      for (auto it = held.rbegin(); it != held.rend(); ++it) {
        p.Reply(*it, {{"echo", (*it)["params"]["n"]}, {"session", it->value("sessionId", "")}});
      }
      held.clear();
    }
  });
  constexpr int kThreads = 8, kCalls = 40;
  std::atomic<int> wrong{0}, failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        int n = t * 1000 + i;
        std::string session = t % 2 ? base::Sprintf("S%d", t) : "";
        auto r = peer.conn()->Call(base::Background(), session, "Test.echo", {{"n", n}});
        if (!r) {
          ++failed;
        } else if ((*r)["echo"] != n || (*r)["session"] != session) {
          ++wrong;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(peer.conn()->PendingCalls(), 0u);
}

TEST(ConnTest, CancelledCallReturnsAndItsLateReplyIsDropped) {
  std::mutex mu;
  std::vector<json::Value> slow;
  FakePeer peer([&](FakePeer& p, const json::Value& msg) {
    if (msg["method"] == "Test.slow") {
      std::lock_guard<std::mutex> g(mu);
      slow.push_back(msg);
      return;
    }
    p.Reply(msg, {{"ok", true}});
  });
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 100 * base::Millisecond);
  auto start = std::chrono::steady_clock::now();
  auto r = peer.conn()->Call(ctx, "", "Test.slow");
  cancel();
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), base::DeadlineExceeded)) << r.error().Message();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(peer.conn()->PendingCalls(), 0u);

  // A cancelled context never sends.
  auto [dead, kill] = base::WithCancel(base::Background());
  kill();
  EXPECT_TRUE(base::Is(peer.conn()->Call(dead, "", "Test.fast").error(), base::Canceled));

  // The late reply arrives; the connection stays usable and the reply goes
  // to nobody.
  {
    std::lock_guard<std::mutex> g(mu);
    ASSERT_EQ(slow.size(), 1u);
    peer.Reply(slow[0], {{"late", true}});
  }
  auto ok = peer.conn()->Call(base::Background(), "", "Test.fast");
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_EQ((*ok)["ok"], true);
  EXPECT_FALSE(peer.conn()->Closed());
}

TEST(ConnTest, PeerGoingAwayFailsEveryPendingCallAndSubscription) {
  std::atomic<int> seen{0};
  FakePeer peer([&](FakePeer&, const json::Value&) { ++seen; });
  auto sub = peer.conn()->Subscribe("", {});
  std::vector<std::thread> threads;
  std::atomic<int> closed{0};
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&] {
      auto r = peer.conn()->Call(base::Background(), "", "Test.never");
      if (!r && base::Is(r.error(), ErrClosed)) ++closed;
    });
  }
  while (seen.load() < 6) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  peer.CloseOut();
  for (auto& t : threads) t.join();
  EXPECT_EQ(closed.load(), 6);
  ASSERT_TRUE(peer.conn()->Err().has_value());
  EXPECT_NE(peer.conn()->Err()->Message().find("closed its end"), std::string::npos);
  auto next = sub->Next(base::Background());
  ASSERT_FALSE(next);
  EXPECT_TRUE(base::Is(next.error(), ErrClosed));
  // Later calls fail at once.
  EXPECT_TRUE(base::Is(peer.conn()->Call(base::Background(), "", "X.y").error(), ErrClosed));
  EXPECT_TRUE(base::Is(peer.conn()->Send("", "X.y").error(), ErrClosed));
}

TEST(ConnTest, ProtocolErrorsCarryTheBrowsersWords) {
  FakePeer peer([](FakePeer& p, const json::Value& msg) {
    p.Write({{"id", msg["id"]},
             {"error", {{"code", -32601}, {"message", "'X.y' wasn't found"}}}});
  });
  auto r = peer.conn()->Call(base::Background(), "", "X.y", {{"a", 1}});
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), ErrProtocol));
  const ProtocolError* pe = base::As<ProtocolError>(r.error());
  ASSERT_NE(pe, nullptr);
  EXPECT_EQ(pe->Code, -32601);
  EXPECT_EQ(pe->Method, "X.y");
  EXPECT_EQ(r.error().Message(), "cdp: X.y: 'X.y' wasn't found (-32601)");
  // Parameters that are not an object never leave.
  EXPECT_FALSE(peer.conn()->Call(base::Background(), "", "X.y", json::Value::array()));
}

TEST(ConnTest, EventsGoToTheirSessionAndDetachEndsIt) {
  std::mutex mu;
  std::vector<json::Value> held;
  FakePeer peer([&](FakePeer& p, const json::Value& msg) {
    if (msg["method"] == "Test.emit") {
      // Garbage and unknown replies are ignored without harm.
      p.WriteRaw("not json");
      p.Write({{"id", 999999}, {"result", json::Value::object()}});
      p.Write({{"method", "Page.a"}, {"sessionId", "A"}, {"params", {{"n", 1}}}});
      p.Write({{"method", "Page.b"}, {"sessionId", "A"}, {"params", {{"n", 2}}}});
      p.Write({{"method", "Page.a"}, {"sessionId", "B"}, {"params", {{"n", 3}}}});
      p.Write({{"method", "Page.a"}, {"params", {{"n", 4}}}});
      p.Reply(msg, json::Value::object());
      return;
    }
    if (msg["method"] == "Test.detach") {
      p.Write({{"method", "Target.detachedFromTarget"}, {"params", {{"sessionId", "A"}}}});
      return;  // the pending call on A is never answered
    }
    std::lock_guard<std::mutex> g(mu);
    held.push_back(msg);
  });
  auto a_all = peer.conn()->Subscribe("A");
  auto a_only = peer.conn()->Subscribe("A", {"Page.b"});
  auto browser = peer.conn()->Subscribe("", {"Page.a"});
  ASSERT_TRUE(peer.conn()->Call(base::Background(), "", "Test.emit"));

  auto ctx = base::Background();
  EXPECT_EQ(a_all->Next(ctx)->Params["n"], 1);
  EXPECT_EQ(a_all->Next(ctx)->Params["n"], 2);
  EXPECT_EQ(a_only->Next(ctx)->Params["n"], 2);
  EXPECT_EQ(browser->Next(ctx)->Params["n"], 4);
  EXPECT_FALSE(a_all->TryNext().has_value());

  std::thread waiting([&] {
    auto r = peer.conn()->Call(ctx, "A", "Test.hang");
    EXPECT_TRUE(base::Is(r.error(), ErrDetached)) << (r ? "ok" : r.error().Message());
  });
  while (true) {
    std::lock_guard<std::mutex> g(mu);
    if (!held.empty()) break;
  }
  ASSERT_TRUE(peer.conn()->Send("", "Test.detach"));
  waiting.join();
  EXPECT_TRUE(base::Is(a_all->Next(ctx).error(), ErrDetached));
  EXPECT_TRUE(base::Is(peer.conn()->Call(ctx, "A", "Test.any").error(), ErrDetached));
  // Other sessions are untouched.
  EXPECT_FALSE(peer.conn()->Closed());
  auto [short_ctx, cancel] = base::WithTimeout(ctx, 50 * base::Millisecond);
  EXPECT_TRUE(base::Is(browser->Next(short_ctx).error(), base::DeadlineExceeded));
  cancel();
}

TEST(ConnTest, CloseWhileCallsWaitEndsThemAndIsIdempotent) {
  FakePeer peer([](FakePeer&, const json::Value&) {});
  std::thread t([&] {
    auto r = peer.conn()->Call(base::Background(), "", "Test.never");
    EXPECT_TRUE(base::Is(r.error(), ErrClosed));
  });
  while (peer.conn()->PendingCalls() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  peer.conn()->Close();
  peer.conn()->Close();
  t.join();
  EXPECT_TRUE(peer.conn()->WaitClosed(base::Background()));
}

}  // namespace
}  // namespace kestrova::cdp
