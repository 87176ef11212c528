#pragma once
// The desktop window shell: one GTK window holding a WebKitGTK web view.
//
//   shell::Options opts;
//   opts.Title = "Kestrova";  opts.Width = 1100; ...
//   opts.Assets = &ui;         // served on kestrova://app/ from memory
//   opts.Bind = &bindings;     // methods the page may call
//   opts.SingleInstance.UniqueId = "com.zentavori.desktop";
//   opts.OnStartup = [&](shell::Window w) { app.startup(w); };
//   base::Status s = shell::Run(std::move(opts));
//
// Run blocks in the GTK main loop until the window is closed. A second
// process started with the same UniqueId does not open a window: the running
// one is shown and raised, its OnSecondInstanceLaunch hook runs, and the
// second process's Run returns Ok at once.
//
// Page calls run on a bounded pool of worker threads, never on the GTK main
// thread, so a long call does not freeze the window; results and events are
// delivered to the page on the main thread. Calls are answered only for the
// shell's own pages; the view refuses to navigate anywhere else, and links
// meant for the user open in the system browser.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/json.h"
#include "platform/shell/assets.h"
#include "platform/shell/bindings.h"
#include "platform/shell/logger.h"
#include "platform/shell/webkit_plan.h"

namespace kestrova::shell {

struct RGBA {
  uint8_t R = 255;
  uint8_t G = 255;
  uint8_t B = 255;
  uint8_t A = 255;
};

struct SingleInstanceLock {
  // The application id ("com.zentavori.desktop"); empty: no lock, every
  // launch opens its own window.
  std::string UniqueId;
  // Runs in the first process, on the main thread, when another launch
  // with the same id was turned into raising this window.
  std::function<void()> OnSecondInstanceLaunch;
};

class Window;

struct Options {
  std::string Title;
  int Width = 1024;
  int Height = 768;
  int MinWidth = 0;
  int MinHeight = 0;
  RGBA BackgroundColour;
  // The page's files. Required; must outlive Run.
  const AssetSource* Assets = nullptr;
  // The first page, an address on the shell's origin.
  std::string StartURL = std::string(kStartURL);
  // Linux options: the GPU policy; none means hardware acceleration off.
  std::optional<LinuxOptions> Linux;
  SingleInstanceLock SingleInstance;
  // The shell's logger; the default logger when null. Must outlive Run.
  Logger* Log = nullptr;
  // Runs on the main thread once the window exists (the page may still be
  // loading). The Window handle stays usable from any thread; once the
  // window has closed its operations do nothing or fail.
  std::function<void(Window)> OnStartup;
  // Runs on the main thread each time the page has finished loading
  // (WebKit's load-finished), the first time being the window's first paint
  // of the page.
  std::function<void()> OnLoadFinished;
  // Runs on the main thread after the window has closed, before Run
  // returns; page calls still running may finish meanwhile.
  std::function<void()> OnShutdown;
  // The methods the page can call; must outlive Run. Null: none.
  const Bindings* Bind = nullptr;
  std::vector<BoundEnum> EnumBind;
  // Where the web view keeps its local storage and caches; empty keeps
  // them in memory only. The folder and what is in it are the user's alone
  // (0700 folders, 0600 files); with a folder, Run sets the process's file
  // mode mask to 077, which the web view's processes inherit.
  std::string StorageDir;
  // Worker threads for page calls (at least 1).
  int Workers = 8;
  // Developer tools in the view (off in the product).
  bool DevTools = false;
  // The web view's languages, most wanted first ("pt-BR"): the page reads
  // the first as navigator.language. Empty: the system's.
  std::vector<std::string> Languages;
};

// A file-name filter of a file dialog: "Documents", {"*.pdf", "*.docx"}.
struct FileFilter {
  std::string DisplayName;
  std::vector<std::string> Patterns;
};

struct OpenDialogOptions {
  std::string Title;
  std::string DefaultDirectory;
  std::vector<FileFilter> Filters;
  bool Directory = false;  // choose a folder instead of a file
};

struct SaveDialogOptions {
  std::string Title;
  std::string DefaultDirectory;
  std::string DefaultFilename;
  std::vector<FileFilter> Filters;
};

// The window is closed: a call that needs it cannot be made.
inline const base::Error ErrWindowClosed = base::Error::New("shell: the window is closed");

class Window {
 public:
  struct State;
  Window() = default;
  explicit Window(std::shared_ptr<State> state) : state_(std::move(state)) {}

  // Delivers an event to every page listener of `name`. payload_json must be
  // one JSON value; an invalid payload is dropped and logged. Any thread;
  // does nothing once the window has closed.
  void Emit(std::string_view name, std::string_view payload_json) const;

  // Emit with a payload written by the JSON codec.
  template <typename T>
  void EmitValue(std::string_view name, const T& payload) const {
    base::Result<std::string> text = base::json::Marshal(payload);
    if (text) Emit(name, *text);
    else LogError("emit " + std::string(name) + ": " + text.error().Message());
  }

  // Modal file dialogs. The chosen path, or "" when the user cancels. Any
  // thread (the dialog itself runs on the main thread).
  base::Result<std::string> OpenFileDialog(const OpenDialogOptions& opts) const;
  base::Result<std::string> SaveFileDialog(const SaveDialogOptions& opts) const;

  // Puts the text on the desktop's clipboard. Any thread.
  base::Status SetClipboard(std::string_view text) const;

  // Un-minimises, shows and raises the window. Any thread.
  void Show() const;
  // Closes the window, which ends Run. Any thread.
  void Quit() const;

  // Runs a script in the page and gives its result as JSON text (tests and
  // diagnostics). Any thread but the main thread; waits for the answer.
  base::Result<std::string> Evaluate(std::string_view script) const;

  // Writes a PNG picture of the page's visible area. Any thread but the
  // main thread.
  base::Status Snapshot(const std::string& png_path) const;

  // The number of windows the application holds (1 while open).
  int WindowCount() const;

  bool Closed() const;

 private:
  void LogError(std::string_view message) const;
  std::shared_ptr<State> state_;
};

// Opens the window and runs the GTK main loop until it closes. Fails when
// GTK cannot start (no display), the options are incomplete, or the
// application id is invalid.
base::Status Run(Options options);

}  // namespace kestrova::shell
