// The in-app LinkedIn view: the shared LinkedIn host's display, its own
// live-view hub and the state the interface is told.
#include "app/linkedin/linkedin_view.h"

#include "app/applier/handoff.h"
#include "base/format.h"

namespace kestrova::app {
namespace {

// What the host holds as its display: the view holds the host, so the host
// only reaches the view while it lives.
class viewDisplay final : public linkedin::Display, public linkedin::KindSetter {
 public:
  explicit viewDisplay(std::weak_ptr<linkedInLive> v) : v_(std::move(v)) {}
  linkedin::HideFunc Show(const cdp::Page& page, const std::string& kind) override {
    auto v = v_.lock();
    if (!v) return [] {};
    return v->Show(page, kind);
  }
  void SetKind(const std::string& kind) override {
    if (auto v = v_.lock()) v->SetKind(kind);
  }

 private:
  std::weak_ptr<linkedInLive> v_;
};

}  // namespace

std::string linkedInLiveEvent(std::string_view event) {
  std::string out(event);
  if (auto at = out.find("live:"); at != std::string::npos) out.replace(at, 5, "linkedin-live:");
  return out;
}

linkedInLive::linkedInLive(Hooks hooks) : hooks_(std::move(hooks)) {}

std::shared_ptr<linkedInLive> linkedInLive::make(Hooks hooks, const std::string& profileDir,
                                                 linkedin::Timers* timers) {
  std::shared_ptr<linkedInLive> v(new linkedInLive(std::move(hooks)));
  std::weak_ptr<linkedInLive> weak = v;
  livebrowser::Options o;
  // The LinkedIn view never sends applications: no send gate, no intent.
  o.Emit = [weak](std::string_view event, const std::string& payload) {
    if (auto self = weak.lock()) self->emitEvent(linkedInLiveEvent(event), payload);
  };
  o.Logf = [weak](std::string_view line) {
    if (auto self = weak.lock()) self->logLine("linkedin " + std::string(line));
  };
  v->mgr_ = std::make_unique<livebrowser::Manager>(std::move(o));
  v->host_ = linkedin::NewHost(profileDir, std::make_shared<viewDisplay>(weak), timers);
  return v;
}

linkedInLive::~linkedInLive() = default;

void linkedInLive::logLine(std::string_view line) const {
  if (hooks_.log) hooks_.log(line);
}

void linkedInLive::emitEvent(std::string_view event, std::string_view payload) const {
  if (hooks_.emit) hooks_.emit(event, payload);
}

void linkedInLive::start() { linkedin::RegisterHost(host_); }

void linkedInLive::stop() {
  host_->Close();
  (void)mgr_->End("closed");  // never fails
}

linkedin::HideFunc linkedInLive::Show(const cdp::Page& page, const std::string& kind) {
  const std::string tab(kLinkedInTab);
  if (auto s = mgr_->Connect(kLinkedInWidth, kLinkedInHeight, kLinkedInScale); !s) {
    logLine("show LinkedIn: " + s.error().Message());
    return [] {};
  }
  // A tab left from an earlier show is reused and takes the details again.
  (void)mgr_->AddTab(tab, livebrowser::TabMeta{.Title = "LinkedIn", .Company = "", .Board = "linkedin"});
  if (auto s = mgr_->AttachTab(tab, page); !s) {
    logLine("show LinkedIn: " + s.error().Message());
    return [] {};
  }
  (void)mgr_->Activate(tab);  // the tab was just added: it exists
  mgr_->SetPhase(tab, "ready", "", "");
  set([&](LinkedInLive& st) {
    st.Open = true;
    st.Kind = kind;
  });
  std::weak_ptr<linkedInLive> weak = weak_from_this();
  return [weak, tab] {
    auto self = weak.lock();
    if (!self) return;
    self->mgr_->DetachTab(tab);
    self->set([](LinkedInLive& st) {
      st.Open = false;
      st.Kind.clear();
    });
  };
}

void linkedInLive::SetKind(const std::string& kind) {
  set([&](LinkedInLive& st) {
    if (st.Open) st.Kind = kind;
  });
}

void linkedInLive::set(const std::function<void(LinkedInLive&)>& change) {
  LinkedInLive copy;
  {
    std::lock_guard g(mu_);
    change(state_);
    copy = state_;
  }
  base::Result<std::string> text = base::json::Marshal(copy);
  if (text) emitEvent("linkedin:live", *text);
}

LinkedInLive linkedInLive::state() const {
  std::lock_guard g(mu_);
  return state_;
}

base::Result<livebrowser::Session> linkedInLive::connect(int64_t width, int64_t height, double scale) {
  auto s = mgr_->Connect(width, height, scale);
  if (!s) return base::Fail(errNoLinkedInView());
  return s;
}

base::Status linkedInLive::resize(int64_t width, int64_t height, double scale) {
  if (auto s = mgr_->Resize(width, height, scale); !s) return base::Fail(errNoLinkedInView());
  return base::Ok();
}

base::Status linkedInLive::close() {
  if (hooks_.releaseWindow) return hooks_.releaseWindow();
  return base::Ok();
}

base::Status linkedInLive::useWindow() {
  TRY(close());
  // Every shown page is hidden (so the view reads closed), the browser
  // stops, and LinkedIn work opens its own window from now on.
  host_->Disable();
  set([](LinkedInLive& st) {
    st.Open = false;
    st.Kind.clear();
    st.Window = true;
  });
  return base::Ok();
}

}  // namespace kestrova::app
