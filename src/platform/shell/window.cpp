/*
 * Runs a GTK window holding a WebKitGTK view, serves the page its assets and method calls, and
 * lets other threads drive the window. Run creates the shared State and enters the GTK loop, whose
 * first activation builds the window; when the loop ends it marks the state closed, flushes
 * waiting tasks and stops the workers. Window methods reach the main thread through CallOnMain,
 * which waits for an answer, or PostToMain. A page call goes from the main thread to a worker and
 * back. State::closed decides, under its lock, whether a request is still accepted.
 */
#include "platform/shell/window.h"

#include <cairo.h>
#include <glib-unix.h>
#include <signal.h>
#include <sys/stat.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <exception>
#include <future>
#include <mutex>

#include <nlohmann/json.hpp>

#include "base/format.h"
#include "base/text.h"
#include "platform/shell/opener.h"
#include "platform/shell/worker_pool.h"

namespace kestrova::shell {

// Held through shared pointers by Window handles, signal handlers and queued tasks, so it outlives
// the widgets it points to.
struct Window::State {
  Options opts;
  Logger* log = nullptr;
  GMainContext* main_context = nullptr;

  // Guarded by mu: written on the main thread only, read anywhere.
  mutable std::mutex mu;
  // Goes from false to true once and never back.
  bool closed = false;

  // Main thread only.
  GtkApplication* app = nullptr;
  // Not owned here: GTK keeps the window and the window keeps the view. Both are null before
  // BuildWindow and again once the window is destroyed.
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  // Set by the first activation. Later activations then count as further launches, and Run calls
  // the shutdown hook only if this is set.
  bool started = false;
  // Null until BuildWindow, so it stays null when the program never gets its first activation.
  std::unique_ptr<WorkerPool> pool;
  // File dialogs now waiting for the user; closing the window ends them,
  // or the program would stay open behind a dialog whose window is gone.
  std::vector<GtkNativeDialog*> dialogs;
  // Quit was asked for: a dialog it ended answers that the window closed.
  bool quitting = false;

  // Takes mu, which is not recursive: code that already holds the lock must read closed directly.
  bool IsClosed() const {
    std::lock_guard lock(mu);
    return closed;
  }
};

namespace {

using State = Window::State;
using Json = nlohmann::json;

// Limits how long Evaluate and Snapshot wait for WebKit's answer, not the time CallOnMain needs to
// start them.
constexpr auto kMainWaitLimit = std::chrono::seconds(30);

// Runs fn on the main thread. Always queued (never run inline), so the
// caller may hold no GTK state; fn is destroyed on the main thread too.
// GLib hands fn over by locks of its own, which the thread sanitizer does
// not see (GLib is not built with it): the box's flag, set here and read
// on the main thread, orders what the caller wrote before in our own code
// too.
struct Posted {
  std::function<void()> fn;
  std::atomic<bool> sent{false};
  static Posted* Received(gpointer data) {
    auto* p = static_cast<Posted*>(data);
    (void)p->sent.load(std::memory_order_acquire);
    return p;
  }
};

void PostToMain(const std::shared_ptr<State>& s, std::function<void()> fn) {
  auto* boxed = new Posted{std::move(fn)};
  boxed->sent.store(true, std::memory_order_release);
  // The last argument frees the box when GLib is done with the task, so the task itself must not
  // delete it.
  g_main_context_invoke_full(
      s->main_context, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        Posted::Received(data)->fn();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete Posted::Received(data); });
}

// Runs fn on the main thread and waits for its answer. On the main thread
// itself fn runs at once. Refused once the window has closed.
template <typename T>
base::Result<T> CallOnMain(const std::shared_ptr<State>& s, std::function<base::Result<T>()> fn) {
  // The thread that runs the loop cannot wait for a task of that same loop; it would block for
  // ever.
  if (g_main_context_is_owner(s->main_context)) {
    if (s->IsClosed()) return base::Fail(ErrWindowClosed);
    return fn();
  }
  // Shared because std::function needs a copyable callable and a promise can only be moved.
  auto promise = std::make_shared<std::promise<base::Result<T>>>();
  std::future<base::Result<T>> answer = promise->get_future();
  {
    // Closing takes this lock before it flushes the main context, so a task
    // posted here is either flushed (and refused) or never posted.
    std::lock_guard lock(s->mu);
    if (s->closed) return base::Fail(ErrWindowClosed);
    PostToMain(s, [s, promise, fn = std::move(fn)] {
      // The window may have closed between posting and running, so this is checked again. Both
      // branches must set the promise, or the caller would never wake.
      if (s->IsClosed() || s->window == nullptr) {
        promise->set_value(base::Fail(ErrWindowClosed));
      } else {
        promise->set_value(fn());
      }
    });
  }
  // Waits with the lock released, since the task takes the same lock in IsClosed before it can
  // answer.
  return answer.get();
}

// Dispatches without blocking until nothing is ready, including tasks queued by the ones it runs.
void FlushMainContext(GMainContext* ctx) {
  while (g_main_context_pending(ctx)) g_main_context_iteration(ctx, FALSE);
}

// ---- page calls ----

struct PendingReply {
  // Both members are references of our own, taken in OnScriptMessage and dropped together in
  // ReleaseReply. Workers only carry the pointer; the WebKit objects are used on the main thread.
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* context = nullptr;
};

void ReleaseReply(PendingReply* p) {
  webkit_script_message_reply_unref(p->reply);
  g_object_unref(p->context);
  delete p;
}

// The text is pasted in unquoted, so it must be one complete JSON value: [1,2] gives
// {"result":[1,2]}.
std::string ResultEnvelope(const std::string& result_json) {
  return "{\"result\":" + result_json + "}";
}

// Going through the JSON library escapes quotes and line breaks in the text. The replace handler
// turns invalid UTF-8 into replacement characters, where the default would throw.
std::string ErrorEnvelope(std::string_view text) {
  Json j = Json::object();
  j["error"] = std::string(text);
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The envelope reaches the page as a string holding JSON, not as an object.
void ReplyNow(WebKitScriptMessageReply* reply, JSCContext* ctx, const std::string& envelope) {
  JSCValue* v = jsc_value_new_string(ctx, envelope.c_str());
  webkit_script_message_reply_return_value(reply, v);
  g_object_unref(v);
}

void LogMessageError(State* s, std::string_view message, const base::Error& err) {
  s->log->Error(std::string("process message error: ") + std::string(message) + " -> " +
                err.Message());
}

// Refused calls are answered at once; accepted ones go to a worker and are answered later from the
// main thread, unless the window has closed by then. Returning TRUE tells WebKit that the message
// is taken care of in either case.
gboolean OnScriptMessage(WebKitUserContentManager*, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer data) {
  auto self = static_cast<std::shared_ptr<State>*>(data);
  const std::shared_ptr<State>& s = *self;
  JSCContext* ctx = jsc_value_get_context(value);
  // The string is allocated for us and must go back through g_free; a failed conversion is treated
  // as an empty message.
  char* raw = jsc_value_to_string(value);
  std::string message = raw != nullptr ? raw : "";
  g_free(raw);

  // After the window is destroyed the view is null, which leaves no address, and the call is
  // refused like one from a foreign page.
  const char* uri = s->view != nullptr ? webkit_web_view_get_uri(s->view) : nullptr;
  if (uri == nullptr || !IsAppURI(uri)) {
    base::Error err = base::Error::New("shell: calls are answered only for the app's own pages");
    LogMessageError(s.get(), message, err);
    ReplyNow(reply, ctx, ErrorEnvelope(err.Message()));
    return TRUE;
  }
  base::Result<Call> call = ParseCall(message);
  // Unknown names are refused before a worker is used. Wrapping ErrBadMessage lets base::Is
  // recognise this as a malformed call.
  if (call && (s->opts.Bind == nullptr || !s->opts.Bind->Has(call->Name))) {
    call = base::Fail(base::Error::WithWrapped(
        base::Sprintf("shell: no bound method %q", call->Name), {ErrBadMessage}));
  }
  if (!call) {
    LogMessageError(s.get(), message, call.error());
    ReplyNow(reply, ctx, ErrorEnvelope(call.error().Message()));
    return TRUE;
  }

  // The references WebKit passes in last only for this signal, while the answer comes later, so
  // the task needs its own.
  auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                   static_cast<JSCContext*>(g_object_ref(ctx))};
  WorkerPool::Task task;
  // Runs on a worker. The captured state keeps the bound methods and the log alive even if the
  // window closes during the call.
  task.run = [s, pending, call = std::move(*call), message = std::move(message)] {
    base::Result<std::string> r = base::Fail(ErrBadMessage);
    try {
      r = s->opts.Bind->Invoke(call.Name, call.Args);
    } catch (const std::exception& e) {
      // A method must not throw; if one does, the page gets an error and the
      // worker lives on.
      r = base::Fail(base::Errorf("shell: %s failed unexpectedly", call.Name));
      // What the exception says goes to the log only; the page gets the general text above.
      s->log->Error(base::Sprintf("call %s threw: %s", call.Name, std::string(e.what())));
    } catch (...) {
      r = base::Fail(base::Errorf("shell: %s failed unexpectedly", call.Name));
      s->log->Error(base::Sprintf("call %s threw", call.Name));
    }
    std::string envelope;
    if (r) {
      envelope = ResultEnvelope(*r);
    } else {
      // Only calls the method found malformed are logged with their message; an ordinary method
      // error goes to the page alone.
      if (base::Is(r.error(), ErrBadMessage)) LogMessageError(s.get(), message, r.error());
      envelope = ErrorEnvelope(r.error().Message());
    }
    // Replies belong to the main thread. After closing there is nobody to answer, but the
    // references are still released.
    PostToMain(s, [s, pending, envelope = std::move(envelope)] {
      if (!s->IsClosed()) ReplyNow(pending->reply, pending->context, envelope);
      ReleaseReply(pending);
    });
  };
  // For a task that never runs. Either run or cancel may be called, not both, since each ends by
  // freeing the same pending reply.
  task.cancel = [pending] { ReleaseReply(pending); };
  // A refused task stays with us, so the page is answered here and the references are released
  // through cancel.
  if (!s->pool->Submit(task)) {
    ReplyNow(reply, ctx, ErrorEnvelope(ErrWindowClosed.Message()));
    task.cancel();
  }
  return TRUE;
}

// ---- the scheme ----

void OnSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
  State* s = static_cast<std::shared_ptr<State>*>(data)->get();
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // The starting value is what an address outside the app gets, as the block below is then
  // skipped.
  base::Result<Asset> asset = base::Fail(ErrAssetNotFound);
  if (uri != nullptr && IsAppURI(uri)) {
    // Assets->Open sees only a cleaned path; a path that CleanAssetPath rejects never gets there.
    base::Result<std::string> clean = CleanAssetPath(path != nullptr ? path : "");
    if (clean) {
      asset = s->opts.Assets->Open(*clean);
    } else {
      asset = base::Fail(clean.error());
    }
  }
  if (!asset) {
    // The log and the error text carry the actual reason, while the error code is "not found"
    // whatever went wrong.
    s->log->Warning(base::Sprintf("scheme request %s: %s", uri != nullptr ? uri : "",
                                  asset.error().Message()));
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, asset.error().Message().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // Borrowed from the asset. The stream takes a reference of its own, so the data outlives this
  // function while WebKit is still reading.
  GBytes* bytes = asset->Data.get();
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, asset->MimeType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset->MimeType.c_str());
  // no-cache lets a stored copy be used only after asking again, and nosniff holds the engine to
  // the stated type, so a wrong MimeType can keep a script or style sheet from loading.
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// ---- navigation ----

bool OpensOutside(std::string_view uri) {
  return uri.starts_with("https://") || uri.starts_with("http://") || uri.starts_with("mailto:");
}

// The app's own addresses load in the view; anything else is ignored there, and handed to the
// desktop's opener only if the user asked for it. Ignoring comes first, so a failing opener still
// leaves the page where it was.
gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer data) {
  State* s = static_cast<std::shared_ptr<State>*>(data)->get();
  // FALSE leaves responses to WebKit's default handling; only navigations and new windows are
  // decided here.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  std::string uri = webkit_uri_request_get_uri(request) != nullptr ? webkit_uri_request_get_uri(request) : "";
  // The two about: addresses are what empty frames and frames with inline content load, so
  // refusing them would break such frames.
  bool own = IsAppURI(uri) || uri == "about:blank" || uri == "about:srcdoc";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && own) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  // A request for a new window counts as the user's own, whatever started it. Even an app address
  // is not opened that way, because the branch above accepts plain navigations only.
  bool by_user = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
                 webkit_navigation_action_is_user_gesture(action) ||
                 webkit_navigation_action_get_navigation_type(action) ==
                     WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  if (by_user && OpensOutside(uri)) {
    if (base::Status st = OpenURL(uri); !st) s->log->Error(st.error().Message());
  } else if (!own) {
    // The address may carry data; log only its scheme.
    s->log->Warning("navigation refused: " + uri.substr(0, uri.find(':')) + " address");
  }
  return TRUE;
}

// Returning no view means that no second window comes about when a page asks for one.
GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void OnWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                            gpointer data) {
  State* s = static_cast<std::shared_ptr<State>*>(data)->get();
  s->log->Error(base::Sprintf("web view process ended (%s); reloading",
                              reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory"));
  // Loads the start page, not the address last shown, so the app begins afresh and whatever the
  // page held in memory is gone.
  webkit_web_view_load_uri(view, s->opts.StartURL.c_str());
}

// ---- the window ----

WebKitHardwareAccelerationPolicy GpuPolicyOf(const std::optional<LinuxOptions>& linux) {
  // Absent options mean CPU rendering, which is how webkitDefaults reports that choice.
  if (!linux) return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  switch (linux->GpuPolicy) {
    case WebviewGpuPolicy::Always: return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
    case WebviewGpuPolicy::OnDemand: return WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
    case WebviewGpuPolicy::Never: return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  }
  // Reached only by a number outside the enumeration, which a cast could produce.
  return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

void FreeStatePointer(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<State>*>(data); }

// Each connection owns a heap copy of the shared pointer, which keeps the state alive until the
// handler is disconnected or its object goes away; FreeStatePointer then deletes the copy.
// Handlers get the address of that copy as their last argument.
template <typename F>
void Connect(gpointer instance, const char* signal, F handler, const std::shared_ptr<State>& s) {
  g_signal_connect_data(instance, signal, G_CALLBACK(handler), new std::shared_ptr<State>(s),
                        FreeStatePointer, GConnectFlags(0));
}

// Hiding a dialog ends its own loop; its caller then sees the window closed.
void EndDialogs(State* s) {
  // Set before any dialog is hidden, because RunChooser reads it as soon as its dialog returns. It
  // is never reset, so later dialogs are refused as well.
  s->quitting = true;
  // The loop works on a list taken out of the state, so changes to dialogs during a hide cannot
  // disturb it.
  std::vector<GtkNativeDialog*> open = std::move(s->dialogs);
  s->dialogs.clear();
  for (GtkNativeDialog* d : open) gtk_native_dialog_hide(d);
}

// The web view's local storage and cookies are the user's data: its folder
// is as private as the rest of the data folder. WebKit's own processes make
// the files, with the file mode mask they inherit from this one; what an
// earlier run left with wider modes is narrowed.
void PrivateStorageDir(Logger* log, const std::string& dir) {
  // The mask holds for the whole process and whatever it starts later: a file asked for with mode
  // 0666 is made with 0600. It must therefore be set before WebKit starts its processes.
  umask(077);
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) {
    log->Error(base::Sprintf("web view data folder %s: %s", dir, std::string_view(g_strerror(errno))));
    return;
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  // Creating the folder leaves the mode of an existing one alone, so it is narrowed explicitly.
  fs::permissions(dir, fs::perms::owner_all, ec);
  for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    // Looks at the entry itself, so a symbolic link is neither a folder nor a regular file here
    // and is passed over.
    fs::file_status st = it->symlink_status(ec);
    if (ec) break;
    std::error_code ignored;  // a file WebKit removes meanwhile is no concern
    if (fs::is_directory(st)) {
      // Folders keep the execute bit, without which they could not be entered; files get 0600.
      fs::permissions(it->path(), fs::perms::owner_all, ignored);
    } else if (fs::is_regular_file(st)) {
      fs::permissions(it->path(), fs::perms::owner_read | fs::perms::owner_write, ignored);
    }
  }
}

// Runs once, on the first activation. The data manager, context, content manager and settings are
// all made before the view, which takes them at construction.
void BuildWindow(const std::shared_ptr<State>& s) {
  const Options& o = s->opts;
  // The pool comes before the page, since OnScriptMessage submits to it without a null check.
  s->pool = std::make_unique<WorkerPool>(o.Workers);
  if (!o.StorageDir.empty()) PrivateStorageDir(s->log, o.StorageDir);

  // Without a storage folder the view keeps its data in memory only. With /data/web the cache goes
  // to /data/web/cache.
  WebKitWebsiteDataManager* data_manager =
      o.StorageDir.empty()
          ? webkit_website_data_manager_new_ephemeral()
          : webkit_website_data_manager_new("base-data-directory", o.StorageDir.c_str(),
                                            "base-cache-directory",
                                            (o.StorageDir + "/cache").c_str(), nullptr);
  WebKitWebContext* context = WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager, nullptr));
  g_object_unref(data_manager);
  if (!o.Languages.empty()) {
    std::vector<const gchar*> languages;
    for (const std::string& l : o.Languages) languages.push_back(l.c_str());
    // WebKit reads the array up to a null pointer. The entries point into the options' own
    // strings, which outlive the call.
    languages.push_back(nullptr);
    webkit_web_context_set_preferred_languages(context, languages.data());
  }
  std::string scheme(kScheme);
  // Must be in place before the first load, as the start page itself comes through this scheme.
  // The last argument frees the state pointer together with the registration.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), OnSchemeRequest,
                                         new std::shared_ptr<State>(s), [](gpointer d) {
                                           delete static_cast<std::shared_ptr<State>*>(d);
                                         });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Pages of a custom scheme would otherwise not count as secure, and cross-origin requests to it
  // would be refused.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Without bindings the bridge is still injected, with an empty list of names.
  std::vector<std::string> names = o.Bind != nullptr ? o.Bind->Names() : std::vector<std::string>{};
  std::string bridge = BridgeScript(names, o.EnumBind);
  // Injected before the page's own scripts run, so they can rely on the bridge, and into the top
  // frame only: embedded frames do not get it.
  WebKitUserScript* script = webkit_user_script_new(
      bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // Connected before the handler is registered, so no message can arrive without a receiver. The
  // part after the colons must equal the registered name.
  Connect(content, "script-message-with-reply-received::kestrova", OnScriptMessage, s);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "kestrova", nullptr);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, GpuPolicyOf(o.Linux));
  webkit_settings_set_enable_developer_extras(settings, o.DevTools);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

  s->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                         "user-content-manager", content, "settings", settings,
                                         nullptr));
  // The view holds references to all three, so ours can go.
  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(context);
  // Scales 0 to 255 to the 0 to 1 that GDK expects: 255 becomes 1.0 and 51 becomes 0.2. The
  // divisor is a floating-point number so that the fraction is not cut off.
  GdkRGBA bg{o.BackgroundColour.R / 255.0, o.BackgroundColour.G / 255.0,
             o.BackgroundColour.B / 255.0, o.BackgroundColour.A / 255.0};
  webkit_web_view_set_background_color(s->view, &bg);
  Connect(s->view, "decide-policy", OnDecidePolicy, s);
  Connect(s->view, "create", OnCreate, s);
  Connect(s->view, "web-process-terminated", OnWebProcessTerminated, s);
  // The plus sign turns the lambda into a plain function pointer, which the cast in Connect needs.
  Connect(s->view, "load-changed", +[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    State* st = static_cast<std::shared_ptr<State>*>(data)->get();
    // Fires for every finished load, including the reload after the web process ended, and WebKit
    // also reports a failed load as finished; the hook must cope with repeats.
    if (event == WEBKIT_LOAD_FINISHED && st->opts.OnLoadFinished) st->opts.OnLoadFinished();
  }, s);
  // The page is asked for as soon as the view can take it: WebKit starts its
  // web process now, while the window around the view is made and shown and
  // the startup hook starts the program's own work. The page itself loads
  // once the main loop runs, so nothing the hook does can race it.
  webkit_web_view_load_uri(s->view, o.StartURL.c_str());

  s->window = GTK_WINDOW(gtk_application_window_new(s->app));
  gtk_window_set_title(s->window, o.Title.c_str());
  gtk_window_set_default_size(s->window, o.Width, o.Height);
  // One positive value is enough to set the hint; a zero beside it leaves that direction without a
  // minimum.
  if (o.MinWidth > 0 || o.MinHeight > 0) {
    GdkGeometry hints{};
    hints.min_width = o.MinWidth;
    hints.min_height = o.MinHeight;
    gtk_window_set_geometry_hints(s->window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_container_add(GTK_CONTAINER(s->window), GTK_WIDGET(s->view));
  Connect(s->window, "destroy", +[](GtkWidget*, gpointer data) {
    State* st = static_cast<std::shared_ptr<State>*>(data)->get();
    {
      // Written under the lock so that a caller in CallOnMain or Emit sees either an open window
      // or a closed one. The lock is released before EndDialogs, because code that runs while
      // dialogs end may call IsClosed.
      std::lock_guard lock(st->mu);
      st->closed = true;
      st->window = nullptr;
      st->view = nullptr;
    }
    EndDialogs(st);
  }, s);
  gtk_widget_show_all(GTK_WIDGET(s->window));
}

// SIGTERM and SIGINT (a session ending, a service manager, Ctrl-C) close the
// window as its close button does, so the program shuts down in order. GLib
// turns the signal into this main-loop call; nothing runs in the handler.
struct StopSignal {
  std::shared_ptr<State> s;
  int sig;
};

gboolean OnStopSignal(gpointer data) {
  auto* stop = static_cast<StopSignal*>(data);
  State* s = stop->s.get();
  s->log->Info(stop->sig == SIGTERM ? "SIGTERM: closing the window" : "SIGINT: closing the window");
  // Dialogs go first, as in Quit, since a modal one would hold up the close.
  EndDialogs(s);
  if (s->window != nullptr) {
    gtk_window_close(s->window);
  } else if (s->app != nullptr) {
    // A signal can arrive before the first activation has made a window; then the application
    // itself is told to stop.
    g_application_quit(G_APPLICATION(s->app));
  }
  // The watch stays installed, because Run removes it by id later and GLib complains about an id
  // that no longer exists.
  return G_SOURCE_CONTINUE;
}

// Watches both signals while the window loop runs; the ids to remove.
std::vector<guint> WatchStopSignals(const std::shared_ptr<State>& s) {
  std::vector<guint> ids;
  for (int sig : {SIGTERM, SIGINT}) {
    // High priority puts the signal ahead of ordinary queued tasks. Each watch owns its
    // StopSignal, which is deleted when the watch is removed.
    ids.push_back(g_unix_signal_add_full(G_PRIORITY_HIGH, sig, OnStopSignal, new StopSignal{s, sig},
                                         [](gpointer d) { delete static_cast<StopSignal*>(d); }));
  }
  return ids;
}

void PresentWindow(State* s) {
  // Before the window is built and after it is gone there is nothing to show.
  if (s->window == nullptr) return;
  gtk_window_deiconify(s->window);
  gtk_widget_show(GTK_WIDGET(s->window));
  gtk_window_present(s->window);
}

void OnActivate(GtkApplication*, gpointer data) {
  const std::shared_ptr<State>& s = *static_cast<std::shared_ptr<State>*>(data);
  if (s->started) {
    // Another launch with our id was handed to us.
    PresentWindow(s.get());
    if (s->opts.SingleInstance.OnSecondInstanceLaunch) s->opts.SingleInstance.OnSecondInstanceLaunch();
    return;
  }
  // Set before building, so an activation that arrives during the build or the startup hook does
  // not build a second window.
  s->started = true;
  BuildWindow(s);
  // Runs on the main thread, so the loop, and with it the page, waits until the hook returns.
  if (s->opts.OnStartup) s->opts.OnStartup(Window(s));
}

// GTK matches filter patterns case by case, so "*.pdf" alone would hide a
// file named "CV.PDF": every ASCII letter of the pattern matches either case.
std::string anyCase(std::string_view pattern) {
  // "*.mp3" becomes "*.[mM][pP]3": each letter turns into a set of its two cases, and everything
  // else is copied as it is.
  std::string out;
  for (char c : pattern) {
    char lower = base::ASCIILower(c);
    if (lower >= 'a' && lower <= 'z') {
      out += '[';
      out += lower;
      out += static_cast<char>(lower - 'a' + 'A');
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

GtkFileChooserNative* NewChooser(State* s, GtkFileChooserAction action, const std::string& title,
                                 const std::string& dir, const std::vector<FileFilter>& filters) {
  // The caller owns the result, and RunChooser gives it up. A null title or button label makes GTK
  // use its own.
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title.empty() ? nullptr : title.c_str(), s->window, action, nullptr, nullptr);
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  if (!dir.empty()) gtk_file_chooser_set_current_folder(fc, dir.c_str());
  for (const FileFilter& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.DisplayName.c_str());
    for (const std::string& p : f.Patterns) gtk_file_filter_add_pattern(filter, anyCase(p).c_str());
    gtk_file_chooser_add_filter(fc, filter);  // takes the floating reference
  }
  return chooser;
}

// Shows the dialog modal to the window and waits for the answer: the chosen
// path, "" when the user closed the dialog, or ErrWindowClosed when the
// window closed meanwhile.
base::Result<std::string> RunChooser(State* s, GtkFileChooserNative* chooser) {
  GtkNativeDialog* dialog = GTK_NATIVE_DIALOG(chooser);
  // EndDialogs reaches only dialogs already in the list, so one opened after it would keep the
  // program running. The chooser is released on this path too.
  if (s->quitting) {
    g_object_unref(chooser);
    return base::Fail(ErrWindowClosed);
  }
  s->dialogs.push_back(dialog);
  // Runs a nested main loop: queued tasks, signals and even the closing of the window happen
  // before it returns, so the state has to be checked again below.
  gint response = gtk_native_dialog_run(dialog);
  // Removes this dialog by value, as others may have been added meanwhile; if EndDialogs has
  // emptied the list, nothing happens.
  std::erase(s->dialogs, dialog);
  std::string chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    // A choice without a local path gives null and is reported as "", like a closed dialog.
    if (name != nullptr) {
      chosen = name;
      g_free(name);
    }
  }
  g_object_unref(chooser);
  // The closed window wins even over a file already chosen.
  if (s->quitting || s->IsClosed()) return base::Fail(ErrWindowClosed);
  return chosen;
}

}  // namespace

void Window::LogError(std::string_view message) const {
  if (state_) state_->log->Error(message);
}

// A Window without a state counts as closed.
bool Window::Closed() const { return !state_ || state_->IsClosed(); }

// Does not report to the caller: after closing the event is dropped, and a payload that is not
// JSON is only logged.
void Window::Emit(std::string_view name, std::string_view payload_json) const {
  if (!state_ || state_->IsClosed()) return;
  // The last argument turns exceptions off; bad input comes back as a discarded value instead.
  Json payload = Json::parse(payload_json, nullptr, false);
  if (payload.is_discarded()) {
    state_->log->Error("emit " + std::string(name) + ": the payload is not JSON");
    return;
  }
  std::string script =
      DispatchScript(name, payload.dump(-1, ' ', true, Json::error_handler_t::replace));
  std::shared_ptr<State> s = state_;
  // Held over both the check and the posting, for the same reason as in CallOnMain: a task is
  // queued before the final flush or not at all.
  std::lock_guard lock(s->mu);
  if (s->closed) return;
  PostToMain(s, [s, script = std::move(script)] {
    if (s->IsClosed() || s->view == nullptr) return;
    webkit_web_view_evaluate_javascript(s->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  });
}

base::Result<std::string> Window::OpenFileDialog(const OpenDialogOptions& opts) const {
  if (!state_) return base::Fail(ErrWindowClosed);
  std::shared_ptr<State> s = state_;
  // There is no time limit here: a calling worker is held for as long as the user leaves the
  // dialog open.
  return CallOnMain<std::string>(s, [s, opts]() -> base::Result<std::string> {
    return RunChooser(s.get(), NewChooser(s.get(),
                                 opts.Directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                : GTK_FILE_CHOOSER_ACTION_OPEN,
                                 opts.Title, opts.DefaultDirectory, opts.Filters));
  });
}

base::Result<std::string> Window::SaveFileDialog(const SaveDialogOptions& opts) const {
  if (!state_) return base::Fail(ErrWindowClosed);
  std::shared_ptr<State> s = state_;
  return CallOnMain<std::string>(s, [s, opts]() -> base::Result<std::string> {
    GtkFileChooserNative* chooser = NewChooser(s.get(), GTK_FILE_CHOOSER_ACTION_SAVE, opts.Title,
                                               opts.DefaultDirectory, opts.Filters);
    // GTK asks before an existing file is chosen, so a returned path may name a file the user
    // agreed to replace.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    if (!opts.DefaultFilename.empty()) {
      gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), opts.DefaultFilename.c_str());
    }
    return RunChooser(s.get(), chooser);
  });
}

void Window::Show() const {
  if (!state_) return;
  std::shared_ptr<State> s = state_;
  (void)CallOnMain<bool>(s, [s]() -> base::Result<bool> {
    PresentWindow(s.get());
    return true;
  });
}

base::Status Window::SetClipboard(std::string_view text) const {
  if (!state_) return base::Fail(ErrWindowClosed);
  std::shared_ptr<State> s = state_;
  std::string copy(text);
  auto done = CallOnMain<bool>(s, [s, copy]() -> base::Result<bool> {
    GtkClipboard* board = gtk_widget_get_clipboard(GTK_WIDGET(s->window), GDK_SELECTION_CLIPBOARD);
    if (board == nullptr) return base::Fail(base::Error::New("shell: no clipboard"));
    // The length is passed along, so the text need not end in a null byte. GTK makes its own copy.
    gtk_clipboard_set_text(board, copy.data(), static_cast<gint>(copy.size()));
    return true;
  });
  if (!done) return base::Fail(done.error());
  return base::Ok();
}

void Window::Quit() const {
  if (!state_) return;
  std::shared_ptr<State> s = state_;
  std::lock_guard lock(s->mu);
  if (s->closed) return;
  PostToMain(s, [s] {
    // The window ignores a close while a modal dialog holds the input, so
    // the dialogs go first.
    EndDialogs(s.get());
    if (s->window != nullptr) gtk_window_close(s->window);
  });
}

int Window::WindowCount() const {
  if (!state_) return 0;
  std::shared_ptr<State> s = state_;
  base::Result<int> n = CallOnMain<int>(s, [s]() -> base::Result<int> {
    return static_cast<int>(g_list_length(gtk_application_get_windows(s->app)));
  });
  // A closed window refuses the call, which is reported as no windows.
  return n ? *n : 0;
}

base::Result<std::string> Window::Evaluate(std::string_view script) const {
  if (!state_) return base::Fail(ErrWindowClosed);
  std::shared_ptr<State> s = state_;
  using Answer = std::promise<base::Result<std::string>>;
  // Shared between the caller and the callback: if the caller gives up waiting, a late answer
  // still finds a live promise.
  auto answer = std::make_shared<Answer>();
  std::future<base::Result<std::string>> done = answer->get_future();
  // Only starts the script. Its answer is delivered by the main loop, so Evaluate must be called
  // from another thread; on the main thread the wait below would hold up that very loop until the
  // limit.
  base::Result<bool> started = CallOnMain<bool>(
      s, [s, answer, text = std::string(script)]() -> base::Result<bool> {
        auto* keep = new std::shared_ptr<Answer>(answer);
        webkit_web_view_evaluate_javascript(
            s->view, text.c_str(), -1, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
              // Takes back the pointer allocated as keep, so it is freed on both ways out.
              std::unique_ptr<std::shared_ptr<Answer>> a(static_cast<std::shared_ptr<Answer>*>(data));
              GError* error = nullptr;
              JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
              if (v == nullptr) {
                (*a)->set_value(base::Fail(base::Error::New(
                    std::string("evaluate: ") + (error != nullptr ? error->message : "failed"))));
                if (error != nullptr) g_error_free(error);
                return;
              }
              char* json = jsc_value_to_json(v, 0);
              (*a)->set_value(std::string(json != nullptr ? json : "null"));
              g_free(json);
              g_object_unref(v);
            },
            keep);
        return true;
      });
  if (!started) return base::Fail(started.error());
  if (done.wait_for(kMainWaitLimit) != std::future_status::ready) {
    return base::Fail(base::Error::New("evaluate: no answer from the page"));
  }
  return done.get();
}

base::Status Window::Snapshot(const std::string& png_path) const {
  if (!state_) return base::Fail(ErrWindowClosed);
  std::shared_ptr<State> s = state_;
  // Shared in the same way as the promise in Evaluate; the path travels along because the file is
  // written in the callback.
  struct Shot {
    std::string path;
    std::promise<base::Status> done;
  };
  auto shot = std::make_shared<Shot>();
  shot->path = png_path;
  std::future<base::Status> done = shot->done.get_future();
  base::Result<bool> started = CallOnMain<bool>(s, [s, shot]() -> base::Result<bool> {
    webkit_web_view_get_snapshot(
        s->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::shared_ptr<Shot>> sh(static_cast<std::shared_ptr<Shot>*>(data));
          GError* error = nullptr;
          cairo_surface_t* surface =
              webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (surface == nullptr) {
            (*sh)->done.set_value(base::Fail(base::Error::New(
                std::string("snapshot: ") + (error != nullptr ? error->message : "failed"))));
            if (error != nullptr) g_error_free(error);
            return;
          }
          // The file is written on the main thread. The status is kept so that the surface can be
          // freed before success and failure part ways.
          cairo_status_t st = cairo_surface_write_to_png(surface, (*sh)->path.c_str());
          cairo_surface_destroy(surface);
          if (st != CAIRO_STATUS_SUCCESS) {
            (*sh)->done.set_value(base::Fail(base::Error::New(
                base::Sprintf("snapshot %s: %s", (*sh)->path, cairo_status_to_string(st)))));
          } else {
            (*sh)->done.set_value(base::Ok());
          }
        },
        new std::shared_ptr<Shot>(shot));
    return true;
  });
  if (!started) return base::Fail(started.error());
  if (done.wait_for(kMainWaitLimit) != std::future_status::ready) {
    return base::Fail(base::Error::New("snapshot: no picture from the web view"));
  }
  return done.get();
}

// Blocks until the window has closed, on the thread that becomes the main thread. The checks come
// before any GTK object exists, so a refusal leaves nothing to clean up.
base::Status Run(Options options) {
  if (options.Assets == nullptr) return base::Fail(base::Error::New("shell: no page files to show"));
  if (!IsAppURI(options.StartURL)) {
    return base::Fail(base::Errorf("shell: start page %q is not on the app's origin", options.StartURL));
  }
  // Copied, because options is moved into the state before the id is used for the application.
  const std::string id = options.SingleInstance.UniqueId;
  if (!id.empty() && !g_application_id_is_valid(id.c_str())) {
    return base::Fail(base::Errorf("shell: invalid application id %q", id));
  }
  // Gives an error to return when there is no display, where plain gtk_init would end the process.
  if (!gtk_init_check(nullptr, nullptr)) {
    return base::Fail(base::Error::New("shell: cannot open the display"));
  }

  auto s = std::make_shared<State>();
  s->opts = std::move(options);
  s->log = s->opts.Log != nullptr ? s->opts.Log : &DefaultLog();
  s->main_context = g_main_context_default();
  // With an id, a second launch activates the running program and its own loop ends without an
  // activation here. Without one, every launch gets its own window.
  s->app = gtk_application_new(id.empty() ? nullptr : id.c_str(),
                               id.empty() ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS);
  Connect(s->app, "activate", OnActivate, s);
  std::vector<guint> stop_watches = WatchStopSignals(s);
  int status = g_application_run(G_APPLICATION(s->app), 0, nullptr);
  // From here a second signal ends the process at once (the default
  // action): the user asked twice while shutdown was still waiting.
  for (guint id : stop_watches) g_source_remove(id);

  {
    // The loop can also end without a window having been destroyed, so closed is set here as well.
    // It must come before the flush; a task posted after the last flush would leave its caller
    // waiting for ever.
    std::lock_guard lock(s->mu);
    s->closed = true;
  }
  // Tasks still queued now find the window closed and refuse, which frees workers waiting in
  // CallOnMain before the pool is stopped.
  FlushMainContext(s->main_context);
  // Skipped when no activation took place, as in a launch that was handed to a running program.
  if (s->started && s->opts.OnShutdown) s->opts.OnShutdown();
  if (s->pool) {
    // Stop hands back the cancel functions of its tasks; calling them on this thread releases
    // their page replies where WebKit objects belong.
    for (auto& cancel : s->pool->Stop()) {
      if (cancel) cancel();
    }
  }
  // Calls that finished while the pool was stopping have posted their replies, and this second
  // pass releases them.
  FlushMainContext(s->main_context);
  // Signal handlers hold the state; disconnecting them releases it.
  g_signal_handlers_disconnect_matched(s->app, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                       reinterpret_cast<gpointer>(OnActivate), nullptr);
  g_object_unref(s->app);
  s->app = nullptr;
  if (status != 0) {
    return base::Fail(base::Errorf("shell: the window loop ended with status %d", status));
  }
  return base::Ok();
}

}  // namespace kestrova::shell
