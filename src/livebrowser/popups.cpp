// Popup windows a tab's page opens: adopted (up to three), shown in the
// tab's place and closed on request.
//
// Until adoption is built here, no window is adopted: the tab's own page
// stays its surface.
#include "livebrowser/hub.h"

namespace kestrova::livebrowser {

void view::watchPopups(const base::Context&, const cdp::Page&) {}

void view::dropPopupsLocked() {
  for (auto& p : popups) {
    if (p->cancel) p->cancel();
  }
  popups.clear();
  top.store(nullptr);
  popupUp.store(false);
}

void view::closePopup() {}

void view::emitPopup() {}

void Manager::CloseWindow(const std::string& job_id) {
  auto h = current();
  if (!h) return;
  if (auto t = h->tab(job_id)) t->closePopup();
}

bool Manager::HasWindow(const std::string& job_id) const {
  auto h = current();
  if (!h) return false;
  auto t = h->tab(job_id);
  return t && t->popupUp.load();
}

}  // namespace kestrova::livebrowser
