#include "platform/cdp/conn.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "base/format.h"

namespace kestrova::cdp {
namespace {

// A message larger than this is taken for a broken peer, not data: the
// biggest real ones (screenshots, stream chunks) are far smaller.
constexpr size_t kMaxMessage = 512u << 20;

base::Error ClosedBecause(std::string_view why) {
  return base::Error::WithWrapped(base::Sprintf("cdp: connection closed: %s", why), {ErrClosed});
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

// ---------------------------------------------------------------- helpers

std::string Dump(const json::Value& v) {
  return v.dump(-1, ' ', false, json::Value::error_handler_t::replace);
}

const json::Value& Member(const json::Value& obj, std::string_view key) {
  static const json::Value kNull;
  if (!obj.is_object()) return kNull;
  auto it = obj.find(key);
  return it == obj.end() ? kNull : *it;
}

base::Result<std::string> GetString(const json::Value& obj, std::string_view key) {
  const json::Value& v = Member(obj, key);
  if (!v.is_string()) return base::Fail(base::Errorf("cdp: reply has no text %q", key));
  return v.get<std::string>();
}

base::Result<int64_t> GetInt(const json::Value& obj, std::string_view key) {
  const json::Value& v = Member(obj, key);
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_unsigned() && v.get<uint64_t>() <= uint64_t(INT64_MAX)) {
    return static_cast<int64_t>(v.get<uint64_t>());
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (d == d && d >= -9.0e18 && d <= 9.0e18 && d == static_cast<double>(static_cast<int64_t>(d))) {
      return static_cast<int64_t>(d);
    }
  }
  return base::Fail(base::Errorf("cdp: reply has no whole number %q", key));
}

base::Result<double> GetNumber(const json::Value& obj, std::string_view key) {
  const json::Value& v = Member(obj, key);
  if (!v.is_number()) return base::Fail(base::Errorf("cdp: reply has no number %q", key));
  return v.get<double>();
}

// ---------------------------------------------------------------- Subscription

Subscription::Subscription(std::weak_ptr<Conn> conn, std::string session,
                           std::set<std::string> methods)
    : conn_(std::move(conn)), session_(std::move(session)), methods_(std::move(methods)) {}

Subscription::~Subscription() { Close(); }

void Subscription::Close() {
  if (auto c = conn_.lock()) c->Unsubscribe(this);
  End(ErrClosed);
}

void Subscription::Push(const Event& e) {
  if (!methods_.empty() && !methods_.count(e.Method)) return;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (ended_) return;
    queue_.push_back(e);
  }
  cv_.notify_all();
}

void Subscription::End(const base::Error& why) {
  {
    std::lock_guard<std::mutex> g(mu_);
    if (ended_) return;
    ended_ = why;
  }
  cv_.notify_all();
}

base::Result<Event> Subscription::Next(const base::Context& ctx) {
  std::unique_lock<std::mutex> lk(mu_);
  TRY(base::WaitFor(ctx, lk, cv_, [&] { return !queue_.empty() || ended_.has_value(); }));
  if (!queue_.empty()) {
    Event e = std::move(queue_.front());
    queue_.pop_front();
    return e;
  }
  return base::Fail(*ended_);
}

std::optional<Event> Subscription::TryNext() {
  std::lock_guard<std::mutex> g(mu_);
  if (queue_.empty()) return std::nullopt;
  Event e = std::move(queue_.front());
  queue_.pop_front();
  return e;
}

// ---------------------------------------------------------------- Conn

struct Conn::Pending {
  std::string session;
  std::string method;
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  bool dropped = false;  // fire-and-forget: nobody waits
  base::Result<json::Value> result{nullptr};

  void Finish(base::Result<json::Value> r) {
    {
      std::lock_guard<std::mutex> g(mu);
      if (done) return;
      result = std::move(r);
      done = true;
    }
    cv.notify_all();
  }
};

Conn::Conn(int read_fd, int write_fd)
    : read_fd_(read_fd),
      write_fd_(write_fd),
      wake_writer_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      wake_reader_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

std::shared_ptr<Conn> Conn::Open(int read_fd, int write_fd) {
  // Our writes never block: the writer thread waits for room with poll, so
  // closing can always interrupt it.
  int fl = ::fcntl(write_fd, F_GETFL);
  if (fl >= 0) ::fcntl(write_fd, F_SETFL, fl | O_NONBLOCK);
  std::shared_ptr<Conn> c(new Conn(read_fd, write_fd));
  c->Start();
  return c;
}

void Conn::Start() {
  if (wake_writer_ < 0 || wake_reader_ < 0) {
    Fail(ClosedBecause(base::Sprintf("eventfd: %s", std::strerror(errno))));
    return;
  }
  reader_ = std::thread([this] { ReadLoop(); });
  writer_ = std::thread([this] { WriteLoop(); });
}

Conn::~Conn() {
  Close();
  CloseFd(read_fd_);
  CloseFd(write_fd_);
  CloseFd(wake_writer_);
  CloseFd(wake_reader_);
}

void Conn::Wake(int fd) {
  if (fd < 0) return;
  uint64_t one = 1;
  ssize_t n = ::write(fd, &one, sizeof one);
  (void)n;
}

void Conn::Close() {
  Fail(ErrClosed);
  // The loops end on their own once they see the closed state; join them
  // unless we are one of them (the last owner may let go on any thread).
  std::call_once(join_once_, [this] {
    auto self = std::this_thread::get_id();
    bool joined = true;
    if (reader_.joinable()) {
      if (reader_.get_id() == self) {
        reader_.detach();
        joined = false;
      } else {
        reader_.join();
      }
    }
    if (writer_.joinable()) {
      if (writer_.get_id() == self) {
        writer_.detach();
        joined = false;
      } else {
        writer_.join();
      }
    }
    // Our end of the pipe closes with us: the browser sees the end too.
    if (joined) {
      CloseFd(read_fd_);
      CloseFd(write_fd_);
    }
  });
}

void Conn::BeforeExit(std::function<void()> hook) {
  std::lock_guard<std::mutex> g(hooks_mu_);
  before_exit_.push_back(std::move(hook));
}

void Conn::RunBeforeExit() {
  std::vector<std::function<void()>> hooks;
  {
    std::lock_guard<std::mutex> g(hooks_mu_);
    hooks = before_exit_;
  }
  for (const auto& h : hooks) h();
}

bool Conn::Closed() const {
  std::lock_guard<std::mutex> g(mu_);
  return closed_.has_value();
}

std::optional<base::Error> Conn::Err() const {
  std::lock_guard<std::mutex> g(mu_);
  return closed_;
}

base::Status Conn::WaitClosed(const base::Context& ctx) {
  std::unique_lock<std::mutex> lk(mu_);
  return base::WaitFor(ctx, lk, closed_cv_, [&] { return closed_.has_value(); });
}

size_t Conn::PendingCalls() const {
  std::lock_guard<std::mutex> g(mu_);
  size_t n = 0;
  for (const auto& [id, p] : pending_) n += p->dropped ? 0 : 1;
  return n;
}

void Conn::Fail(const base::Error& why) {
  std::map<int64_t, std::shared_ptr<Pending>> pending;
  std::vector<Subscription*> subs;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (closed_) return;
    closed_ = why;
    pending.swap(pending_);
    outbox_.clear();
    for (Subscription* s : subs_) s->End(why);
    subs_.clear();
  }
  closed_cv_.notify_all();
  for (auto& [id, p] : pending) p->Finish(base::Fail(why));
  Wake(wake_writer_);
  Wake(wake_reader_);
}

void Conn::Detach(const std::string& session) {
  if (session.empty()) return;
  std::vector<std::shared_ptr<Pending>> failed;
  const base::Error why = base::Error::WithWrapped(
      base::Sprintf("cdp: target detached (session %s)", session), {ErrDetached});
  {
    std::lock_guard<std::mutex> g(mu_);
    if (closed_) return;
    detached_.insert(session);
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->second->session == session) {
        failed.push_back(it->second);
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = subs_.begin(); it != subs_.end();) {
      if ((*it)->session() == session) {
        (*it)->End(why);
        it = subs_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& p : failed) p->Finish(base::Fail(why));
}

std::unique_ptr<Subscription> Conn::Subscribe(std::string session, std::vector<std::string> methods) {
  std::unique_ptr<Subscription> s(new Subscription(
      weak_from_this(), session, std::set<std::string>(methods.begin(), methods.end())));
  std::lock_guard<std::mutex> g(mu_);
  if (closed_) {
    s->End(*closed_);
  } else if (detached_.count(session)) {
    s->End(base::Error::WithWrapped(base::Sprintf("cdp: target detached (session %s)", session),
                                    {ErrDetached}));
  } else {
    subs_.push_back(s.get());
  }
  return s;
}

void Conn::Unsubscribe(Subscription* s) {
  std::lock_guard<std::mutex> g(mu_);
  std::erase(subs_, s);
}

base::Result<int64_t> Conn::Enqueue(std::string_view session, std::string_view method,
                                    json::Value params, std::shared_ptr<Pending> pending) {
  if (params.is_null()) params = json::Value::object();
  if (!params.is_object()) {
    return base::Fail(base::Errorf("cdp: %s: parameters must be an object", method));
  }
  const int64_t id = next_id_.fetch_add(1);
  json::Value msg = {{"id", id}, {"method", method}, {"params", std::move(params)}};
  if (!session.empty()) msg["sessionId"] = session;
  std::string text = Dump(msg);
  {
    std::lock_guard<std::mutex> g(mu_);
    if (closed_) return base::Fail(*closed_);
    if (!session.empty() && detached_.count(std::string(session))) {
      return base::Fail(base::Error::WithWrapped(
          base::Sprintf("cdp: target detached (session %s)", session), {ErrDetached}));
    }
    pending_.emplace(id, std::move(pending));
    outbox_.push_back(std::move(text));
  }
  Wake(wake_writer_);
  return id;
}

base::Result<json::Value> Conn::Call(const base::Context& ctx, std::string_view session,
                                     std::string_view method, json::Value params) {
  if (ctx.Done()) return base::Fail(ctx.Err().error());
  auto p = std::make_shared<Pending>();
  p->session = session;
  p->method = method;
  TRY_ASSIGN(const int64_t id, Enqueue(session, method, std::move(params), p));
  std::unique_lock<std::mutex> lk(p->mu);
  base::Status waited = base::WaitFor(ctx, lk, p->cv, [&] { return p->done; });
  if (!waited) {
    lk.unlock();
    // Nobody waits for this id any more: its late reply is dropped.
    std::lock_guard<std::mutex> g(mu_);
    pending_.erase(id);
    return base::Fail(waited.error());
  }
  return std::move(p->result);
}

base::Status Conn::Send(std::string_view session, std::string_view method, json::Value params) {
  auto p = std::make_shared<Pending>();
  p->session = session;
  p->method = method;
  p->dropped = true;
  TRY(Enqueue(session, method, std::move(params), std::move(p)));
  return base::Ok();
}

void Conn::WriteLoop() {
  // A browser that went away must give EPIPE here, not end the process.
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, nullptr);
  std::string current;
  size_t off = 0;
  while (true) {
    if (off == current.size()) {
      std::lock_guard<std::mutex> g(mu_);
      if (closed_) return;
      current.clear();
      off = 0;
      if (!outbox_.empty()) {
        current = std::move(outbox_.front());
        current.push_back('\0');
        outbox_.pop_front();
      }
    }
    pollfd fds[2] = {{wake_writer_, POLLIN, 0}, {write_fd_, POLLOUT, 0}};
    const bool want_write = off < current.size();
    int n = ::poll(fds, want_write ? 2 : 1, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(ClosedBecause(base::Sprintf("poll: %s", std::strerror(errno))));
      return;
    }
    if (fds[0].revents & POLLIN) {
      uint64_t v;
      ssize_t r = ::read(wake_writer_, &v, sizeof v);
      (void)r;
      if (Closed()) return;
    }
    if (want_write && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t w = ::write(write_fd_, current.data() + off, current.size() - off);
      if (w < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        Fail(ClosedBecause(base::Sprintf("write to the browser: %s", std::strerror(errno))));
        return;
      }
      off += static_cast<size_t>(w);
    }
  }
}

void Conn::ReadLoop() {
  std::string buf;
  size_t scanned = 0;
  char chunk[1 << 16];
  while (true) {
    pollfd fds[2] = {{read_fd_, POLLIN, 0}, {wake_reader_, POLLIN, 0}};
    int n = ::poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(ClosedBecause(base::Sprintf("poll: %s", std::strerror(errno))));
      return;
    }
    if (Closed()) return;
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    ssize_t r = ::read(read_fd_, chunk, sizeof chunk);
    if (r < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      Fail(ClosedBecause(base::Sprintf("read from the browser: %s", std::strerror(errno))));
      return;
    }
    if (r == 0) {
      Fail(ClosedBecause("the browser closed its end of the pipe"));
      return;
    }
    buf.append(chunk, static_cast<size_t>(r));
    size_t start = 0;
    while (true) {
      size_t nul = buf.find('\0', scanned);
      if (nul == std::string::npos) {
        scanned = buf.size();
        break;
      }
      Dispatch(std::string_view(buf).substr(start, nul - start));
      start = nul + 1;
      scanned = start;
    }
    if (start > 0) {
      buf.erase(0, start);
      scanned -= start;
    }
    if (buf.size() > kMaxMessage) {
      Fail(ClosedBecause("a message from the browser is too large"));
      return;
    }
  }
}

void Conn::Dispatch(std::string_view message) {
  json::Value msg;
  try {
    msg = json::Value::parse(message);
  } catch (const std::exception&) {
    return;  // not a protocol message; nothing can be matched to it
  }
  if (!msg.is_object()) return;
  const json::Value& idv = Member(msg, "id");
  if (idv.is_number_integer() || idv.is_number_unsigned()) {
    int64_t id = idv.is_number_integer() ? idv.get<int64_t>() : int64_t(-1);
    std::shared_ptr<Pending> p;
    {
      std::lock_guard<std::mutex> g(mu_);
      auto it = pending_.find(id);
      if (it == pending_.end()) return;  // cancelled or unknown: dropped
      p = std::move(it->second);
      pending_.erase(it);
    }
    if (p->dropped) return;
    const json::Value& err = Member(msg, "error");
    if (err.is_object()) {
      ProtocolError pe;
      pe.Method = p->method;
      auto code = GetInt(err, "code");
      pe.Code = code ? *code : 0;
      auto m = GetString(err, "message");
      pe.Message = m ? *m : "";
      auto d = GetString(err, "data");
      pe.Data = d ? *d : "";
      std::string text = base::Sprintf("cdp: %s: %s (%d)", pe.Method, pe.Message, pe.Code);
      if (!pe.Data.empty()) text += base::Sprintf(": %s", pe.Data);
      p->Finish(base::Fail(base::Error::Typed(pe, std::move(text), {ErrProtocol})));
      return;
    }
    const json::Value& res = Member(msg, "result");
    p->Finish(res.is_object() ? res : json::Value::object());
    return;
  }
  const json::Value& method = Member(msg, "method");
  if (!method.is_string()) return;
  Event e;
  e.Method = method.get<std::string>();
  const json::Value& sid = Member(msg, "sessionId");
  if (sid.is_string()) e.SessionID = sid.get<std::string>();
  const json::Value& params = Member(msg, "params");
  e.Params = params.is_object() ? params : json::Value::object();
  {
    std::lock_guard<std::mutex> g(mu_);
    for (Subscription* s : subs_) {
      if (s->session() == e.SessionID) s->Push(e);
    }
  }
  if (e.Method == "Target.detachedFromTarget") {
    const json::Value& gone = Member(e.Params, "sessionId");
    if (gone.is_string()) Detach(gone.get<std::string>());
  }
}

}  // namespace kestrova::cdp
