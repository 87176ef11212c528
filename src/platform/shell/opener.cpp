#include "platform/shell/opener.h"

#include <glib.h>
#include <sys/stat.h>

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

bool HasSchemePrefix(std::string_view address, std::string_view scheme) {
  if (address.size() <= scheme.size()) return false;
  for (size_t i = 0; i < scheme.size(); ++i) {
    char c = address[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != scheme[i]) return false;
  }
  return true;
}

base::Status Spawn(std::string_view target) {
  std::vector<std::string> argv = OpenerCommand();
  if (argv.empty()) return base::Fail(base::Errorf("open %s: no opener configured", target));
  argv.emplace_back(target);
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  GError* error = nullptr;
  // Without DO_NOT_REAP_CHILD GLib reaps the child itself: no zombie.
  gboolean ok = g_spawn_async(nullptr, raw.data(), nullptr,
                              GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL),
                              nullptr, nullptr, nullptr, &error);
  if (!ok) {
    std::string reason = error != nullptr ? error->message : "cannot start the opener";
    if (error != nullptr) g_error_free(error);
    return base::Fail(base::Errorf("open %s: %s", target, reason));
  }
  return base::Ok();
}

}  // namespace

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
  return Spawn(path);
}

}  // namespace kestrova::shell
