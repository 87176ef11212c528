/*
 * Shows a watcher where the engine is about to act and carries a run's optional hooks in its
 * context. The With functions store a hook under its key, and the operations look it up at the
 * moment of use, so a run without hooks goes through the same calls. point asks the page for a box
 * centre and hands it to pointAt, which emits the event with the current label and may then pause.
 * The label must therefore be set before pointing.
 */
#include "apply/page/pointer.h"

#include "apply/page/preamble.h"

namespace kestrova::apply {

namespace {

constexpr base::Duration kPointerPause = 450 * base::Millisecond;
constexpr base::Duration kPausePoll = 150 * base::Millisecond;

// Gives {x, y} of the chosen box's centre, or null.
const std::string& boxScript() {
  // Runs with the element as "this". Sizes must exceed 2 pixels both ways, so a hidden 1 by 1
  // input falls through to its label and then to its ancestors. The rectangle is read again after
  // scrolling because the old one no longer holds. A box at left 10, top 20, sized 100 by 40,
  // gives {60, 40}.
  static const std::string s = pageFunction("", R"JS(
  function usable(e) {
    if (!e || typeof e.getBoundingClientRect !== "function") return null;
    var r = e.getBoundingClientRect();
    return (r.width > 2 && r.height > 2) ? e : null;
  }
  var target = usable(this);
  if (!target && this.labels && this.labels.length) target = usable(this.labels[0]);
  var up = this;
  for (var i = 0; !target && i < 4; i++) {
    up = up && parentOrHost(up);
    if (!up || up.nodeType !== 1) break;
    target = usable(up);
  }
  if (!target) return null;
  var r = target.getBoundingClientRect();
  var vw = window.innerWidth || document.documentElement.clientWidth;
  var vh = window.innerHeight || document.documentElement.clientHeight;
  if (r.left < 0 || r.top < 0 || r.right > vw || r.bottom > vh) {
    target.scrollIntoView({block: "nearest", inline: "nearest"});
    r = target.getBoundingClientRect();
  }
  return {x: r.left + r.width / 2, y: r.top + r.height / 2};)JS");
  return s;
}

}  // namespace

void pointer::setLabel(std::string label) {
  std::lock_guard<std::mutex> g(mu_);
  label_ = std::move(label);
}

std::string pointer::label() const {
  std::lock_guard<std::mutex> g(mu_);
  return label_;
}

void pointer::emit(double x, double y, std::string_view kind) const {
  // label() takes the lock and releases it before the callback runs, so a callback may read or set
  // the label without deadlocking.
  PointerEvent e{x, y, std::string(kind), label()};
  if (f_) f_(e);
}

base::Context WithPointer(const base::Context& ctx, std::shared_ptr<pointer> p) {
  return base::WithValue(ctx, pointerKey, std::move(p));
}
base::Context WithWatched(const base::Context& ctx, std::function<bool()> watched) {
  return base::WithValue(ctx, watchedKey, std::move(watched));
}
base::Context WithPause(const base::Context& ctx, std::function<bool()> paused) {
  return base::WithValue(ctx, pauseKey, std::move(paused));
}
base::Context WithFieldProgress(const base::Context& ctx, fieldProgressFunc progress) {
  return base::WithValue(ctx, fieldProgressKey, std::move(progress));
}
base::Context WithSecrets(const base::Context& ctx, std::shared_ptr<Secrets> secrets) {
  return base::WithValue(ctx, secretsKey, std::move(secrets));
}

pointer* pointerOf(const base::Context& ctx) {
  // Null covers both a missing hook and a stored empty pointer. The result is borrowed: the shared
  // pointer in the context keeps the object alive.
  const std::shared_ptr<pointer>* p = ctx.Value(pointerKey);
  return p == nullptr ? nullptr : p->get();
}

Secrets* secretsOf(const base::Context& ctx) {
  const std::shared_ptr<Secrets>* s = ctx.Value(secretsKey);
  return s == nullptr ? nullptr : s->get();
}

void labelPointer(const base::Context& ctx, std::string label) {
  if (pointer* p = pointerOf(ctx)) p->setLabel(std::move(label));
}

void point(const base::Context& ctx, const cdp::Page& page, const std::string& object_id, std::string_view kind) {
  // Checked first so that an unwatched run pays for no call into the page.
  if (pointerOf(ctx) == nullptr) return;
  base::Result<cdp::RemoteObject> got = page.CallFunctionOn(ctx, object_id, boxScript());
  if (!got || !got->Value.is_object()) return;
  const base::json::Value& v = got->Value;
  if (!v.contains("x") || !v.contains("y") || !v["x"].is_number() || !v["y"].is_number()) return;
  pointAt(ctx, v["x"].get<double>(), v["y"].get<double>(), kind);
}

void pointAt(const base::Context& ctx, double x, double y, std::string_view kind) {
  pointer* p = pointerOf(ctx);
  if (p == nullptr) return;
  p->emit(x, y, kind);
  const std::function<bool()>* watched = ctx.Value(watchedKey);
  // The event has already gone out here; the hook decides only about the pause. A missing or empty
  // hook counts as watched.
  if (watched != nullptr && *watched && !(*watched)()) return;
  // The pause only lets a watcher follow the pointer; a run that ends
  // meanwhile stops waiting and finds its own context done next.
  (void)base::SleepFor(ctx, kPointerPause);
}

void fieldProgress(const base::Context& ctx, int64_t page, int64_t done, int64_t total) {
  const fieldProgressFunc* f = ctx.Value(fieldProgressKey);
  if (f != nullptr && *f) (*f)(page, done, total);
}

bool waitWhilePaused(const base::Context& ctx) {
  const std::function<bool()>* paused = ctx.Value(pauseKey);
  if (paused == nullptr || !*paused) return false;
  bool waited = false;
  while ((*paused)()) {
    // Set before the sleep, so a context that has already ended still reports a wait. With a hook
    // that says paused three times and then not, it is asked four times and the wait is about 450
    // ms.
    waited = true;
    if (!base::SleepFor(ctx, kPausePoll)) break;
  }
  return waited;
}

}  // namespace kestrova::apply
