#pragma once
// Hooks that the shell and the live view put into a run's context: the
// visible pointer of a watched run, whether anyone watches, the user's
// pause, per-field progress and the site secrets. Each is optional, and
// each operation here does nothing when its hook is absent.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "platform/cdp/page.h"

namespace kestrova::apply {

// Where the engine is about to act, in the viewport's CSS pixels.
struct PointerEvent {
  double X = 0;
  double Y = 0;
  std::string Kind;   // "click" or "type"
  std::string Label;  // the label of the field being worked on
};
KESTROVA_JSON(PointerEvent, M("x", &Self::X), M("y", &Self::Y), M("kind", &Self::Kind), M("label", &Self::Label))

// The visible pointer of a watched run, made by the live view. The run's
// thread sets the label and emits events; the label is read and written
// only under the lock, and the callback is called outside it.
class pointer {
 public:
  explicit pointer(std::function<void(const PointerEvent&)> f) : f_(std::move(f)) {}

  void setLabel(std::string label);
  std::string label() const;
  // Calls the callback with the current label.
  void emit(double x, double y, std::string_view kind) const;

 private:
  std::function<void(const PointerEvent&)> f_;
  mutable std::mutex mu_;
  std::string label_;
};

// The site-secret store of job-site account passwords. Values are never
// logged or shown; implementations guard themselves.
class Secrets {
 public:
  virtual ~Secrets() = default;
  // nullopt when there is no (or an empty) value under the key.
  virtual base::Result<std::optional<std::string>> Get(std::string_view key) = 0;
  virtual base::Status Set(std::string_view key, std::string_view value) = 0;
  // A missing entry is no error.
  virtual base::Status Delete(std::string_view key) = 0;
};

using fieldProgressFunc = std::function<void(int64_t page, int64_t done, int64_t total)>;

inline constexpr base::ContextKey<std::shared_ptr<pointer>> pointerKey{"apply.pointer"};
inline constexpr base::ContextKey<std::function<bool()>> watchedKey{"apply.watched"};
inline constexpr base::ContextKey<std::function<bool()>> pauseKey{"apply.pause"};
inline constexpr base::ContextKey<fieldProgressFunc> fieldProgressKey{"apply.fieldProgress"};
inline constexpr base::ContextKey<std::shared_ptr<Secrets>> secretsKey{"apply.secrets"};

base::Context WithPointer(const base::Context& ctx, std::shared_ptr<pointer> p);
// `watched` says whether a user is watching the tab.
base::Context WithWatched(const base::Context& ctx, std::function<bool()> watched);
// `paused` says whether the user paused the run.
base::Context WithPause(const base::Context& ctx, std::function<bool()> paused);
base::Context WithFieldProgress(const base::Context& ctx, fieldProgressFunc progress);
base::Context WithSecrets(const base::Context& ctx, std::shared_ptr<Secrets> secrets);

// The context's pointer; nullptr when the run is not shown.
pointer* pointerOf(const base::Context& ctx);
// The context's secrets; nullptr when there are none.
Secrets* secretsOf(const base::Context& ctx);

// Sets the pointer's label (empty clears it).
void labelPointer(const base::Context& ctx, std::string label);

// Tells the pointer the engine is about to act on the element `object_id`
// of `page`: at the centre of the first box larger than 2 by 2 pixels among
// the element's own, its first label's and those of its four nearest
// ancestors (scrolled into view when it is not wholly shown), then pauses
// 450 ms so that a watcher can follow, unless the watched hook says nobody
// watches. Any failure shows nothing.
void point(const base::Context& ctx, const cdp::Page& page, const std::string& object_id, std::string_view kind);
// The part of `point` after the box is known.
void pointAt(const base::Context& ctx, double x, double y, std::string_view kind);

// Reports the fields done on a form page (from 0) out of those it will fill.
void fieldProgress(const base::Context& ctx, int64_t page, int64_t done, int64_t total);

// While the user has the run paused, waits 150 ms at a time. True when it
// waited at least once (also when the context ended meanwhile).
bool waitWhilePaused(const base::Context& ctx);

}  // namespace kestrova::apply
