#pragma once
// One DevTools-protocol connection to one browser, over the browser's debugging
// pipe (NUL-delimited JSON messages; see Launcher). Everything that drives that
// browser shares this one connection.
//
// Calls may come from any number of threads at once. Each call gets an id; a
// reader thread matches the browser's replies by id and hands events to the
// subscriptions of their session (flat target sessions: the browser itself is
// the session "", every attached target has its own session id). A writer
// thread owns the outgoing side, so no caller ever blocks on a full pipe.
//
//   TRY_ASSIGN(json::Value v, conn->Call(ctx, "", "Browser.getVersion"));
//   auto sub = conn->Subscribe(session, {"Page.loadEventFired"});
//   TRY(conn->Call(ctx, session, "Page.navigate", {{"url", url}}));
//   TRY(sub->Next(ctx));
//
// A call whose Context ends returns the Context's error at once; its reply,
// when it comes later, is dropped and the connection stays usable. When the
// browser goes away (its end of the pipe closes) or Close is called, every
// pending call and every subscription ends with an error that wraps ErrClosed.
// A session the browser detaches ("Target.detachedFromTarget") ends its own
// pending calls and subscriptions with an error that wraps ErrDetached.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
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

#include <nlohmann/json.hpp>

#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"

namespace kestrova::cdp {

namespace json = base::json;

// The connection is closed (by Close or because the browser went away).
inline const base::Error ErrClosed = base::Error::New("cdp: connection closed");
// The session's target was detached or closed.
inline const base::Error ErrDetached = base::Error::New("cdp: target detached");
// The browser answered a call with an error; the detail is ProtocolError.
inline const base::Error ErrProtocol = base::Error::New("cdp: protocol error");

// The error object of a failed call, as the browser sent it.
struct ProtocolError {
  std::string Method;
  int64_t Code = 0;
  std::string Message;
  std::string Data;
};

// One event, as the browser sent it.
struct Event {
  std::string SessionID;
  std::string Method;
  json::Value Params;
};

class Conn;

// The events of one session (optionally only some methods), in the order the
// browser sent them. Unbounded: read it, or drop it. Destroying it (or
// Close) unsubscribes.
class Subscription {
 public:
  ~Subscription();
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

  // The next event; ctx's error when ctx ends first; once the connection
  // closed or the session was detached, the events that had arrived are
  // still given, then that error (wrapping ErrClosed or ErrDetached).
  base::Result<Event> Next(const base::Context& ctx);
  // The next event if one is waiting, without blocking.
  std::optional<Event> TryNext();
  // Unsubscribes; a blocked Next returns ErrClosed.
  void Close();

  const std::string& session() const { return session_; }

 private:
  friend class Conn;
  Subscription(std::weak_ptr<Conn> conn, std::string session, std::set<std::string> methods);
  void Push(const Event& e);
  void End(const base::Error& why);

  std::weak_ptr<Conn> conn_;
  const std::string session_;
  const std::set<std::string> methods_;  // empty: every method
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Event> queue_;
  std::optional<base::Error> ended_;
};

class Conn : public std::enable_shared_from_this<Conn> {
 public:
  // Takes ownership of both descriptors: `read_fd` carries the browser's
  // messages to us, `write_fd` ours to the browser. Starts the reader and
  // writer threads.
  static std::shared_ptr<Conn> Open(int read_fd, int write_fd);
  ~Conn();
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  // Sends `method` with `params` (an object; null means {}) on `session` and
  // waits for the reply: its "result" object, or an error wrapping
  // ErrProtocol (detail ProtocolError), ErrClosed, ErrDetached or ctx's error.
  base::Result<json::Value> Call(const base::Context& ctx, std::string_view session,
                                 std::string_view method, json::Value params = nullptr);
  // Sends without waiting; the reply is dropped when it comes. Fails only
  // when the connection is closed.
  base::Status Send(std::string_view session, std::string_view method,
                    json::Value params = nullptr);
  // Events of `session` whose method is in `methods` (all when empty).
  // Subscribe before the command that causes the event, so none is missed.
  std::unique_ptr<Subscription> Subscribe(std::string session,
                                          std::vector<std::string> methods = {});

  // Closes the connection: pending calls and subscriptions fail with
  // ErrClosed; the threads are stopped. Idempotent, any thread.
  void Close();
  bool Closed() const;
  // Why the connection closed (nullopt while open).
  std::optional<base::Error> Err() const;
  // Waits until the connection is closed; ctx's error if ctx ends first.
  base::Status WaitClosed(const base::Context& ctx);
  // Number of calls waiting for a reply (for tests and diagnostics).
  size_t PendingCalls() const;

  // Work that must be done before the browser is asked to exit: an exiting
  // browser closes its pages, and their own leaving handlers run then.
  // Browser::Close runs every hook, in the order added, on its own thread,
  // before it asks. A hook must not add hooks.
  void BeforeExit(std::function<void()> hook);
  void RunBeforeExit();

 private:
  friend class Subscription;
  struct Pending;
  Conn(int read_fd, int write_fd);
  void Start();
  void ReadLoop();
  void WriteLoop();
  void Dispatch(std::string_view message);
  void Fail(const base::Error& why);
  void Detach(const std::string& session);
  base::Result<int64_t> Enqueue(std::string_view session, std::string_view method,
                                json::Value params, std::shared_ptr<Pending> pending);
  void Unsubscribe(Subscription* s);
  static void Wake(int fd);

  int read_fd_;
  int write_fd_;
  int wake_writer_;  // eventfd: new output, or closing
  int wake_reader_;  // eventfd: closing
  std::atomic<int64_t> next_id_{1};

  mutable std::mutex mu_;
  std::condition_variable closed_cv_;
  std::optional<base::Error> closed_;
  std::map<int64_t, std::shared_ptr<Pending>> pending_;
  std::deque<std::string> outbox_;
  std::vector<Subscription*> subs_;
  std::set<std::string> detached_;

  std::thread reader_;
  std::thread writer_;
  std::once_flag join_once_;

  std::mutex hooks_mu_;
  std::vector<std::function<void()>> before_exit_;
};

// Reads a member of a reply or event: the value, or an error naming the
// member when it is missing or of another type.
base::Result<std::string> GetString(const json::Value& obj, std::string_view key);
base::Result<int64_t> GetInt(const json::Value& obj, std::string_view key);
base::Result<double> GetNumber(const json::Value& obj, std::string_view key);
// The member, or a null value when it is missing.
const json::Value& Member(const json::Value& obj, std::string_view key);
// A protocol record decoded with the project's JSON codec (member tables).
template <typename T>
base::Result<T> Decode(const json::Value& v);
// The value as compact JSON text (invalid UTF-8 replaced).
std::string Dump(const json::Value& v);

template <typename T>
base::Result<T> Decode(const json::Value& v) {
  T out{};
  TRY(json::Unmarshal(Dump(v), out));
  return out;
}

}  // namespace kestrova::cdp
