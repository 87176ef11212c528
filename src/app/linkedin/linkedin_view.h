#pragma once
// The in-app LinkedIn view: the page the shared LinkedIn host wants the user
// to see, shown inside the app's window as a live picture with the user's
// input carried back, through a live-view hub of its own (one tab,
// "linkedin"), apart from the hub of application tabs.
//
// The view is the host's display: the host calls Show with the one page to
// display (while it holds its own lock), SetKind when that page's kind
// changes, and the hide function Show gave when it takes the page away. The
// view keeps what the interface is told ("linkedin:live") and renames its
// hub's events "live:..." to "linkedin-live:...".
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/json.h"
#include "linkedin/host.h"
#include "livebrowser/livebrowser.h"
#include "platform/cdp/page.h"

namespace kestrova::app {

// Payload of "linkedin:live" and the answer of GetLinkedInLive.
struct LinkedInLive {
  bool Open = false;   // a LinkedIn page is on the view
  std::string Kind;    // "sign_in", "read", "view", "assist"; "" when nothing is shown
  bool Window = false;  // LinkedIn work runs in its own browser window instead
  friend bool operator==(const LinkedInLive&, const LinkedInLive&) = default;
};
KESTROVA_JSON(LinkedInLive, M("open", &Self::Open), M("kind", &Self::Kind), M("window", &Self::Window))

// The view's one live tab and the surface a show connects first.
inline constexpr std::string_view kLinkedInTab = "linkedin";
inline constexpr int64_t kLinkedInWidth = 1100;
inline constexpr int64_t kLinkedInHeight = 690;
inline constexpr double kLinkedInScale = 2;

// "linkedin-live:" plus what follows the first "live:" of a hub event.
std::string linkedInLiveEvent(std::string_view event);

class linkedInLive : public std::enable_shared_from_this<linkedInLive> {
 public:
  struct Hooks {
    // An interface event (name, JSON payload); may be empty.
    std::function<void(std::string_view, std::string_view)> emit;
    // One log line; may be empty.
    std::function<void(std::string_view)> log;
    // Gives the assistant's LinkedIn window back before the view closes or
    // LinkedIn moves to its own window; its refusal stops either. Empty:
    // there is no assistant window to give back.
    std::function<base::Status()> releaseWindow;
  };

  // The view, its hub and the host of the profile folder, with the view as
  // the host's display. The host is not registered yet (start does that).
  static std::shared_ptr<linkedInLive> make(Hooks hooks, const std::string& profileDir,
                                            linkedin::Timers* timers = nullptr);
  ~linkedInLive();
  linkedInLive(const linkedInLive&) = delete;
  linkedInLive& operator=(const linkedInLive&) = delete;

  // Registers the host, so that LinkedIn work on the folder uses it.
  void start();
  // Closes the host (unregistered, off, pages hidden, browser stopped),
  // then ends the hub with the phase "closed".
  void stop();

  // The display side, called by the host.
  linkedin::HideFunc Show(const cdp::Page& page, const std::string& kind);
  void SetKind(const std::string& kind);

  // Applies a change to the state under the view's lock, then emits the
  // state outside it.
  void set(const std::function<void(LinkedInLive&)>& change);
  LinkedInLive state() const;

  // The bindings' bodies.
  base::Result<livebrowser::Session> connect(int64_t width, int64_t height, double scale);
  base::Status resize(int64_t width, int64_t height, double scale);
  base::Status close();
  base::Status useWindow();

  livebrowser::Manager& mgr() { return *mgr_; }
  const std::shared_ptr<linkedin::Host>& host() const { return host_; }

 private:
  explicit linkedInLive(Hooks hooks);
  void logLine(std::string_view line) const;
  void emitEvent(std::string_view event, std::string_view payload) const;

  const Hooks hooks_;
  std::unique_ptr<livebrowser::Manager> mgr_;
  std::shared_ptr<linkedin::Host> host_;
  mutable std::mutex mu_;
  LinkedInLive state_;
};

}  // namespace kestrova::app
