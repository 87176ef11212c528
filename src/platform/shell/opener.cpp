#include "platform/shell/opener.h"

#include <glib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <mutex>

#include "base/format.h"

namespace kestrova::shell {
namespace {

std::mutex& OpenerMutex() {
  static std::mutex m;
  return m;
}

std::vector<std::string>& Command() {
  static auto* argv = new std::vector<std::string>{"xdg-open"};
  return *argv;
}

base::Duration& OpenerWait() {
  static base::Duration wait = 5 * base::Second;
  return wait;
}

bool HasSchemePrefix(std::string_view address, std::string_view scheme) {
  if (address.size() <= scheme.size()) return false;
  for (size_t i = 0; i < scheme.size(); ++i) {
    char c = address[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != scheme[i]) return false;
  }
  return true;
}

// Starts the opener on target. With `pid` the child is left for the caller
// to reap; without it GLib reaps it itself (no zombie, no exit status).
base::Status Spawn(std::string_view target, GPid* pid = nullptr) {
  std::vector<std::string> argv = OpenerCommand();
  if (argv.empty()) return base::Fail(base::Errorf("open %s: no opener configured", target));
  argv.emplace_back(target);
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  GError* error = nullptr;
  int flags = G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL;
  if (pid != nullptr) flags |= G_SPAWN_DO_NOT_REAP_CHILD;
  gboolean ok = g_spawn_async(nullptr, raw.data(), nullptr, GSpawnFlags(flags), nullptr, nullptr,
                              pid, &error);
  if (!ok) {
    std::string reason = error != nullptr ? error->message : "cannot start the opener";
    if (error != nullptr) g_error_free(error);
    return base::Fail(base::Errorf("open %s: %s", target, reason));
  }
  return base::Ok();
}

// What became of the opener within the wait.
struct openerEnd {
  bool ended = false;
  bool timedOut = false;
  int status = 0;  // a wait status, once ended
};

// Starts the opener and waits up to OpenerWait() for it to end, on a main
// context of this call's own, so neither the window's loop nor another
// call is held up.
base::Status SpawnAndWait(std::string_view target) {
  GPid pid = 0;
  TRY(Spawn(target, &pid));
  base::Duration wait;
  {
    std::lock_guard lock(OpenerMutex());
    wait = OpenerWait();
  }
  openerEnd end;
  GMainContext* own = g_main_context_new();
  GSource* child = g_child_watch_source_new(pid);
  g_source_set_callback(
      child,
      // GLib's own way to pass a child watch callback as a source callback.
      reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(+[](GPid, gint status, gpointer data) {
        auto* e = static_cast<openerEnd*>(data);
        e->ended = true;
        e->status = status;
      })),
      &end, nullptr);
  g_source_attach(child, own);
  GSource* timer = g_timeout_source_new(static_cast<guint>(std::max<int64_t>(wait.Milliseconds(), 0)));
  g_source_set_callback(
      timer,
      +[](gpointer data) -> gboolean {
        static_cast<openerEnd*>(data)->timedOut = true;
        return G_SOURCE_REMOVE;
      },
      &end, nullptr);
  g_source_attach(timer, own);
  while (!end.ended && !end.timedOut) g_main_context_iteration(own, TRUE);
  g_source_destroy(timer);
  g_source_unref(timer);
  g_source_destroy(child);
  g_source_unref(child);
  g_main_context_unref(own);
  if (!end.ended) {
    // Still running: it opened the file, or runs the program that shows it.
    // The window's main loop reaps it when it ends.
    g_child_watch_add(pid, +[](GPid p, gint, gpointer) { g_spawn_close_pid(p); }, nullptr);
    return base::Ok();
  }
  g_spawn_close_pid(pid);
  if (WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0) return base::Ok();
  const int code = WIFEXITED(end.status) ? WEXITSTATUS(end.status) : 128 + WTERMSIG(end.status);
  return base::Fail(base::Errorf("open %s: %w (the opener ended with status %d)", target,
                                 ErrNothingOpened, static_cast<int64_t>(code)));
}

}  // namespace

void SetOpenerWait(base::Duration wait) {
  std::lock_guard lock(OpenerMutex());
  OpenerWait() = wait;
}

void SetOpenerCommand(std::vector<std::string> argv) {
  std::lock_guard lock(OpenerMutex());
  Command() = std::move(argv);
}

std::vector<std::string> OpenerCommand() {
  std::lock_guard lock(OpenerMutex());
  return Command();
}

base::Status OpenURL(std::string_view address) {
  bool web = HasSchemePrefix(address, "https://") || HasSchemePrefix(address, "http://");
  bool mail = HasSchemePrefix(address, "mailto:");
  if (!web && !mail) {
    return base::Fail(base::Errorf("open %s: only web and mail addresses can be opened", address));
  }
  for (char c : address) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return base::Fail(base::Errorf("open %q: the address holds control characters", address));
    }
  }
  return Spawn(address);
}

base::Status OpenPath(std::string_view path) {
  if (path.empty() || path.front() != '/') {
    return base::Fail(base::Errorf("open %s: not an absolute path", path));
  }
  if (path.find('\0') != std::string_view::npos) {
    return base::Fail(base::Errorf("open %q: invalid path", path));
  }
  struct stat st;
  if (::stat(std::string(path).c_str(), &st) != 0) {
    return base::Fail(base::Errorf("open %s: no such file or directory", path));
  }
  return SpawnAndWait(path);
}

}  // namespace kestrova::shell
