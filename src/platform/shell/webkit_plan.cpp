#include "platform/shell/webkit_plan.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/format.h"
#include "base/log.h"

namespace kestrova::shell {
namespace {

constexpr std::string_view kOptOutVar = "KESTROVA_WEBKIT_DEFAULTS";
constexpr std::string_view kExplicitSync = "__NV_DISABLE_EXPLICIT_SYNC";

bool IsSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// White space at either end removed. The texts compared after trimming
// (flags, sysfs words) are ASCII, so ASCII white space is the whole set.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && IsSpace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Case-insensitive equality with an ASCII word. No non-ASCII code point
// lower-cases to one of the words compared here, so folding only ASCII
// letters gives the same answer as full Unicode lower-casing.
bool EqualsAsciiWord(std::string_view s, std::string_view word) {
  if (s.size() != word.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if (c != static_cast<unsigned char>(word[i])) return false;
  }
  return true;
}

std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

// Names in a folder matching a glob pattern, sorted; empty when unreadable.
std::vector<std::string> Glob(const std::string& dir, const char* pattern) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    if (fnmatch(pattern, e->d_name, 0) == 0) names.emplace_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return s.str();
}

bool PathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string LastElement(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t at = path.rfind('/');
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

std::string EnvValue(const EnvLookup& env, std::string_view name) {
  return env(name).value_or("");
}

}  // namespace

EnvLookup ProcessEnv() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* v = std::getenv(std::string(name).c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  };
}

bool optedOut(std::string_view value) {
  std::string_view v = Trim(value);
  for (std::string_view word : {"0", "no", "off", "false"}) {
    if (EqualsAsciiWord(v, word)) return true;
  }
  return false;
}

bool renderNodeUsable(const std::string& dri_dir) {
  for (const std::string& name : Glob(dri_dir, "renderD*")) {
    int fd = ::open(Join(dri_dir, name).c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
  }
  return false;
}

bool gtkOnWayland(const EnvLookup& env) {
  std::string backend = EnvValue(env, "GDK_BACKEND");
  if (!backend.empty()) {
    std::string_view first = backend;
    if (size_t comma = first.find(','); comma != std::string_view::npos) {
      first = first.substr(0, comma);
    }
    return Trim(first) == "wayland";
  }
  std::string session = EnvValue(env, "XDG_SESSION_TYPE");
  if (!session.empty() && session != "x11" && session != "unspecified") {
    return !EnvValue(env, "WAYLAND_DISPLAY").empty();
  }
  return false;
}

bool nvidiaRenders(const EnvLookup& env, const std::string& sys_dir,
                   [[maybe_unused]] const std::string& dri_dir, bool on_wayland) {
  if (!PathExists(Join(Join(sys_dir, "module"), "nvidia"))) return false;

  std::string vendors = EnvValue(env, "__EGL_VENDOR_LIBRARY_FILENAMES");
  if (!vendors.empty()) {
    bool any_nvidia = false;
    bool any_other = false;
    std::string_view rest = vendors;
    while (true) {
      size_t colon = rest.find(':');
      std::string_view entry = rest.substr(0, colon);
      if (LastElement(entry).find("nvidia") != std::string::npos) {
        any_nvidia = true;
      } else {
        any_other = true;
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    if (!any_nvidia) return false;
    if (!any_other) return true;
  }

  if (EnvValue(env, "__NV_PRIME_RENDER_OFFLOAD") == "1" || !on_wayland) return true;

  std::string drm = Join(Join(sys_dir, "class"), "drm");
  struct Card {
    std::string name;
    std::optional<std::string> driver;
  };
  std::vector<Card> connected;
  for (const std::string& output : Glob(drm, "card*-*")) {
    std::optional<std::string> status = ReadSmallFile(Join(Join(drm, output), "status"));
    if (!status || Trim(*status) != "connected") continue;
    std::string card = output.substr(0, output.find('-'));
    Card c{card, std::nullopt};
    char resolved[PATH_MAX];
    std::string driver_link = Join(Join(Join(drm, card), "device"), "driver");
    if (::realpath(driver_link.c_str(), resolved) != nullptr) {
      c.driver = LastElement(resolved);
    }
    connected.push_back(std::move(c));
  }
  for (const Card& c : connected) {
    std::optional<std::string> boot =
        ReadSmallFile(Join(Join(Join(drm, c.name), "device"), "boot_vga"));
    if (boot && Trim(*boot) == "1") return c.driver == "nvidia";
  }
  for (const Card& c : connected) {
    if (c.driver && *c.driver != "nvidia") return false;
  }
  return true;
}

WebKitPlan planWebKit(const EnvLookup& env, const std::string& sys_dir,
                      const std::string& dri_dir) {
  WebKitPlan plan;
  std::string opt = EnvValue(env, kOptOutVar);
  if (optedOut(opt)) {
    plan.Description = std::string(kOptOutVar) + "=" + opt +
                       ": the window shell's own rendering defaults apply (CPU rendering)";
    return plan;
  }
  if (!renderNodeUsable(dri_dir)) {
    plan.Description = "no usable GPU render node in " + dri_dir + ": CPU rendering";
    return plan;
  }
  bool wayland = gtkOnWayland(env);
  if (nvidiaRenders(env, sys_dir, dri_dir, wayland)) {
    if (!wayland) {
      plan.Description = "NVIDIA on X11: CPU rendering (WebKit bug 262607)";
      return plan;
    }
    plan.GpuPolicy = WebviewGpuPolicy::OnDemand;
    std::string base = "GPU rendering, NVIDIA on Wayland; " + std::string(kExplicitSync) + "=";
    if (std::optional<std::string> kept = env(kExplicitSync)) {
      plan.Description = base + *kept + " kept";
    } else {
      plan.Environment.emplace_back(std::string(kExplicitSync), "1");
      plan.Description = base + "1";
    }
    return plan;
  }
  plan.GpuPolicy = WebviewGpuPolicy::OnDemand;
  plan.Description = "GPU rendering";
  return plan;
}

std::optional<LinuxOptions> webkitDefaults() {
  WebKitPlan plan = planWebKit(ProcessEnv(), "/sys", "/dev/dri");
  for (const auto& [name, value] : plan.Environment) {
    if (::setenv(name.c_str(), value.c_str(), 1) != 0) {
      base::Logf("webkit: set %s: %v", name, std::string(std::strerror(errno)));
    }
  }
  base::Logf("webkit: %s", plan.Description);
  if (!plan.GpuPolicy) {
    // With acceleration off nothing in this process draws with OpenGL, yet
    // GDK picks its GLX visuals when it opens the display, which loads the
    // GL driver (with a software renderer, tens of megabytes and a good part
    // of the start). A GDK_GL the user set is kept.
    ::setenv("GDK_GL", "disable", 0);
    // With no GPU, the DMA-BUF renderer has nothing to share buffers with,
    // yet it opens an EGL display (the software GL driver: about 150 ms)
    // before the web process may start, so the page waits for it. The
    // shared-memory path draws the same pixels and starts the web process
    // at once. A value the user set is kept.
    ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    // Unless told which device renders, WebKit asks its EGL display for the
    // GPU's render node when it starts the web process. Opening that display
    // loads the GL driver into this process, which with a software renderer
    // stays resident for good: Mesa and LLVM, some 50 MB of the window's
    // 180. With CPU rendering there is no render node to find: naming a
    // device that is no GPU answers the question without the driver. The web
    // process, which draws without acceleration, is unaffected. A device the
    // user named is kept.
    ::setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null", 0);
    return std::nullopt;
  }
  return LinuxOptions{*plan.GpuPolicy};
}

}  // namespace kestrova::shell
