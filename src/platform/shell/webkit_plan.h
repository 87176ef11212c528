#pragma once
// The web view's rendering plan: GPU or CPU rendering.
//
// Chosen once before the window exists, from the environment, the DRI render
// nodes and the NVIDIA driver's state. The plan may set environment variables
// (kept for the whole process and inherited by every process started later)
// and gives the window either the on-demand hardware-acceleration policy or
// nothing, in which case the shell's default applies (acceleration off: CPU
// rendering).
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>


namespace kestrova::shell {

// The shell's GPU policy; mapped to WebKitGTK's hardware-acceleration
// policies (always, on demand, never).
enum class WebviewGpuPolicy { Always = 0, OnDemand = 1, Never = 2 };

// The window's Linux-only options.
struct LinuxOptions {
  WebviewGpuPolicy GpuPolicy = WebviewGpuPolicy::OnDemand;
};

// An environment lookup: the value, or nullopt when the variable is absent.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment's lookup.
EnvLookup ProcessEnv();

struct WebKitPlan {
  std::vector<std::pair<std::string, std::string>> Environment;
  std::optional<WebviewGpuPolicy> GpuPolicy;
  std::string Description;
};

// The plan for an environment, a system folder ("/sys") and a DRI folder
// ("/dev/dri").
WebKitPlan planWebKit(const EnvLookup& env, const std::string& sys_dir,
                      const std::string& dri_dir);

// Applies planWebKit of the process environment, "/sys" and "/dev/dri": sets
// its environment (a failure is logged as "webkit: set %s: %v" and the next
// pair is tried), writes "webkit: %s" with the description to the process
// log, and returns the window's Linux options with the GPU policy, or
// nullopt. Called once, before the window and any thread exist.
std::optional<LinuxOptions> webkitDefaults();

// "0", "no", "off" or "false", ignoring surrounding white space and case.
bool optedOut(std::string_view value);
// A "renderD*" node in the DRI folder opens for reading and writing.
bool renderNodeUsable(const std::string& dri_dir);
// Whether GTK will open its window on Wayland.
bool gtkOnWayland(const EnvLookup& env);
// Whether the NVIDIA driver does the rendering.
bool nvidiaRenders(const EnvLookup& env, const std::string& sys_dir,
                   const std::string& dri_dir, bool on_wayland);

}  // namespace kestrova::shell
