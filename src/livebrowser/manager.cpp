// The Manager: the one object the rest of the program talks to, holding
// at most one open live view.
#include <algorithm>

#include "base/hash.h"
#include "base/text.h"
#include "livebrowser/hub.h"

namespace kestrova::livebrowser {

Manager::Manager(Options opts) : opts_(std::move(opts)) {
  if (opts_.Origins.empty()) opts_.Origins = defaultOrigins(opts_.DevServer);
}

Manager::~Manager() { (void)Close(); }  // End never fails

std::shared_ptr<hub> Manager::current() const {
  std::lock_guard<std::mutex> g(mu_);
  return h_;
}

base::Result<std::shared_ptr<hub>> Manager::newHub(int64_t width, int64_t height, double ratio) {
  std::string raw = base::RandomBytes(16);
  if (raw.size() != 16) return base::Fail(base::Error::New("live browser: no random bytes"));
  Surface s = SurfaceSize(width, height, ratio);
  auto h = std::make_shared<hub>(opts_, base::HexEncode(raw), s);
  TRY(h->listen());
  return h;
}

base::Result<Session> Manager::Connect(int64_t width, int64_t height, double ratio) {
  std::lock_guard<std::mutex> g(mu_);
  if (h_) return h_->session;
  TRY_ASSIGN(auto h, newHub(width, height, ratio));
  h_ = h;
  return h->session;
}

base::Result<Session> Manager::Arm(const std::string& job_id, int64_t width, int64_t height,
                                   double ratio, const TabMeta& meta) {
  if (job_id.empty()) return base::Fail(ErrNoSession);
  TRY_ASSIGN(auto h, newHub(width, height, ratio));
  std::shared_ptr<hub> old;
  {
    std::lock_guard<std::mutex> g(mu_);
    old = std::exchange(h_, h);
  }
  if (old) old->close();
  h->addTab(job_id, meta);
  return h->session;
}

bool Manager::Armed(const std::string& job_id) const {
  auto h = current();
  if (!h) return false;
  if (job_id.empty()) return true;
  std::lock_guard<std::mutex> g(h->mu);
  return h->tabs.contains(job_id);
}

std::string Manager::Token() const {
  auto h = current();
  return h ? h->token : std::string();
}

base::Status Manager::AddTab(const std::string& job_id, const TabMeta& meta) {
  auto h = current();
  if (!h || job_id.empty()) return base::Fail(ErrNoSession);
  h->addTab(job_id, meta);
  return base::Ok();
}

void Manager::RemoveTab(const std::string& job_id) {
  if (auto h = current()) h->removeTab(job_id);
}

base::Status Manager::Activate(const std::string& job_id) {
  auto h = current();
  if (!h) return base::Fail(ErrNoSession);
  return h->activate(job_id);
}

std::string Manager::Active() const {
  auto h = current();
  if (!h) return {};
  std::lock_guard<std::mutex> g(h->mu);
  return h->active;
}

std::vector<std::string> Manager::TabIDs() const {
  auto h = current();
  if (!h) return {};
  std::lock_guard<std::mutex> g(h->mu);
  return h->order;
}

Standing Manager::Standing() const {
  livebrowser::Standing out;
  auto h = current();
  if (!h) return out;
  std::lock_guard<std::mutex> g(h->mu);
  if (h->closed) return out;
  out.Tabs = h->tabsLocked();
  for (const std::string& id : h->order) {
    auto t = h->tabLocked(id);
    if (!t) continue;
    out.States.push_back(TabState{t->state});
    out.Fields.push_back(fieldsEvent{t->jobID, t->overlayLocked()});
  }
  return out;
}

void Manager::Publish(std::string_view event, const std::string& payload_json) const {
  if (opts_.Emit) opts_.Emit(event, payload_json);
}

void Manager::SetQueue(std::vector<Queued> queue, Limits limits) {
  auto h = current();
  if (!h) return;
  std::lock_guard<std::mutex> g(h->mu);
  if (h->closed) return;
  h->queue = std::move(queue);
  h->limits = limits;
  h->emitTabsLocked();
}

std::string Manager::Phase(const std::string& job_id) const {
  auto h = current();
  if (!h) return {};
  std::lock_guard<std::mutex> g(h->mu);
  auto t = h->tabLocked(job_id);
  return t ? t->state.Phase : std::string();
}

void Manager::SetPhase(const std::string& job_id, const std::string& phase, const std::string& wall,
                       const std::string& message) {
  auto h = current();
  if (!h) return;
  std::lock_guard<std::mutex> g(h->mu);
  if (auto t = h->tabLocked(job_id)) t->setPhaseLocked(phase, wall, message);
}

std::pair<std::string, bool> Manager::BeginPhase(const std::string& job_id,
                                                 const std::vector<std::string>& from,
                                                 const std::string& phase) {
  auto h = current();
  if (!h) return {"", false};
  std::lock_guard<std::mutex> g(h->mu);
  auto t = h->tabLocked(job_id);
  if (!t || h->closed) return {"", false};
  std::string prev = t->state.Phase;
  if (std::find(from.begin(), from.end(), prev) == from.end()) return {"", false};
  t->setPhaseLocked(phase, "", "");
  return {prev, true};
}

void Manager::SetStep(const std::string& job_id, int64_t step) {
  auto h = current();
  if (!h) return;
  std::lock_guard<std::mutex> g(h->mu);
  auto t = h->tabLocked(job_id);
  if (!t || h->closed || t->state.Step == step) return;
  t->state.Step = step;
  t->emitStateLocked();
}

namespace {
struct progressMsg {
  std::string T = "progress";
  int64_t Step = 0, Done = 0, Total = 0;
};
KESTROVA_JSON(progressMsg, M("t", &Self::T), M("step", &Self::Step), M("done", &Self::Done),
              M("total", &Self::Total))

struct cursorMsg {
  std::string T = "cursor";
  double X = 0, Y = 0;
  std::string Kind, Label;
};
KESTROVA_JSON(cursorMsg, M("t", &Self::T), M("x", &Self::X), M("y", &Self::Y),
              M("kind", &Self::Kind), M("label", &Self::Label))
}  // namespace

void Manager::SetProgress(const std::string& job_id, int64_t step, int64_t done, int64_t total) {
  auto h = current();
  if (!h) return;
  std::lock_guard<std::mutex> g(h->mu);
  auto t = h->tabLocked(job_id);
  if (!t || h->closed) return;
  std::array<int64_t, 3> triple{step, done, total};
  if (t->progressLast == triple) return;
  base::Time now = h->now();
  bool edge = done == 0 || done >= total;
  if (!edge && !t->progressAt.IsZero() && now.Sub(t->progressAt) < 250 * base::Millisecond) return;
  t->progressAt = now;
  t->progressLast = triple;
  t->sendAnyLocked(progressMsg{.Step = step, .Done = done, .Total = total});
}

bool Manager::Takeover(const std::string& job_id, bool on) {
  auto h = current();
  if (!h) return false;
  auto t = h->tab(job_id);
  if (!t) return false;
  std::lock_guard<std::mutex> in(t->inputMu);
  std::lock_guard<std::mutex> g(h->mu);
  if (h->closed) return false;
  t->takeover = on;
  if (!on || !t->running) t->setPausedLocked(on);
  return on;
}

bool Manager::Paused(const std::string& job_id) {
  auto h = current();
  if (!h) return false;
  std::lock_guard<std::mutex> g(h->mu);
  auto t = h->tabLocked(job_id);
  if (!t || h->closed) return false;
  t->setPausedLocked(t->takeover);
  return t->paused;
}

void Manager::SetFields(const std::string& job_id, std::vector<Field> fields) {
  auto h = current();
  if (!h) return;
  std::lock_guard<std::mutex> g(h->mu);
  auto t = h->tabLocked(job_id);
  if (!t || h->closed) return;
  t->fields = std::move(fields);
  ++t->fieldVersion;
  t->values.clear();
  t->forget.reset();
  t->emitFieldsLocked();
}

void Manager::UpdateFields(const std::string& job_id,
                           const std::function<bool(std::vector<Field>&)>& edit) {
  auto h = current();
  if (!h || !edit) return;
  std::lock_guard<std::mutex> g(h->mu);
  auto t = h->tabLocked(job_id);
  if (!t || h->closed) return;
  if (!edit(t->fields)) return;
  ++t->fieldVersion;
  t->thumbDirty = h->now();
  t->emitFieldsLocked();
}

void Manager::ResolveField(const std::string& job_id, const std::string& ref, const std::string& value) {
  auto h = current();
  if (!h) return;
  std::lock_guard<std::mutex> g(h->mu);
  auto t = h->tabLocked(job_id);
  if (!t || h->closed) return;
  for (Field& f : t->fields) {
    if (f.Ref != ref || !f.OnPage) continue;
    f.NeedsReview = false;
    f.Value = value;
    f.State = base::TrimSpace(value).empty() ? "unfilled" : "filled";
    f.Origin.reset();
    f.DraftFailed = false;
    ++t->fieldVersion;
    t->thumbDirty = h->now();
    t->emitFieldsLocked();
    return;
  }
}

std::vector<Field> Manager::Fields(const std::string& job_id) const {
  auto h = current();
  if (!h) return {};
  std::lock_guard<std::mutex> g(h->mu);
  auto t = h->tabLocked(job_id);
  return t ? t->overlayLocked() : std::vector<Field>{};
}

void Manager::SetUnseen(const std::string& job_id, int64_t count) {
  auto h = current();
  if (!h) return;
  std::lock_guard<std::mutex> g(h->mu);
  auto t = h->tabLocked(job_id);
  if (!t || h->closed || t->unseen == count) return;
  t->unseen = count;
  h->emitTabsLocked();
}

void Manager::AddUnseen(const std::string& job_id, int64_t count) {
  auto h = current();
  if (!h) return;
  std::lock_guard<std::mutex> g(h->mu);
  auto t = h->tabLocked(job_id);
  if (!t || h->closed || count == 0 || t->activeLocked()) return;
  t->unseen += count;
  h->emitTabsLocked();
}

void Manager::Pointer(const apply::PointerEvent& p) { PointerFor("", p); }

void Manager::PointerFor(const std::string& job_id, const apply::PointerEvent& p) {
  auto h = current();
  if (!h) return;
  std::lock_guard<std::mutex> g(h->mu);
  auto t = h->tabLocked(job_id);
  if (!t || h->closed || !t->activeLocked()) return;
  t->sendAnyLocked(cursorMsg{.X = p.X, .Y = p.Y, .Kind = p.Kind, .Label = p.Label});
}

bool Manager::Watched(const std::string& job_id) const {
  auto h = current();
  if (!h) return false;
  std::lock_guard<std::mutex> g(h->mu);
  auto t = h->tabLocked(job_id);
  return t && !h->closed && h->connectedLocked() && t->activeLocked();
}

base::Status Manager::AttachTab(const std::string& job_id, const cdp::Page& page) {
  auto h = current();
  if (!h) return base::Fail(ErrNoSession);
  auto t = h->tab(job_id);
  if (!t) return base::Fail(ErrNoSession);
  return t->attach(page);
}

void Manager::DetachTab(const std::string& job_id) {
  auto h = current();
  if (!h) return;
  auto t = h->tab(job_id);
  if (!t) return;
  std::lock_guard<std::mutex> tg(t->tabMu);
  t->detach();
}

base::Status Manager::Resize(int64_t width, int64_t height, double ratio) {
  auto h = current();
  if (!h) return base::Fail(ErrNoSession);
  Surface s = SurfaceSize(width, height, ratio);
  std::shared_ptr<view> act;
  bool changed = false;
  {
    std::lock_guard<std::mutex> g(h->mu);
    changed = s.Width != h->width || s.Height != h->height || s.DPR != h->dpr;
    h->width = s.Width;
    h->height = s.Height;
    h->dpr = s.DPR;
    if (!h->closed) act = h->tabLocked("");
  }
  if (!changed || !act) return base::Ok();
  std::lock_guard<std::mutex> tg(act->tabMu);
  auto top = act->topPageLocked();
  if (!top) return base::Ok();
  return act->cast(*top);
}

std::string Manager::PageURL(const std::string& job_id) const {
  auto h = current();
  if (!h) return {};
  auto t = h->tab(job_id);
  if (!t) return {};
  std::optional<cdp::Page> page;
  {
    std::lock_guard<std::mutex> tg(t->tabMu);
    page = t->page;
  }
  if (!page) return {};
  auto [ctx, cancel] = base::WithTimeout(opts_.Ctx, 2 * base::Second);
  auto info = cdp::Browser(page->conn()).GetTargetInfo(ctx, page->TargetID());
  cancel();
  return info ? info->URL : std::string();
}

base::Status Manager::End(const std::string& phase) {
  std::shared_ptr<hub> h;
  {
    std::lock_guard<std::mutex> g(mu_);
    h = std::exchange(h_, nullptr);
  }
  if (!h) return base::Ok();
  std::vector<std::string> ids;
  {
    std::lock_guard<std::mutex> g(h->mu);
    ids = h->order;
  }
  for (const std::string& id : ids) {
    std::lock_guard<std::mutex> g(h->mu);
    if (auto t = h->tabLocked(id)) t->setPhaseLocked(phase, "", "");
  }
  h->close();
  return base::Ok();
}

base::Status Manager::Close() { return End("closed"); }

}  // namespace kestrova::livebrowser
