// Thumbnails of the tabs that are not streamed, and each tab's site icon.
//
// Until the loop is built here, no thumbnail is taken and no icon read.
#include "livebrowser/hub.h"

namespace kestrova::livebrowser {

void hub::thumbLoop() {}

void hub::tickThumbs(base::Time) {}

void hub::setPeek(const std::string& job_id) {
  std::lock_guard<std::mutex> g(mu);
  peek = job_id;
  peekAt = now();
}

base::Result<Thumb> view::captureThumb() { return base::Fail(ErrNoSession); }

void view::readFavicon(const cdp::Page&) {}

}  // namespace kestrova::livebrowser
