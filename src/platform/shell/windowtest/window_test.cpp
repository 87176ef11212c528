// The real window under a display: a child process opens the shell with a
// small bound test object and a test page; the parent watches what the page
// and the shell report, then starts a second instance with the same id.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "platform/shell/notify.h"
#include "platform/shell/opener.h"
#include "platform/shell/ui/ui_assets.h"
#include "platform/shell/window.h"

// Runs real shell windows in child processes and checks what they write to a shared report file.
// For a test that needs a child, the parent starts this same binary again with --child and a mode
// word, and main sends that mode to the function that opens a window or plays the notification
// service. The child appends lines to the report; the parent polls for marker lines or waits for
// the exit, then matches the exact text. Marker lines such as page-done must therefore come after
// the lines they vouch for. GTK objects are touched on the main thread only, so the driving
// threads hand their work over through OnMain.
extern char** environ;

namespace kestrova::shell {

// What Echo answers. KESTROVA_JSON below ties the fields to the keys "text" and "twice", which the
// parent compares literally.
struct EchoResult {
  std::string Text;
  int64_t Twice = 0;
};
KESTROVA_JSON(EchoResult, M("text", &Self::Text), M("twice", &Self::Twice))

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// ---- the child: a real window ----

std::mutex report_mu;

// Opens and closes the file on each call, so a line is on its way to the parent as soon as this
// returns. The mutex orders the threads of one process only; the first and second instance share
// the report through append mode.
void Append(const std::string& file, const std::string& line) {
  std::lock_guard lock(report_mu);
  std::ofstream out(file, std::ios::app);
  out << line << "\n";
}

// Gathers all findings in `out` and sends them once through Report. The event listener is set
// before Ready is called, because Ready emits the event and a later listener could miss it. Slow
// is started without await so that Echo overlaps it. Each expected failure has its own try, so one
// rejection does not end the run; anything unplanned lands in out.unexpected, which the parent
// requires to be absent.
constexpr const char* kTestPage = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>shell test</title></head>
<body style="background:#f8fafc;font:16px sans-serif">
<h1 id="status">testing the bridge…</h1>
<a id="away" href="https://example.invalid/page?x=1">away</a>
<script>
(async () => {
  const k = window.kestrova;
  const out = { hasBridge: !!k };
  try {
    out.enums = k.enums;
    out.methods = k.methods;
    const gotEvent = new Promise((res) => k.on("test:event", res));
    const order = [];
    const slow = k.app.Slow().then((r) => { order.push("slow"); return r; });
    const echo = await k.app.Echo("h\u00e9llo <b>&", 21);
    order.push("echo");
    out.echo = echo;
    out.slow = await slow;
    out.order = order;
    try { await k.app.Fail(); out.failText = null; } catch (e) { out.failText = e; out.failType = typeof e; }
    try { await k.call("NoSuchMethod", []); } catch (e) { out.unknown = e; }
    try { await k.app.Echo(5, 1); } catch (e) { out.badArg = e; }
    out.nothing = await k.app.Nothing();
    try { await k.app.Throw(); } catch (e) { out.thrown = e; }
    await k.app.Ready();
    out.event = await gotEvent;
    document.getElementById("away").click();
    location.href = "https://example.invalid/scripted";
    await new Promise((r) => setTimeout(r, 300));
    out.stillHere = location.href;
  } catch (e) {
    out.unexpected = String(e);
  }
  document.getElementById("status").textContent = "bridge checked";
  await k.app.Report(out);
})();
</script></body></html>
)html";

// The first instance. It does not quit when the page is done: it stays open until a second launch
// reaches OnSecondInstanceLaunch, so the parent must start that launch or this process keeps
// running.
int RunFirst(const std::string& id, const std::string& report, const std::string& artifacts) {
  // With sh -c, the first argument after the script becomes $0 and the next one $1. So $0 is the
  // ".opened" file and the address to open arrives as $1, to be written there instead of starting
  // a browser.
  SetOpenerCommand({"/bin/sh", "-c", "printf '%s\\n' \"$1\" >> \"$0\"", report + ".opened"});
  MemoryAssets assets(MemoryAssets::Files{{"index.html", kTestPage}});
  Bindings b;
  Window window;
  std::mutex window_mu;
  // OnStartup sets `window` on the main thread while bound methods read it on workers. The handle
  // is copied out under the lock, so the lock is not held during slow calls such as Snapshot.
  auto current = [&] {
    std::lock_guard lock(window_mu);
    return window;
  };
  // The page's Echo(text, 21) gives Twice = 42. Its other call, Echo(5, 1), is expected to fail
  // while argument 1 is converted, before this body runs.
  b.Bind("Echo", std::function([](std::string text, int64_t n) -> base::Result<EchoResult> {
           return EchoResult{text, n * 2};
         }));
  b.Bind("Slow", std::function([]() -> base::Result<std::string> {
           // Long enough for Echo to be answered first, which the page records as the order
           // ["echo","slow"].
           std::this_thread::sleep_for(std::chrono::milliseconds(400));
           return std::string("slow done");
         }));
  b.Bind("Fail", std::function([]() -> base::Result<std::string> {
           return base::Fail(base::Error::New("the test method failed on purpose"));
         }));
  // Leaves by exception rather than by a returned error. The page must see a general failure text
  // that names the method, not the text of the exception.
  b.Bind("Throw", std::function([]() -> base::Result<std::string> {
           throw std::runtime_error("a method that breaks its promise");
         }));
  b.Bind("Nothing", std::function([]() -> base::Status { return base::Ok(); }));
  b.Bind("Ready", std::function([&]() -> base::Status {
           // From a thread of its own: events may come from anywhere.
           std::thread([w = current()] { w.Emit("test:event", R"({"n":42,"s":"\u2028x"})"); }).join();
           return base::Ok();
         }));
  // Runs on a worker, as Snapshot may not be called on the main thread. page-done is written last
  // because the parent reads the results as soon as it sees that line.
  b.Bind("Report", std::function([&](base::json::Value results) -> base::Status {
           Window w = current();
           base::Status shot = w.Snapshot(artifacts + "/window.png");
           Append(report, "snapshot " + std::string(shot ? "ok" : shot.error().Message()));
           Append(report, "results " + results.dump());
           Append(report, "page-done");
           return base::Ok();
         }));

  Options o;
  o.Title = "Kestrova shell test";
  o.Width = 800;
  o.Height = 600;
  o.MinWidth = 400;
  o.MinHeight = 300;
  o.BackgroundColour = {248, 250, 252, 255};
  o.Assets = &assets;
  o.Bind = &b;
  // Each entry is the value first, then the name: the page reads enums.ApplyMode.DRY_RUN and gets
  // "dry_run".
  o.EnumBind = {{"ApplyMode", {{"dry_run", "DRY_RUN"}, {"submit", "SUBMIT"}}}};
  o.SingleInstance.UniqueId = id;
  // The window count is written before Quit, while the window is still open, so 1 is expected.
  // Quit then ends Run and lets this process exit with 0.
  o.SingleInstance.OnSecondInstanceLaunch = [&] {
    Window w = current();
    Append(report, "raised windows=" + std::to_string(w.WindowCount()));
    w.Quit();
  };
  o.OnStartup = [&](Window w) {
    std::lock_guard lock(window_mu);
    window = w;
  };
  o.OnShutdown = [&] { Append(report, "shutdown"); };
  base::Status st = Run(std::move(o));
  if (!st) {
    Append(report, "run failed: " + st.error().Message());
    return 1;
  }
  return 0;
}

// Expected to return from Run without a window, the running instance having been raised instead.
// If a window does open, OnStartup leaves a line that the parent requires to be absent, and quits
// so that the child still ends.
int RunSecond(const std::string& id, const std::string& report) {
  MemoryAssets assets(MemoryAssets::Files{{"index.html", "<!doctype html><p>second</p>"}});
  Options o;
  o.Title = "second";
  o.Assets = &assets;
  o.SingleInstance.UniqueId = id;
  o.OnStartup = [&](Window w) {
    Append(report, "second opened a window");
    w.Quit();
  };
  base::Status st = Run(std::move(o));
  return st ? 0 : 1;
}

// The real embedded UI with the bound object: the page finds the bindings,
// asks for the language and opens on the tracker.
int RunUI(const std::string& report, const std::string& artifacts) {
  Bindings b;
  b.Bind("GetLanguage", std::function([]() -> base::Result<std::string> { return std::string("pt-BR"); }));
  b.Bind("ReportFrontendError", std::function([&](base::json::Value r) -> base::Status {
           Append(report, "frontend error " + r.dump());
           return base::Ok();
         }));
  // Declared outside OnStartup so that it can be joined after Run. The probing needs a thread of
  // its own: OnStartup runs on the main thread, where Evaluate may not be called.
  std::thread probe;
  Options o;
  o.Title = "Kestrova";
  o.Width = 1100;
  o.Height = 780;
  o.MinWidth = 900;
  o.MinHeight = 640;
  o.BackgroundColour = {248, 250, 252, 255};
  o.Assets = &EmbeddedUI();
  o.Bind = &b;
  o.EnumBind = {{"ApplyMode", {{"dry_run", "DRY_RUN"}, {"submit", "SUBMIT"}}}};
  o.OnStartup = [&](Window w) {
    probe = std::thread([w, &report, &artifacts] {
      // Gives null until the page has a main element and a heading and has taken over the language
      // from GetLanguage. Evaluate returns JSON text, so "not yet" reads as null without quotes,
      // while a finished heading reads as "Pipeline" with its quotes.
      const std::string ready =
          "(() => { const h = document.querySelector('h1'); return document.querySelector('main') && h && "
          "document.documentElement.lang === 'pt-BR' ? h.textContent : null; })()";
      std::string heading = "null";
      // Up to 200 tries, 100 ms apart, so at least 20 seconds of patience. A failed Evaluate
      // counts as not ready, since the page may still be loading.
      for (int i = 0; i < 200 && heading == "null"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        base::Result<std::string> r = w.Evaluate(ready);
        heading = r ? *r : "null";
      }
      Append(report, "heading " + heading);
      // The parent matches these five answers as one block, so their order here is part of the
      // check. Strings come back quoted and the count comes back as a bare 6. The localStorage
      // probe writes and then reads back, which shows that storage works without a StorageDir.
      for (const char* probe_script : {
               "document.querySelector('main').dataset.screen",
               "document.querySelector('.shell').dataset.backend",
               "window.kestrova.enums.ApplyMode.SUBMIT",
               "(localStorage.setItem('zt.probe', '1'), localStorage.getItem('zt.probe'))",
               "document.querySelectorAll('.rail-item').length",
           }) {
        base::Result<std::string> r = w.Evaluate(probe_script);
        Append(report, std::string("probe ") + (r ? *r : "error: " + r.error().Message()));
      }
      base::Status shot = w.Snapshot(artifacts + "/ui.png");
      Append(report, "snapshot " + std::string(shot ? "ok" : shot.error().Message()));
      Append(report, "ui-done");
      w.Quit();
    });
  };
  base::Status st = Run(std::move(o));
  // Not joinable when Run failed before OnStartup. A thread that did start must be joined before
  // `probe` is destroyed, which would otherwise end the process, and before the strings it refers
  // to go away.
  if (probe.joinable()) probe.join();
  if (!st) {
    Append(report, "run failed: " + st.error().Message());
    return 1;
  }
  return 0;
}

// Runs fn on the GTK main thread and waits for it. The job's flag orders
// the hand-over in our own code, as the window's own posts do: GLib's
// locks are out of the thread sanitizer's sight.
template <class F>
auto OnMain(F fn) -> decltype(fn()) {
  using T = decltype(fn());
  // Lives in OnMain's own frame, and the main thread gets a bare pointer to it. That holds because
  // answer.get() keeps the frame in place until the callback has set the result. fn must return a
  // value, as set_value(fn()) does not compile for void.
  struct Job {
    F fn;
    std::promise<T> done;
    std::atomic<bool> sent{false};
  } job{std::move(fn), {}};
  std::future<T> answer = job.done.get_future();
  job.sent.store(true, std::memory_order_release);
  // A null context means the default one, which the main loop owns while it runs, so a call from
  // another thread is queued for that loop. G_SOURCE_REMOVE makes the callback run once.
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        auto* j = static_cast<Job*>(data);
        (void)j->sent.load(std::memory_order_acquire);
        j->done.set_value(j->fn());
        return G_SOURCE_REMOVE;
      },
      &job);
  return answer.get();
}

// The open file dialog on screen, or null.
GtkFileChooserDialog* OpenChooser() {
  // Walks GTK's windows, so it must run on the main thread; AwaitChooser calls it through OnMain.
  // If several choosers are visible, the last in the list wins.
  GtkFileChooserDialog* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l != nullptr; l = l->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
      found = GTK_FILE_CHOOSER_DIALOG(l->data);
    }
  }
  // Frees only the list cells; the windows in it belong to GTK.
  g_list_free(all);
  return found;
}

// Waits for the dialog and writes what it shows: its title, whether it is
// modal to the main window, its action and its filters.
GtkFileChooserDialog* AwaitChooser(const std::string& report) {
  // Looks up to 200 times with 50 ms between, about 10 seconds. The pointer returned is borrowed:
  // it is good only while the dialog exists, and callers pass it back into OnMain instead of using
  // it on their own thread.
  for (int i = 0; i < 200; ++i) {
    GtkFileChooserDialog* d = OnMain([] { return OpenChooser(); });
    if (d != nullptr) {
      std::string seen = OnMain([d] {
        GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(d));
        std::string out = std::string("title=") + gtk_window_get_title(GTK_WINDOW(d));
        out += " modal=" + std::to_string(gtk_window_get_modal(GTK_WINDOW(d)));
        out += std::string(" parent=") + (parent != nullptr ? gtk_window_get_title(parent) : "none");
        // The comparison is turned into 1 or 0, so a dialog that opens files reads "open=1" and
        // one that picks folders "open=0".
        out += " open=" + std::to_string(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(d)) ==
                                         GTK_FILE_CHOOSER_ACTION_OPEN);
        // The list is the caller's to free, but the filters in it stay the chooser's.
        GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(d));
        for (GSList* f = filters; f != nullptr; f = f->next) {
          out += std::string(" filter=") + gtk_file_filter_get_name(GTK_FILE_FILTER(f->data));
        }
        g_slist_free(filters);
        return out;
      });
      Append(report, "dialog " + seen);
      return d;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Append(report, "no dialog appeared");
  return nullptr;
}

// Whether the dialog's filter lets a file name through.
bool Passes(GtkFileChooserDialog* d, const std::string& name) {
  // Asks the filter the dialog has currently selected, not all that it offers. GTK matches name
  // patterns against the display name, so that is the one field filled in and flagged. With no
  // filter selected the answer is false.
  return OnMain([d, name] {
    GtkFileFilter* f = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(d));
    if (f == nullptr) return false;
    GtkFileFilterInfo info{};
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = name.c_str();
    return gtk_file_filter_filter(f, &info) == TRUE;
  });
}

// A window whose open-file dialog is answered from here: closed once, then
// with a file picked in it.
int RunDialog(const std::string& report, const std::string& pick) {
  // GTK's own dialog, not a desktop portal's, so it can be found and answered.
  ::setenv("GTK_USE_PORTAL", "0", 1);
  MemoryAssets assets(MemoryAssets::Files{{"index.html", "<!doctype html><p>dialog</p>"}});
  // OpenFileDialog waits for an answer while the main thread shows the dialog, so the questions
  // and the answers both come from other threads. This one plays the user.
  std::thread driver;
  Options o;
  o.Title = "Kestrova dialog test";
  o.Assets = &assets;
  o.OnStartup = [&](Window w) {
    driver = std::thread([w, &report, &pick] {
      OpenDialogOptions opts;
      opts.Title = "Choose your resume";
      opts.Filters = {{"Resumes (*.pdf, *.docx, *.txt, *.md)", {"*.pdf", "*.docx", "*.txt", "*.md"}}};
      // Asks in a thread of its own. std::launch::async is needed: a deferred call would start
      // only at get(), after the driver had already looked for a dialog in vain.
      auto answer = [&] {
        return std::async(std::launch::async, [w, opts] { return w.OpenFileDialog(opts); });
      };
      // A cancelled dialog is a success with an empty path and reads chosen "", which keeps it
      // apart from "failed" and its error text.
      auto said = [&](base::Result<std::string> r) {
        return r ? "chosen \"" + *r + "\"" : "failed " + r.error().Message();
      };

      std::future<base::Result<std::string>> first = answer();
      if (GtkFileChooserDialog* d = AwaitChooser(report)) {
        // CV.PDF shows that the pattern *.pdf ignores case, and photo.png that the filter does
        // refuse something.
        Append(report, std::string("passes cv.pdf=") + (Passes(d, "cv.pdf") ? "1" : "0") +
                           " CV.PDF=" + (Passes(d, "CV.PDF") ? "1" : "0") +
                           " photo.png=" + (Passes(d, "photo.png") ? "1" : "0"));
        // Answers as GTK does when the user closes the dialog's window. The returned true only
        // gives OnMain a value to carry.
        OnMain([d] {
          gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_DELETE_EVENT);
          return true;
        });
      }
      Append(report, "first " + said(first.get()));

      std::future<base::Result<std::string>> second = answer();
      if (GtkFileChooserDialog* d = AwaitChooser(report)) {
        // Selecting a file completes once the dialog has read its folder.
        bool selected = false;
        // Each round first reads the chosen name back and selects again if it differs, so success
        // is noticed one round after the selection took hold. Accepting straight after the first
        // select could answer before the file is really chosen.
        for (int i = 0; i < 200 && !selected; ++i) {
          selected = OnMain([d, &pick] {
            GtkFileChooser* fc = GTK_FILE_CHOOSER(d);
            char* now = gtk_file_chooser_get_filename(fc);
            bool same = now != nullptr && pick == now;
            // The name is a copy that GTK hands over; g_free accepts null, the case when nothing
            // is selected yet.
            g_free(now);
            if (!same) gtk_file_chooser_select_filename(fc, pick.c_str());
            return same;
          });
          if (!selected) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        OnMain([d] {
          gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
          return true;
        });
      }
      Append(report, "second " + said(second.get()));

      // Closing the window while the dialog waits ends both.
      std::future<base::Result<std::string>> third = answer();
      // Quit comes only after the dialog is seen, so the call is truly waiting when its window
      // goes. It must then end with the window-closed error rather than hang or look like a
      // cancel.
      if (AwaitChooser(report) != nullptr) w.Quit();
      Append(report, "third " + said(third.get()));
      Append(report, "dialog-done");
    });
  };
  base::Status st = Run(std::move(o));
  if (driver.joinable()) driver.join();
  if (!st) {
    Append(report, "run failed: " + st.error().Message());
    return 1;
  }
  return 0;
}

// A stand-in for the desktop's notification service on the session bus: it
// records every Notify call as "notify <replaces_id> <summary>|<body>" and
// answers with ids 1, 2, ... (or the id it was asked to replace).
int RunNotificationService(const std::string& report) {
  // GDBus checks calls against this description, so the argument types of Notify must agree with
  // the format string used to unpack them below.
  static const char* kXml = R"xml(<node><interface name="org.freedesktop.Notifications">
    <method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="as" direction="in"/><arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/></method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/></method>
  </interface></node>)xml";
  // Shared by all the callbacks through their data pointer. It sits on this function's stack,
  // which stays in place while g_main_loop_run is running.
  struct Service {
    std::string report;
    guint32 next = 0;
    GMainLoop* loop = nullptr;
    GDBusNodeInfo* info = nullptr;
  } svc{report, 0, g_main_loop_new(nullptr, FALSE), g_dbus_node_info_new_for_xml(kXml, nullptr)};
  static const GDBusInterfaceVTable vtable = {
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
         GDBusMethodInvocation* inv, gpointer data) {
        auto* sv = static_cast<Service*>(data);
        std::string m = method;
        if (m == "Notify") {
          const gchar *app, *icon, *summary, *body;
          guint32 replaces = 0;
          // The & strings point into params without a copy and are valid only during this call.
          // The three null pointers skip the actions, the hints and the timeout.
          g_variant_get(params, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body, nullptr,
                        nullptr, nullptr);
          Append(sv->report, "notify " + std::to_string(replaces) + " " + summary + "|" + body);
          // Zero means a new notification. In the test, "Auto mode" comes with 0 and gets 1, its
          // update comes with 1 and keeps 1, and "Other" comes with 0 and gets 2.
          guint32 id = replaces != 0 ? replaces : ++sv->next;
          g_dbus_method_invocation_return_value(inv, g_variant_new("(u)", id));
        } else if (m == "GetCapabilities") {
          const gchar* caps[] = {"body", nullptr};
          g_dbus_method_invocation_return_value(inv, g_variant_new("(^as)", caps));
        } else if (m == "GetServerInformation") {
          g_dbus_method_invocation_return_value(inv, g_variant_new("(ssss)", "fake", "test", "1", "1.2"));
        } else {
          // CloseNotification lands here; it has no output arguments, so an empty reply completes
          // it.
          g_dbus_method_invocation_return_value(inv, nullptr);
        }
      },
      nullptr, nullptr, {}};
  // The object is registered when the bus is reached, before the name is acquired. So
  // service-ready is written only once Notify calls can be answered. The lost callback also runs
  // when the bus cannot be reached, and then ends the loop instead of leaving the process waiting.
  g_bus_own_name(
      G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection* c, const gchar*, gpointer data) {
        auto* sv = static_cast<Service*>(data);
        g_dbus_connection_register_object(c, "/org/freedesktop/Notifications", sv->info->interfaces[0], &vtable,
                                          sv, nullptr, nullptr);
      },
      [](GDBusConnection*, const gchar*, gpointer data) {
        Append(static_cast<Service*>(data)->report, "service-ready");
      },
      [](GDBusConnection*, const gchar*, gpointer data) {
        Append(static_cast<Service*>(data)->report, "service-lost");
        g_main_loop_quit(static_cast<Service*>(data)->loop);
      },
      &svc, nullptr);
  g_main_loop_run(svc.loop);
  return 0;
}

// ---- the parent ----

std::string ReadAll(const std::string& path) {
  // A file that does not exist yet reads as an empty string, so the parent can poll before the
  // child has written anything.
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts this same program as a child. For {"second", id, report} the child sees argc 5, the
// number main checks for that mode. Returns -1 when it cannot start; callers require a pid above
// 0.
pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/proc/self/exe", "--child"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  // The pointers lead into argv's strings, so they are taken only after argv is complete; growing
  // it later would move the strings.
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, raw.data(), environ) != 0) return -1;
  return pid;
}

// Waits for the child; -1 when it does not end in time (it is then killed).
int WaitExit(pid_t pid, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    // A child ended by a signal gives 128 plus its number, so signal 11 reads as 139 and cannot
    // pass for an exit with 0.
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  // Collects the killed child, so that no zombie process is left.
  waitpid(pid, nullptr, 0);
  return -1;
}

// Looks for the text anywhere in the file, so a line written before the call counts too. The
// callers use texts that occur only once the awaited step is done.
bool WaitFor(const std::string& file, const std::string& text, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (ReadAll(file).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

Json ResultsOf(const std::string& report) {
  std::istringstream in(ReadAll(report));
  std::string line;
  while (std::getline(in, line)) {
    // "results " is 8 characters long, and the rest of the line is the JSON. Parsing is told not
    // to throw: broken JSON gives a discarded value and a missing line gives null, and the test's
    // is_object check refuses both.
    if (line.starts_with("results ")) return Json::parse(line.substr(8), nullptr, false);
  }
  return Json();
}

// Gives each test an empty folder, a report path and an application id. The process id in them
// keeps parallel runs of the program apart; tests within one process share the names, so TearDown
// must clear the folder.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("shell-window-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    report_ = (dir_ / "report.txt").string();
    // The "p" is there because a part of an application id may not begin with a digit.
    id_ = "com.kestrova.shelltest.p" + std::to_string(getpid());
    fs::create_directories(KESTROVA_ARTIFACTS);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  std::string report_;
  std::string id_;
};

// Uses one window for two stages: the page's report is checked first, and only then is the second
// instance started, because that launch makes the first one quit.
TEST_F(WindowTest, PageCallsEventsNavigationAndSecondInstance) {
  pid_t first = Spawn({"first", id_, report_, KESTROVA_ARTIFACTS});
  ASSERT_GT(first, 0);
  bool done = WaitFor(report_, "page-done", std::chrono::seconds(90));
  if (!done) {
    // Used here for its time limit: a child that has not reported is killed and collected after a
    // second, so it does not outlive the failed test.
    WaitExit(first, std::chrono::seconds(1));
    FAIL() << "the page did not report; report so far:\n" << ReadAll(report_);
  }
  Json r = ResultsOf(report_);
  ASSERT_TRUE(r.is_object()) << ReadAll(report_);
  EXPECT_FALSE(r.contains("unexpected")) << r.dump();
  EXPECT_TRUE(r["hasBridge"].get<bool>());
  EXPECT_EQ(r["enums"]["ApplyMode"]["DRY_RUN"], "dry_run");
  EXPECT_EQ(r["enums"]["ApplyMode"]["SUBMIT"], "submit");
  // The names come back in alphabetical order, not in the order RunFirst bound them.
  EXPECT_EQ(r["methods"], Json::parse(R"(["Echo","Fail","Nothing","Ready","Report","Slow","Throw"])"));
  EXPECT_EQ(r["echo"], Json::parse(R"({"text":"h\u00e9llo <b>&","twice":42})"));
  // The quick call came back while the slow one was still running.
  EXPECT_EQ(r["order"], Json::parse(R"(["echo","slow"])"));
  EXPECT_EQ(r["slow"], "slow done");
  EXPECT_EQ(r["failText"], "the test method failed on purpose");
  EXPECT_EQ(r["failType"], "string");
  EXPECT_EQ(r["unknown"], "shell: no bound method \"NoSuchMethod\"");
  EXPECT_NE(r["badArg"].get<std::string>().find("Echo: argument 1: json: cannot unmarshal"),
            std::string::npos)
      << r["badArg"];
  EXPECT_TRUE(r["nothing"].is_null());
  EXPECT_EQ(r["thrown"], "shell: Throw failed unexpectedly");
  EXPECT_EQ(r["event"], Json::parse(R"({"n":42,"s":"\u2028x"})"));
  EXPECT_EQ(r["stillHere"], "kestrova://app/index.html");
  EXPECT_NE(ReadAll(report_).find("snapshot ok"), std::string::npos) << ReadAll(report_);
  // The clicked link went to the system opener; the scripted jump did not.
  EXPECT_EQ(ReadAll(report_ + ".opened"), "https://example.invalid/page?x=1\n");

  pid_t second = Spawn({"second", id_, report_});
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitExit(second, std::chrono::seconds(30)), 0);
  EXPECT_TRUE(WaitFor(report_, "raised windows=1", std::chrono::seconds(30))) << ReadAll(report_);
  // A clean exit here also proves that the second launch reached the hook, since nothing else in
  // RunFirst calls Quit.
  EXPECT_EQ(WaitExit(first, std::chrono::seconds(30)), 0) << ReadAll(report_);
  std::string all = ReadAll(report_);
  EXPECT_EQ(all.find("second opened a window"), std::string::npos) << all;
  EXPECT_NE(all.find("shutdown"), std::string::npos) << all;
}

// The child quits by itself after its probes, so waiting for its exit is enough and the report is
// complete when read.
TEST_F(WindowTest, TheEmbeddedPageOpensOnTheTrackerWithTheBoundObject) {
  pid_t child = Spawn({"ui", report_, KESTROVA_ARTIFACTS});
  ASSERT_GT(child, 0);
  EXPECT_EQ(WaitExit(child, std::chrono::seconds(90)), 0) << ReadAll(report_);
  std::string all = ReadAll(report_);
  EXPECT_NE(all.find("heading \"Pipeline\"\n"), std::string::npos) << all;
  EXPECT_NE(all.find("probe \"tracker\"\nprobe \"bound\"\nprobe \"submit\"\nprobe \"1\"\nprobe 6\n"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("snapshot ok"), std::string::npos) << all;
  EXPECT_EQ(all.find("frontend error"), std::string::npos) << all;
}

TEST_F(WindowTest, NotificationsReplaceTheOneWithTheSameId) {
  pid_t service = Spawn({"notifyd", report_});
  ASSERT_GT(service, 0);
  // The first Notify must not be sent before the service owns its bus name, or there would be
  // nobody of ours to record it.
  ASSERT_TRUE(WaitFor(report_, "service-ready", std::chrono::seconds(20))) << ReadAll(report_);
  base::Status s = Notify("Kestrova", "auto-mode", "Auto mode", "2 applications sent");
  ASSERT_TRUE(s) << s.error().Message();
  ASSERT_TRUE(Notify("Kestrova", "auto-mode", "Auto mode", "3 applications sent"));
  ASSERT_TRUE(Notify("Kestrova", "other", "Other", "<b>markup</b> & text"));
  EXPECT_TRUE(WaitFor(report_, "notify 0 Other", std::chrono::seconds(10)));
  // The service has no end of its own, so it is stopped by a signal. Its exit value is then not 0
  // and is left unchecked.
  kill(service, SIGTERM);
  WaitExit(service, std::chrono::seconds(10));
  std::string all = ReadAll(report_);
  EXPECT_NE(all.find("notify 0 Auto mode|2 applications sent\nnotify 1 Auto mode|3 applications sent\n"
                     "notify 0 Other|<b>markup</b> & text\n"),
            std::string::npos)
      << all;
}

TEST_F(WindowTest, TheOpenFileDialogIsModalAndEndsWithItsWindow) {
  // The name has a space in it and the file really exists, as the dialog has to find it in its
  // folder before it can be selected.
  std::string pick = (dir_ / "Ana CV.pdf").string();
  std::ofstream(pick) << "%PDF-1.4\n";
  pid_t child = Spawn({"dialog", report_, pick});
  ASSERT_GT(child, 0);
  EXPECT_EQ(WaitExit(child, std::chrono::seconds(90)), 0) << ReadAll(report_);
  std::string all = ReadAll(report_);
  // Repeated before each of the three outcomes, so every opening of the dialog must show the same
  // title, parent and filter. Matching across line ends also fixes the order of the lines.
  std::string shown =
      "dialog title=Choose your resume modal=1 parent=Kestrova dialog test open=1 "
      "filter=Resumes (*.pdf, *.docx, *.txt, *.md)\n";
  EXPECT_NE(all.find(shown + "passes cv.pdf=1 CV.PDF=1 photo.png=0\nfirst chosen \"\"\n"), std::string::npos)
      << all;
  EXPECT_NE(all.find(shown + "second chosen \"" + pick + "\"\n"), std::string::npos) << all;
  EXPECT_NE(all.find(shown + "third failed shell: the window is closed\ndialog-done\n"),
            std::string::npos)
      << all;
}

// Calls Run in the test process itself, which works because an invalid id makes Run return an
// error instead of entering the main loop.
TEST(WindowOptions, RefusesAnInvalidApplicationId) {
  MemoryAssets assets(MemoryAssets::Files{{"index.html", "x"}});
  Options o;
  o.Assets = &assets;
  o.SingleInstance.UniqueId = "not a valid id";
  base::Status st = shell::Run(std::move(o));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "shell: invalid application id \"not a valid id\"");
}

}  // namespace
}  // namespace kestrova::shell

int main(int argc, char** argv) {
  // Checked before GoogleTest sees the arguments, so a child never runs the tests. Each mode needs
  // its exact count: "first" takes three values after the program name, --child and the mode,
  // which makes 6. Anything else exits with 2, apart from the 0 and 1 the modes return.
  if (argc >= 3 && std::string(argv[1]) == "--child") {
    std::string mode = argv[2];
    if (mode == "first" && argc == 6) return kestrova::shell::RunFirst(argv[3], argv[4], argv[5]);
    if (mode == "second" && argc == 5) return kestrova::shell::RunSecond(argv[3], argv[4]);
    if (mode == "notifyd" && argc == 4) return kestrova::shell::RunNotificationService(argv[3]);
    if (mode == "ui" && argc == 5) return kestrova::shell::RunUI(argv[3], argv[4]);
    if (mode == "dialog" && argc == 5) return kestrova::shell::RunDialog(argv[3], argv[4]);
    return 2;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
