// The endpoint over real loopback connections: admission (token, origin,
// one client), the replay, the read limit, the write deadline and the
// messages of the tabs.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <string>
#include <system_error>
#include <thread>

#include "livebrowser/hub.h"
#include "livebrowser/ws_testing.h"

namespace kestrova::livebrowser {
namespace {

using namespace std::chrono_literals;
using testing::readPacket;
using testing::wsClient;

using testing::kOrigin;

nlohmann::json text(const testing::message& m) { return nlohmann::json::parse(m.data, nullptr, false); }

class EndpointTest : public ::testing::Test {
 protected:
  EndpointTest() : clock_(base::Unix(1700000000, 0)) {
    Options o;
    o.Clock = &clock_;
    m_ = std::make_unique<Manager>(std::move(o));
    auto s = m_->Connect(1280, 800, 2);
    EXPECT_TRUE(s) << s.error().Message();
    if (s) session_ = *s;
  }
  std::shared_ptr<view> tab(const std::string& id) { return m_->current()->tab(id); }

  base::FakeClock clock_;
  std::unique_ptr<Manager> m_;
  Session session_;
};

TEST_F(EndpointTest, SessionAddressCarriesTheToken) {
  EXPECT_EQ(session_.Token.size(), 32u);
  EXPECT_EQ(session_.Token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_TRUE(session_.WSURL.starts_with("ws://127.0.0.1:"));
  EXPECT_TRUE(session_.WSURL.ends_with("/live?t=" + session_.Token));
  EXPECT_EQ(session_.Width, 1280);
  EXPECT_EQ(session_.Height, 800);
  // Connect again: the same hub.
  auto again = m_->Connect(10, 10, 1);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->WSURL, session_.WSURL);
  EXPECT_EQ(again->Token, session_.Token);
  EXPECT_EQ(m_->Token(), session_.Token);
}

TEST_F(EndpointTest, AdmitsOnlyTheTokenAndAnAllowedOrigin) {
  std::string base = session_.WSURL.substr(0, session_.WSURL.find("?"));
  std::string wrong = session_.Token;
  wrong[7] = wrong[7] == 'a' ? 'b' : 'a';
  struct Case {
    std::string url, origin;
    int status;
    std::string body;
  } cases[] = {
      {base + "?t=" + wrong, kOrigin, 403, "forbidden"},
      {base + "?t=" + session_.Token.substr(0, 31), kOrigin, 403, "forbidden"},
      {base, kOrigin, 403, "forbidden"},
      {session_.WSURL, "", 403, ""},                         // no Origin header
      {session_.WSURL, "http://evil.example", 403, ""},      // not an allowed origin
      {session_.WSURL, "kestrova://app.evil", 403, ""},      // exact match only
  };
  for (const Case& c : cases) {
    wsClient cl;
    EXPECT_FALSE(cl.connect(c.url, c.origin)) << c.url << " " << c.origin;
    EXPECT_EQ(cl.status, c.status) << c.url << " " << c.origin;
    if (!c.body.empty()) {
      EXPECT_EQ(cl.body, c.body);
    }
  }
  wsClient ok;
  EXPECT_TRUE(ok.connect(session_.WSURL, kOrigin)) << ok.status;
  EXPECT_EQ(ok.status, 101);
}

TEST_F(EndpointTest, OneClientAtATimeAndTheNextGetsTheReplay) {
  ASSERT_TRUE(m_->AddTab("a", {}));
  ASSERT_TRUE(m_->AddTab("b", {}));
  wsClient first;
  ASSERT_TRUE(first.connect(session_.WSURL, kOrigin));
  wsClient second;
  EXPECT_FALSE(second.connect(session_.WSURL, kOrigin));
  EXPECT_EQ(second.status, 409);
  EXPECT_EQ(second.body, "unavailable");

  auto h = m_->current();
  {
    std::lock_guard<std::mutex> g(h->mu);
    h->tabs["a"]->last = *packet(frameMeta{.Tab = "a", .Kind = "frame", .W = 1, .H = 1}, "A");
    h->tabs["a"]->rects = {{"1", Rect{1, 2, 3, 4}}};
    h->tabs["a"]->thumb = *packet(frameMeta{.Tab = "a", .Kind = "thumb", .W = 1, .H = 1}, "a");
    h->tabs["b"]->thumb = *packet(frameMeta{.Tab = "b", .Kind = "thumb", .W = 1, .H = 1}, "b");
  }
  first.drop();
  // The hub notices the closed connection; then a new client is admitted.
  wsClient third;
  for (int i = 0; i < 100 && !third.connect(session_.WSURL, kOrigin); ++i) {
    ASSERT_EQ(third.status, 409);
    std::this_thread::sleep_for(20ms);
  }
  auto m1 = third.read();
  ASSERT_TRUE(m1 && m1->binary);
  EXPECT_EQ(readPacket(m1->data)->header["kind"], "frame");
  auto m2 = third.read();
  ASSERT_TRUE(m2 && !m2->binary);
  EXPECT_EQ(text(*m2), nlohmann::json::parse(R"({"tab":"a","t":"rects","rects":{"1":{"x":1,"y":2,"w":3,"h":4}}})"));
  auto m3 = third.read();
  auto m4 = third.read();
  ASSERT_TRUE(m3 && m4);
  EXPECT_EQ(readPacket(m3->data)->header["tab"], "a");
  EXPECT_EQ(readPacket(m4->data)->header["tab"], "b");
  EXPECT_EQ(readPacket(m4->data)->header["kind"], "thumb");
}

TEST_F(EndpointTest, ProgressIsThrottledButEdgesAlwaysLeave) {
  ASSERT_TRUE(m_->AddTab("a", {}));
  wsClient cl;
  ASSERT_TRUE(cl.connect(session_.WSURL, kOrigin));
  m_->SetProgress("a", 1, 0, 5);
  clock_.Advance(100 * base::Millisecond);
  m_->SetProgress("a", 1, 1, 5);  // too soon
  m_->SetProgress("a", 1, 5, 5);  // the last of the step
  m_->SetProgress("a", 1, 5, 5);  // the same again
  clock_.Advance(300 * base::Millisecond);
  m_->SetProgress("a", 2, 1, 5);
  std::vector<nlohmann::json> got;
  for (int i = 0; i < 3; ++i) {
    auto m = cl.read();
    ASSERT_TRUE(m);
    got.push_back(text(*m));
  }
  EXPECT_EQ(got[0], nlohmann::json::parse(R"({"tab":"a","t":"progress","step":1,"done":0,"total":5})"));
  EXPECT_EQ(got[1]["done"], 5);
  EXPECT_EQ(got[2]["step"], 2);
  EXPECT_FALSE(cl.read(300ms));
}

TEST_F(EndpointTest, CursorOnlyForTheActiveTabAndWatchedNeedsAClient) {
  ASSERT_TRUE(m_->AddTab("a", {}));
  ASSERT_TRUE(m_->AddTab("b", {}));
  EXPECT_FALSE(m_->Watched("a"));
  wsClient cl;
  ASSERT_TRUE(cl.connect(session_.WSURL, kOrigin));
  EXPECT_TRUE(m_->Watched("a"));
  EXPECT_FALSE(m_->Watched("b"));
  m_->PointerFor("b", {.X = 1, .Y = 2, .Kind = "click", .Label = "B"});
  m_->Pointer({.X = 10.5, .Y = 20, .Kind = "type", .Label = "Name"});
  auto m = cl.read();
  ASSERT_TRUE(m);
  EXPECT_EQ(text(*m), nlohmann::json::parse(
                          R"({"tab":"a","t":"cursor","x":10.5,"y":20,"kind":"type","label":"Name"})"));
  EXPECT_FALSE(cl.read(200ms));
}

TEST_F(EndpointTest, UnreadableMessagesAreIgnoredAndOversizedOnesEndTheConnection) {
  ASSERT_TRUE(m_->AddTab("a", {}));
  wsClient cl;
  ASSERT_TRUE(cl.connect(session_.WSURL, kOrigin));
  ASSERT_TRUE(cl.send("not json"));
  ASSERT_TRUE(cl.send("\x01\x02", true));
  ASSERT_TRUE(cl.send(R"({"t":"perf","decodeMs":50})"));
  m_->SetProgress("a", 1, 0, 1);
  auto m = cl.read();
  ASSERT_TRUE(m) << "the connection stays open";
  EXPECT_EQ(text(*m)["t"], "progress");

  ASSERT_TRUE(cl.send(std::string(131073, 'x')));
  EXPECT_FALSE(cl.read());
  EXPECT_TRUE(cl.closed());
}

TEST_F(EndpointTest, AClientThatStopsReadingIsDropped) {
  ASSERT_TRUE(m_->AddTab("a", {}));
  wsClient cl;
  ASSERT_TRUE(cl.connect(session_.WSURL, kOrigin));
  auto h = m_->current();
  const std::string big(1 << 20, 'x');
  bool dropped = false;
  auto longest = std::chrono::steady_clock::duration::zero();
  for (int i = 0; i < 256 && !dropped; ++i) {
    std::lock_guard<std::mutex> g(h->mu);
    auto start = std::chrono::steady_clock::now();
    h->writeLocked(true, big);
    longest = std::max(longest, std::chrono::steady_clock::now() - start);
    dropped = !h->connectedLocked();
  }
  EXPECT_TRUE(dropped);
  EXPECT_GE(longest, 450ms);
  EXPECT_LT(longest, 1500ms);
  // The tabs and their state are kept; callers saw nothing.
  EXPECT_TRUE(m_->Armed("a"));
  EXPECT_FALSE(m_->Watched("a"));
}

// The endpoint's port, from the session's address.
int portOf(const Session& s) {
  const std::string hostPort = s.WSURL.substr(std::string("ws://127.0.0.1:").size());
  return std::stoi(hostPort.substr(0, hostPort.find('/')));
}

// The descriptors this process has open; SIZE_MAX when it has no room left
// to look.
size_t openDescriptors() {
  DIR* d = ::opendir("/proc/self/fd");
  if (d == nullptr) return errno == EMFILE || errno == ENFILE ? SIZE_MAX : 0;
  size_t n = 0;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] != '.') ++n;
  }
  ::closedir(d);
  return n - 1;  // less the one that read them
}

// A local process that opens `count` connections to the port (256 at
// most), writes one byte to `ready` once all are open, and dials each again
// as soon as the endpoint closes it. Only system calls run in the forked
// child.
pid_t holdConnections(int port, int count, int ready, rlim_t limit) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  rlimit lim{};
  ::getrlimit(RLIMIT_NOFILE, &lim);
  lim.rlim_cur = limit;
  ::setrlimit(RLIMIT_NOFILE, &lim);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<uint16_t>(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  auto open = [&at] {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
      ::close(fd);
      fd = -1;
    }
    return fd;
  };
  pollfd ps[256];
  if (count > 256) ::_exit(1);
  for (int i = 0; i < count; ++i) {
    ps[i] = {.fd = open(), .events = POLLIN, .revents = 0};
    if (ps[i].fd < 0) ::_exit(1);
  }
  char one = 1;
  if (::write(ready, &one, 1) != 1) ::_exit(1);
  for (;;) {
    if (::poll(ps, static_cast<nfds_t>(count), 10) < 0) continue;
    for (int i = 0; i < count; ++i) {
      char buf[64];
      if (ps[i].fd >= 0 && (ps[i].revents == 0 || ::read(ps[i].fd, buf, sizeof buf) > 0)) continue;
      if (ps[i].fd >= 0) ::close(ps[i].fd);
      ps[i].fd = open();  // poll passes over a failed one until it is dialled again
      ps[i].revents = 0;
    }
  }
}

// A local process that holds and redials many connections keeps the
// endpoint at its descriptor limit, so that accepting fails: the accept
// loop goes on (the oldest waiting connection makes room) and, once
// descriptors are free again, the real client is answered.
TEST_F(EndpointTest, KeepsAnsweringAfterRunningOutOfDescriptors) {
  const int port = portOf(session_);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct restore {
    rlimit lim;
    ~restore() { ::setrlimit(RLIMIT_NOFILE, &lim); }
  } restored{saved};
  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);

  // Room for a few accepted connections and no more.
  rlimit low = saved;
  low.rlim_cur = openDescriptors() + 12;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  pid_t flooder = holdConnections(port, 200, ready[1], saved.rlim_cur);
  ASSERT_GT(flooder, 0);
  ::close(ready[1]);
  char one = 0;
  EXPECT_EQ(::read(ready[0], &one, 1), 1);
  ::close(ready[0]);
  // Every descriptor taken: the endpoint's next accepts fail.
  bool exhausted = false;
  for (int i = 0; i < 250 && !exhausted; ++i) {
    exhausted = openDescriptors() >= low.rlim_cur;
    if (!exhausted) std::this_thread::sleep_for(20ms);
  }
  std::this_thread::sleep_for(400ms);
  ::kill(flooder, SIGKILL);
  ASSERT_EQ(::waitpid(flooder, nullptr, 0), flooder);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_TRUE(exhausted) << "the flood never used up the descriptors";

  // The flood's queued connections are taken and end first.
  bool admitted = false;
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!admitted && std::chrono::steady_clock::now() < until) {
    wsClient real;
    admitted = real.connect(session_.WSURL, kOrigin, 2s);
    status = real.status;
  }
  EXPECT_TRUE(admitted) << "status " << status;
}

// A plain TCP connection to the endpoint on the loopback; -1 on failure.
int dial(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<uint16_t>(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// What the endpoint wrote to a connection within `timeout`: all it wrote
// before closing it (`closed`), or what came until `enough` said so.
struct readBack {
  std::string got;
  bool closed = false;
};
readBack readFor(int fd, std::chrono::milliseconds timeout,
                 const std::function<bool(const std::string&)>& enough = {}) {
  readBack r;
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!(enough && enough(r.got))) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left <= 0ms) break;
    pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
    int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    char buf[4096];
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      r.closed = true;  // a reset included
      break;
    }
    r.got.append(buf, static_cast<size_t>(got));
  }
  return r;
}

// The upgrade request the interface sends, with the session's token.
std::string upgradeRequest(const Session& s) {
  return "GET /live?t=" + s.Token +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: " + std::string(kOrigin) +
         "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
}

// Dials and sends a whole request; -1 on failure.
int sendRequest(int port, const std::string& request) {
  int fd = dial(port);
  if (fd >= 0 && ::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Makes the endpoint's connection threads: each waits until the test lets
// it go, and the next `fail` ones cannot be made, as when the process is out
// of threads.
struct heldThreads {
  std::mutex mu;
  std::condition_variable cv;
  int made = 0;
  int fail = 0;
  bool held = true;

  std::thread start(std::function<void()> fn) {
    {
      std::lock_guard<std::mutex> g(mu);
      if (fail > 0) {
        --fail;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
      ++made;
    }
    cv.notify_all();
    return std::thread([this, fn = std::move(fn)] {
      {
        std::unique_lock<std::mutex> g(mu);
        cv.wait(g, [&] { return !held; });
      }
      fn();
    });
  }
  bool waitMade(int n) {
    std::unique_lock<std::mutex> g(mu);
    return cv.wait_for(g, 10s, [&] { return made >= n; });
  }
  int madeSoFar() {
    std::lock_guard<std::mutex> g(mu);
    return made;
  }
  void release() {
    {
      std::lock_guard<std::mutex> g(mu);
      held = false;
    }
    cv.notify_all();
  }
};

bool answered(const readBack& r, std::string_view status, std::string_view body) {
  return r.closed && r.got.starts_with(status) && r.got.ends_with(body);
}

// Requests with the token each take a thread, up to the bound; those beyond
// it and one whose thread cannot be made are told "unavailable", and
// refusals need no thread at all. The endpoint goes on serving after all of
// it.
TEST(EndpointFloodTest, RefusesBeyondTheBoundAndWhatItCannotServe) {
  heldThreads threads;
  Options o;
  o.StartThread = [&threads](std::function<void()> fn) { return threads.start(std::move(fn)); };
  auto m = std::make_unique<Manager>(std::move(o));
  struct letGo {
    heldThreads& t;
    std::unique_ptr<Manager>& m;
    ~letGo() {
      t.release();
      m.reset();
    }
  } cleanup{threads, m};
  auto s = m->Connect(1280, 800, 1);
  ASSERT_TRUE(s) << s.error().Message();
  const int port = portOf(*s);
  const std::string request = upgradeRequest(*s);
  struct fds {
    std::vector<int> v;
    ~fds() {
      for (int fd : v) ::close(fd);
    }
  } served, others;

  for (int i = 0; i < kMaxServed; ++i) {
    int fd = sendRequest(port, request);
    ASSERT_GE(fd, 0);
    served.v.push_back(fd);
  }
  ASSERT_TRUE(threads.waitMade(kMaxServed));

  // With every thread taken, a request without the token is still refused.
  int wrong = sendRequest(port, "GET /live?t=wrong HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  ASSERT_GE(wrong, 0);
  others.v.push_back(wrong);
  readBack r = readFor(wrong, 10s);
  EXPECT_TRUE(answered(r, "HTTP/1.1 403", "forbidden")) << r.got;

  // Beyond the bound: "unavailable", and no thread.
  for (int i = 0; i < 4; ++i) {
    int fd = sendRequest(port, request);
    ASSERT_GE(fd, 0);
    others.v.push_back(fd);
    r = readFor(fd, 10s);
    EXPECT_TRUE(answered(r, "HTTP/1.1 409", "unavailable")) << r.got;
  }
  EXPECT_EQ(threads.madeSoFar(), kMaxServed);

  // Once their threads run, one is admitted and the others are told
  // "unavailable".
  threads.release();
  int admitted = -1;
  for (int fd : served.v) {
    r = readFor(fd, 10s, [](const std::string& got) { return got.find("\r\n\r\n") != std::string::npos; });
    if (r.got.starts_with("HTTP/1.1 101")) {
      EXPECT_EQ(admitted, -1) << "two clients admitted";
      admitted = fd;
      continue;
    }
    if (!r.closed) {
      readBack rest = readFor(fd, 10s);
      r.got += rest.got;
      r.closed = rest.closed;
    }
    EXPECT_TRUE(answered(r, "HTTP/1.1 409", "unavailable")) << r.got;
  }
  ASSERT_GE(admitted, 0);
  ::shutdown(admitted, SHUT_RDWR);

  // A thread that cannot be made: that connection is told "unavailable"
  // (the admitted one may still be going away: the answer is the same).
  {
    std::lock_guard<std::mutex> g(threads.mu);
    threads.fail = 1;
  }
  const int before = threads.madeSoFar();
  bool failed = false;
  for (int i = 0; i < 100 && !failed; ++i) {
    int fd = sendRequest(port, request);
    ASSERT_GE(fd, 0);
    others.v.push_back(fd);
    r = readFor(fd, 10s);
    EXPECT_TRUE(answered(r, "HTTP/1.1 409", "unavailable")) << r.got;
    std::lock_guard<std::mutex> g(threads.mu);
    failed = threads.fail == 0;
  }
  EXPECT_TRUE(failed) << "no thread was asked for";
  EXPECT_EQ(threads.madeSoFar(), before);

  // And the interface's client is admitted after all of it.
  bool ok = false;
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!ok && std::chrono::steady_clock::now() < until) {
    wsClient real;
    ok = real.connect(s->WSURL, kOrigin, 2s);
    status = real.status;
  }
  EXPECT_TRUE(ok) << "status " << status;
}

// Connections that a local process keeps open to the endpoint without the
// token, on a thread of their own: idle ones send nothing, trickling ones a
// request one byte every 50 ms that never ends; each one the endpoint
// closes is dialled again after `redial`.
class flood {
 public:
  flood(int port, int count, bool trickle, std::chrono::milliseconds redial)
      : port_(port), count_(count), trickle_(trickle), redial_(redial) {
    t_ = std::jthread([this](std::stop_token st) { run(st); });
  }
  ~flood() {
    t_.request_stop();
    t_.join();
  }
  // Waits until every connection was open once.
  bool waitOpen() {
    std::unique_lock<std::mutex> g(mu_);
    return cv_.wait_for(g, 10s, [&] { return dials_ >= count_; });
  }
  int dials() {
    std::lock_guard<std::mutex> g(mu_);
    return dials_;
  }

 private:
  void run(const std::stop_token& st) {
    const std::string slow = "GET /live?t=00000000000000000000000000000000 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " +
                             std::string(400, 'a');
    struct conn {
      int fd = -1;
      size_t sent = 0;
      std::chrono::steady_clock::time_point again;
    };
    std::vector<conn> conns(static_cast<size_t>(count_));
    auto trickled = std::chrono::steady_clock::now();
    auto lost = [&](conn& c) {
      ::close(c.fd);
      c.fd = -1;
      c.again = std::chrono::steady_clock::now() + redial_;
    };
    while (!st.stop_requested()) {
      auto now = std::chrono::steady_clock::now();
      for (conn& c : conns) {
        if (c.fd >= 0 || now < c.again) continue;
        c.fd = dial(port_);
        c.sent = 0;
        if (c.fd < 0) {
          c.again = now + 20ms;
          continue;
        }
        {
          std::lock_guard<std::mutex> g(mu_);
          ++dials_;
        }
        cv_.notify_all();
      }
      if (trickle_ && now - trickled >= 50ms) {
        trickled = now;
        for (conn& c : conns) {
          if (c.fd < 0) continue;
          if (::send(c.fd, slow.data() + c.sent % slow.size(), 1, MSG_NOSIGNAL) != 1) {
            lost(c);
            continue;
          }
          ++c.sent;
        }
      }
      std::vector<pollfd> ps;
      std::vector<conn*> of;
      for (conn& c : conns) {
        if (c.fd < 0) continue;
        ps.push_back({.fd = c.fd, .events = POLLIN, .revents = 0});
        of.push_back(&c);
      }
      if (::poll(ps.data(), ps.size(), 10) <= 0) continue;
      for (size_t i = 0; i < ps.size(); ++i) {
        if (ps[i].revents == 0) continue;
        char buf[512];
        if (::read(ps[i].fd, buf, sizeof buf) <= 0) lost(*of[i]);
      }
    }
    for (conn& c : conns) {
      if (c.fd >= 0) ::close(c.fd);
    }
  }

  const int port_;
  const int count_;
  const bool trickle_;
  const std::chrono::milliseconds redial_;
  std::mutex mu_;
  std::condition_variable cv_;
  int dials_ = 0;
  std::jthread t_;
};

// However many connections without the token are held open, trickle or
// are redialled as the endpoint closes them, the interface's own client is
// admitted at its first try within 2.5 s, again and again, while requests
// without the token or from another origin are still refused. The rounds go
// on until the flood has been closed and dialled again a few times over.
TEST_F(EndpointTest, AdmitsTheInterfaceWhateverOtherConnectionsDo) {
  struct Case {
    const char* name;
    int idle, trickling, redialled;
  } cases[] = {
      {"idle, trickling and redialled", 48, 4, 16},
      {"as many idle as may wait", kMaxWaiting, 0, 0},
  };
  const int port = portOf(session_);
  const std::string noToken = session_.WSURL.substr(0, session_.WSURL.find('?'));
  auto h = m_->current();
  auto connected = [&] {
    std::lock_guard<std::mutex> g(h->mu);
    return h->connectedLocked();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The held ones come back a moment after they are closed, the
    // redialled ones at once.
    std::vector<std::unique_ptr<flood>> floods;
    if (c.idle > 0) floods.push_back(std::make_unique<flood>(port, c.idle, false, 50ms));
    if (c.trickling > 0) floods.push_back(std::make_unique<flood>(port, c.trickling, true, 50ms));
    if (c.redialled > 0) floods.push_back(std::make_unique<flood>(port, c.redialled, false, 0ms));
    for (auto& f : floods) ASSERT_TRUE(f->waitOpen());
    // Until every group was closed by the endpoint and came back twice.
    auto floodedEnough = [&] {
      int need[] = {c.idle, c.trickling, c.redialled};
      size_t k = 0;
      for (int n : need) {
        if (n == 0) continue;
        if (floods[k++]->dials() < 3 * n) return false;
      }
      return true;
    };

    const auto until = std::chrono::steady_clock::now() + 60s;
    int rounds = 0;
    while ((rounds < 5 || !floodedEnough()) && std::chrono::steady_clock::now() < until) {
      ++rounds;
      wsClient refused;
      EXPECT_FALSE(refused.connect(noToken, kOrigin, 2500ms));
      EXPECT_EQ(refused.status, 403) << "round " << rounds;
      wsClient foreign;
      EXPECT_FALSE(foreign.connect(session_.WSURL, "http://evil.example", 2500ms));
      EXPECT_EQ(foreign.status, 403) << "round " << rounds;

      wsClient real;
      ASSERT_TRUE(real.connect(session_.WSURL, kOrigin, 2500ms))
          << "round " << rounds << ": status " << real.status;
      real.drop();
      for (int i = 0; i < 1000 && connected(); ++i) std::this_thread::sleep_for(10ms);
      ASSERT_FALSE(connected()) << "the endpoint kept a client that left";
    }
    EXPECT_TRUE(floodedEnough()) << "the flood was not closed and dialled again; " << rounds << " rounds";
  }
}

TEST_F(EndpointTest, ArmReplacesTheHubAndEndClosesIt) {
  auto armed = m_->Arm("kept", 800, 600, 1);
  ASSERT_TRUE(armed);
  EXPECT_NE(armed->WSURL, session_.WSURL);
  EXPECT_NE(armed->Token, session_.Token);
  EXPECT_EQ(m_->Active(), "kept");
  wsClient old;
  EXPECT_FALSE(old.connect(session_.WSURL, kOrigin));
  EXPECT_NE(old.status, 101);

  EXPECT_TRUE(base::Is(m_->Arm("", 800, 600, 1).error(), ErrNoSession));
  EXPECT_EQ(m_->Token(), armed->Token);

  wsClient cl;
  ASSERT_TRUE(cl.connect(armed->WSURL, kOrigin));
  ASSERT_TRUE(m_->End("closed"));
  EXPECT_FALSE(cl.read());
  wsClient late;
  EXPECT_FALSE(late.connect(armed->WSURL, kOrigin));
}

}  // namespace
}  // namespace kestrova::livebrowser
