/*
 * Checks the choice between GPU and CPU rendering on faked machines: a variable lookup built from
 * a map, and a temporary folder laid out like /sys and /dev/dri. The small predicates come first,
 * then planWebKit, whose rules are tried in turn on one machine that gains hardware step by step.
 * The last tests call webkitDefaults, which works on the real process environment, so each of them
 * sets the variables it needs beforehand and removes them afterwards.
 */
#include "platform/shell/webkit_plan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/log.h"

namespace kestrova::shell {
namespace {

namespace fs = std::filesystem;

// The returned lookup owns the map, so it may outlive the caller's argument. A variable mapped to
// "" is found and gives an empty string, while an absent one gives nullopt; some rules tell the
// two apart.
EnvLookup Env(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// A fake /sys and /dev/dri in a temporary folder.
class Machine {
 public:
  Machine() {
    // The process id keeps test programs running side by side apart, and the counter keeps several
    // machines in one program apart: process 4321 gets webkit-plan-4321-0, then
    // webkit-plan-4321-1.
    root_ = fs::temp_directory_path() / ("webkit-plan-" + std::to_string(getpid()) + "-" +
                                         std::to_string(counter_++));
    fs::create_directories(sys());
    fs::create_directories(dri());
  }
  // remove_all deletes the symbolic links themselves and does not follow them.
  ~Machine() { fs::remove_all(root_); }
  std::string sys() const { return (root_ / "sys").string(); }
  std::string dri() const { return (root_ / "dri").string(); }

  // A usable node is an empty plain file, enough for a check that only opens it; an unusable one
  // is a folder of the same name.
  void RenderNode(const std::string& name, bool usable) {
    // Even root cannot open a folder for writing.
    if (usable) std::ofstream(fs::path(dri()) / name) << "";
    else fs::create_directories(fs::path(dri()) / name);
  }
  // The folder's presence alone stands for the loaded driver; nothing is put into it.
  void NvidiaModule() { fs::create_directories(fs::path(sys()) / "module" / "nvidia"); }
  // A card with its driver and one output.
  void Card(const std::string& card, const std::string& driver, bool connected, bool boot_vga) {
    // Laid out as in sysfs, where the driver is known by the name of the folder its link leads to.
    // For card1 with nvidia, class/drm/card1/device leads to devices/card1, and driver in there
    // leads to drivers/nvidia.
    fs::path drm = fs::path(sys()) / "class" / "drm";
    fs::path device = root_ / "devices" / card;
    fs::path drivers = root_ / "drivers" / driver;
    fs::create_directories(device);
    fs::create_directories(drivers);
    fs::create_directories(drm / card);
    // Creating a link that exists throws, so a machine can take each card name once; a driver
    // folder may be shared by several cards.
    fs::create_symlink(device, drm / card / "device");
    fs::create_symlink(drivers, device / "driver");
    // A card that is not the boot card has no boot_vga file at all, rather than one holding 0.
    if (boot_vga) std::ofstream(device / "boot_vga") << "1\n";
    // The output is a sibling of the card's folder, named after it: card0 has card0-DP-1.
    fs::create_directories(drm / (card + "-DP-1"));
    std::ofstream(drm / (card + "-DP-1") / "status") << (connected ? "connected\n" : "disconnected\n");
  }

 private:
  static inline int counter_ = 0;
  fs::path root_;
};

TEST(OptedOut, Values) {
  // White space is dropped at the ends only and the whole word must match, so "  OFF  " opts out
  // while "o ff" and "offf" do not.
  for (const char* v : {"0", "no", "off", "false", "  OFF  ", "False", "\tno\n"}) {
    EXPECT_TRUE(optedOut(v)) << v;
  }
  for (const char* v : {"", "1", "yes", "on", "offf", "o ff"}) EXPECT_FALSE(optedOut(v)) << v;
}

// The nodes pile up in one folder, so each check builds on the ones before it.
TEST(RenderNodeUsable, FirstOpenableNodeCounts) {
  Machine m;
  EXPECT_FALSE(renderNodeUsable(m.dri()));
  // A missing folder counts as one without nodes, not as an error.
  EXPECT_FALSE(renderNodeUsable(m.dri() + "/missing"));
  m.RenderNode("card0", true);  // not a render node
  EXPECT_FALSE(renderNodeUsable(m.dri()));
  m.RenderNode("renderD128", false);
  EXPECT_FALSE(renderNodeUsable(m.dri()));
  // The unusable renderD128 is still there, so this shows that one failing node does not end the
  // search.
  m.RenderNode("renderD129", true);
  EXPECT_TRUE(renderNodeUsable(m.dri()));
}

TEST(GtkOnWayland, Rules) {
  struct Case {
    std::map<std::string, std::string> env;
    bool want;
  };
  // The first name in GDK_BACKEND decides, trimmed but with its case kept, so "x11,wayland" is X11
  // even in a Wayland session. When it is absent or empty, WAYLAND_DISPLAY must be set and the
  // session type must not be "x11" or "unspecified" in exactly that spelling; "X11" and "tty" do
  // not count against Wayland.
  const std::vector<Case> cases = {
      {{}, false},
      {{{"GDK_BACKEND", "wayland"}}, true},
      {{{"GDK_BACKEND", " wayland ,x11"}}, true},
      {{{"GDK_BACKEND", "x11,wayland"}, {"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "w-0"}}, false},
      {{{"GDK_BACKEND", "Wayland"}}, false},
      {{{"XDG_SESSION_TYPE", "wayland"}}, false},
      {{{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}}, true},
      {{{"XDG_SESSION_TYPE", "x11"}, {"WAYLAND_DISPLAY", "wayland-0"}}, false},
      {{{"XDG_SESSION_TYPE", "unspecified"}, {"WAYLAND_DISPLAY", "wayland-0"}}, false},
      {{{"XDG_SESSION_TYPE", "X11"}, {"WAYLAND_DISPLAY", "wayland-0"}}, true},
      {{{"GDK_BACKEND", ""}, {"XDG_SESSION_TYPE", "tty"}, {"WAYLAND_DISPLAY", "w"}}, true},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(gtkOnWayland(Env(cases[i].env)), cases[i].want) << "case " << i;
  }
}

// The last argument says whether the window is on Wayland. Without the module the answer is no;
// with it, an EGL vendor list naming one kind of library settles the matter, and a mixed list
// leaves it to the other rules.
TEST(NvidiaRenders, ModuleAndVendorList) {
  Machine m;
  EXPECT_FALSE(nvidiaRenders(Env({}), m.sys(), m.dri(), false));
  m.NvidiaModule();
  EXPECT_TRUE(nvidiaRenders(Env({}), m.sys(), m.dri(), false));
  const std::string mesa = "/usr/share/glvnd/egl_vendor.d/50_mesa.json";
  const std::string nv = "/usr/share/glvnd/egl_vendor.d/10_nvidia.json";
  EXPECT_FALSE(nvidiaRenders(Env({{"__EGL_VENDOR_LIBRARY_FILENAMES", mesa}}), m.sys(), m.dri(), false));
  EXPECT_TRUE(nvidiaRenders(Env({{"__EGL_VENDOR_LIBRARY_FILENAMES", nv}}), m.sys(), m.dri(), true));
  // Both kinds: X11 decides for NVIDIA.
  EXPECT_TRUE(nvidiaRenders(Env({{"__EGL_VENDOR_LIBRARY_FILENAMES", mesa + ":" + nv}}), m.sys(),
                            m.dri(), false));
  // Only the last path element counts.
  EXPECT_FALSE(nvidiaRenders(Env({{"__EGL_VENDOR_LIBRARY_FILENAMES", "/nvidia/50_mesa.json"}}),
                             m.sys(), m.dri(), false));
  // The offload variable asks for the NVIDIA card outright, so no card needs to be laid out here.
  EXPECT_TRUE(nvidiaRenders(Env({{"__NV_PRIME_RENDER_OFFLOAD", "1"}}), m.sys(), m.dri(), true));
}

// Each block has a machine of its own, so that cards from one case cannot sway the next.
TEST(NvidiaRenders, WaylandLooksAtTheConnectedCards) {
  {
    Machine m;
    m.NvidiaModule();
    EXPECT_TRUE(nvidiaRenders(Env({}), m.sys(), m.dri(), true)) << "no connected output";
  }
  {
    Machine m;
    m.NvidiaModule();
    // Both cards drive a screen, so the boot_vga mark is what breaks the tie.
    m.Card("card0", "i915", true, true);
    m.Card("card1", "nvidia", true, false);
    EXPECT_FALSE(nvidiaRenders(Env({}), m.sys(), m.dri(), true)) << "boot VGA is Intel";
  }
  {
    Machine m;
    m.NvidiaModule();
    m.Card("card0", "i915", true, false);
    m.Card("card1", "nvidia", true, true);
    EXPECT_TRUE(nvidiaRenders(Env({}), m.sys(), m.dri(), true)) << "boot VGA is NVIDIA";
  }
  {
    Machine m;
    m.NvidiaModule();
    m.Card("card0", "amdgpu", true, false);
    // The NVIDIA card's output is disconnected, which leaves the amdgpu card as the only one that
    // counts.
    m.Card("card1", "nvidia", false, false);
    EXPECT_FALSE(nvidiaRenders(Env({}), m.sys(), m.dri(), true)) << "another driver drives the screen";
  }
  {
    Machine m;
    m.NvidiaModule();
    m.Card("card0", "nvidia", true, false);
    EXPECT_TRUE(nvidiaRenders(Env({}), m.sys(), m.dri(), true));
  }
}

TEST(PlanWebKit, FirstRuleThatApplies) {
  // One machine serves the whole test and only gains nodes and the driver, so the blocks cannot be
  // reordered: each later rule needs the earlier ones to have stopped applying.
  Machine m;
  WebKitPlan p = planWebKit(Env({{"KESTROVA_WEBKIT_DEFAULTS", " OFF "}}), m.sys(), m.dri());
  EXPECT_FALSE(p.GpuPolicy);
  EXPECT_TRUE(p.Environment.empty());
  // The description quotes the value as given, with its spaces, although they were ignored when it
  // was judged.
  EXPECT_EQ(p.Description,
            "KESTROVA_WEBKIT_DEFAULTS= OFF : the window shell's own rendering defaults apply (CPU rendering)");

  p = planWebKit(Env({{"KESTROVA_WEBKIT_DEFAULTS", "1"}}), m.sys(), m.dri());
  EXPECT_FALSE(p.GpuPolicy);
  EXPECT_EQ(p.Description, "no usable GPU render node in " + m.dri() + ": CPU rendering");

  m.RenderNode("renderD128", false);
  m.RenderNode("renderD129", true);
  p = planWebKit(Env({}), m.sys(), m.dri());
  EXPECT_EQ(p.GpuPolicy, WebviewGpuPolicy::OnDemand);
  // Pins the enumerator's number, so that reordering WebviewGpuPolicy shows up here.
  EXPECT_EQ(static_cast<int>(*p.GpuPolicy), 1);
  EXPECT_TRUE(p.Environment.empty());
  EXPECT_EQ(p.Description, "GPU rendering");

  m.NvidiaModule();
  p = planWebKit(Env({}), m.sys(), m.dri());
  EXPECT_FALSE(p.GpuPolicy);
  EXPECT_EQ(p.Description, "NVIDIA on X11: CPU rendering (WebKit bug 262607)");

  // NVIDIA on X11, but the EGL vendor list names only other libraries.
  p = planWebKit(Env({{"__EGL_VENDOR_LIBRARY_FILENAMES", "/x/50_mesa.json"}}), m.sys(), m.dri());
  EXPECT_EQ(p.Description, "GPU rendering");

  const std::map<std::string, std::string> wayland = {{"GDK_BACKEND", "wayland"}};
  p = planWebKit(Env(wayland), m.sys(), m.dri());
  EXPECT_EQ(p.GpuPolicy, WebviewGpuPolicy::OnDemand);
  // An assertion that ends the test, because the next line reads the first element.
  ASSERT_EQ(p.Environment.size(), 1u);
  EXPECT_EQ(p.Environment[0], std::make_pair(std::string("__NV_DISABLE_EXPLICIT_SYNC"), std::string("1")));
  EXPECT_EQ(p.Description, "GPU rendering, NVIDIA on Wayland; __NV_DISABLE_EXPLICIT_SYNC=1");

  auto kept = wayland;
  // Set but empty still counts as the user's own setting: no pair is added, and the description
  // shows the empty value as kept.
  kept["__NV_DISABLE_EXPLICIT_SYNC"] = "";
  p = planWebKit(Env(kept), m.sys(), m.dri());
  EXPECT_EQ(p.GpuPolicy, WebviewGpuPolicy::OnDemand);
  EXPECT_TRUE(p.Environment.empty());
  EXPECT_EQ(p.Description, "GPU rendering, NVIDIA on Wayland; __NV_DISABLE_EXPLICIT_SYNC= kept");
}

TEST(WebKitDefaults, OptedOutLogsAndGivesNoOptions) {
  ::setenv("KESTROVA_WEBKIT_DEFAULTS", "off", 1);
  ::unsetenv("GDK_GL");
  ::unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
  ::unsetenv("WEBKIT_WEB_RENDER_DEVICE_FILE");
  // The capture must exist before the call, or the line would not be caught.
  base::LogCapture log;
  std::optional<LinuxOptions> opts = webkitDefaults();
  ::unsetenv("KESTROVA_WEBKIT_DEFAULTS");
  EXPECT_FALSE(opts);
  // CPU rendering: GDK opens the display without loading the GL driver, and
  // the web view takes its frames through shared memory.
  const char* gl = std::getenv("GDK_GL");
  EXPECT_STREQ(gl, "disable");
  const char* dmabuf = std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER");
  EXPECT_STREQ(dmabuf, "1");
  // ... and this process never opens the GL driver to learn which GPU renders.
  const char* device = std::getenv("WEBKIT_WEB_RENDER_DEVICE_FILE");
  EXPECT_STREQ(device, "/dev/null");
  ::unsetenv("GDK_GL");
  ::unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
  ::unsetenv("WEBKIT_WEB_RENDER_DEVICE_FILE");
  ASSERT_EQ(log.Lines().size(), 1u);
  // Only the end of the line is compared, so whatever the log puts before the message does not
  // matter.
  EXPECT_TRUE(log.Lines()[0].ends_with(
      "webkit: KESTROVA_WEBKIT_DEFAULTS=off: the window shell's own rendering defaults apply (CPU rendering)"))
      << log.Lines()[0];
}

// Every rendering variable webkitDefaults may set, removed.
void unsetRendering() {
  // This includes the opt-out switch and LD_PRELOAD, which the tests set themselves, so each run
  // starts from the same state.
  for (const char* v : {"GDK_GL", "WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_WEB_RENDER_DEVICE_FILE",
                        "__NV_DISABLE_EXPLICIT_SYNC", "LD_PRELOAD", "KESTROVA_WEBKIT_DEFAULTS"}) {
    ::unsetenv(v);
  }
}

// The plan never touches the dynamic loader's variables: with none set
// there is none afterwards, and one of the user's own is left as it was, so
// every process the program starts sees the user's.
TEST(WebKitDefaults, LeavesTheLoaderAlone) {
  // Three loader values times two opt-out values make six runs; nullptr stands for unset, as
  // opposed to set but empty. The casts give the list's elements one type, without which it would
  // not compile.
  for (const char* mine : {static_cast<const char*>(nullptr), "", "/opt/mine.so"}) {
    for (const char* opt_out : {static_cast<const char*>(nullptr), "off"}) {
      unsetRendering();
      if (mine != nullptr) ::setenv("LD_PRELOAD", mine, 1);
      if (opt_out != nullptr) ::setenv("KESTROVA_WEBKIT_DEFAULTS", opt_out, 1);
      base::LogCapture log;
      (void)webkitDefaults();
      const char* after = std::getenv("LD_PRELOAD");
      if (mine == nullptr) {
        // The message is built only when the check fails, and then the pointer is not null.
        EXPECT_EQ(after, nullptr) << "LD_PRELOAD=" << after;
      } else {
        EXPECT_STREQ(after, mine);
      }
    }
  }
  unsetRendering();
}

// Values that go against CPU rendering, such as GDK_GL=always, must survive too: what the user has
// set is not overwritten.
TEST(WebKitDefaults, CpuRenderingKeepsTheUsersSettings) {
  ::setenv("KESTROVA_WEBKIT_DEFAULTS", "off", 1);
  ::setenv("GDK_GL", "always", 1);
  ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "0", 1);
  ::setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/dri/renderD129", 1);
  base::LogCapture log;
  EXPECT_FALSE(webkitDefaults());
  ::unsetenv("KESTROVA_WEBKIT_DEFAULTS");
  const char* gl = std::getenv("GDK_GL");
  EXPECT_STREQ(gl, "always");
  const char* dmabuf = std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER");
  EXPECT_STREQ(dmabuf, "0");
  const char* device = std::getenv("WEBKIT_WEB_RENDER_DEVICE_FILE");
  EXPECT_STREQ(device, "/dev/dri/renderD129");
  ::unsetenv("GDK_GL");
  ::unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
  ::unsetenv("WEBKIT_WEB_RENDER_DEVICE_FILE");
}

}  // namespace
}  // namespace kestrova::shell
