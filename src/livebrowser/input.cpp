// Input forwarding: the interface's pointer, wheel, keys and text carried
// into the tab's surface page, the intercepted select menus and file
// choosers, and the per-tab answer marks.
//
// Until forwarding is built here, every message is dropped: no input
// reaches a page.
#include "livebrowser/hub.h"

namespace kestrova::livebrowser {

void hub::forward(const input&) {}

void view::forward(const input&) {}

void view::queueWheel(const input&) {}

void view::remember(const std::string& ref, bool on) {
  std::lock_guard<std::mutex> g(mu);
  if (ref.empty() || h->closed) return;
  if (on) {
    if (forget) forget->erase(ref);
    return;
  }
  if (!forget) forget.emplace();
  forget->insert(ref);
}

void view::fileChooser(const cdp::Page&, int64_t) {}

void Manager::Remember(const std::string& job_id, const std::string& ref, bool on) {
  auto h = current();
  if (!h) return;
  if (auto t = h->tab(job_id)) t->remember(ref, on);
}

bool Manager::Remembered(const std::string& job_id, const std::string& ref) const {
  auto h = current();
  if (!h) return false;
  auto t = h->tab(job_id);
  if (!t) return false;
  std::lock_guard<std::mutex> g(t->mu);
  return !t->forget || !t->forget->contains(ref);
}

std::pair<bool, base::Status> Manager::AttachChosenFile(const std::string& job_id,
                                                        const std::string&, const std::string&) {
  auto h = current();
  if (!h || !h->tab(job_id)) return {false, base::Fail(ErrNoSession)};
  return {false, base::Ok()};
}

}  // namespace kestrova::livebrowser
