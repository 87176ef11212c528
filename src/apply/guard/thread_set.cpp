#include "apply/guard/thread_set.h"

#include <algorithm>

namespace kestrova::apply {

threadSet::~threadSet() { Close(); }

bool threadSet::Spawn(std::function<void()> fn) {
  std::lock_guard<std::mutex> g(mu_);
  if (closed_) return false;
  Prune();
  auto done = std::make_shared<std::atomic<bool>>(false);
  threads_.push_back({std::thread([fn = std::move(fn), done] {
                        fn();
                        done->store(true);
                      }),
                      done});
  return true;
}

void threadSet::Prune() {
  auto it = std::remove_if(threads_.begin(), threads_.end(), [](entry& e) {
    if (!e.done->load()) return false;
    e.t.join();
    return true;
  });
  threads_.erase(it, threads_.end());
}

void threadSet::Close() {
  std::vector<entry> all;
  {
    std::lock_guard<std::mutex> g(mu_);
    closed_ = true;
    all.swap(threads_);
  }
  for (entry& e : all) {
    if (e.t.get_id() == std::this_thread::get_id()) {
      // The last owner let go on one of the guard's own threads: that thread
      // is on its way out and holds nothing of the guard after this.
      e.t.detach();
    } else if (e.t.joinable()) {
      e.t.join();
    }
  }
}

void threadSet::Release() {
  std::vector<entry> all;
  {
    std::lock_guard<std::mutex> g(mu_);
    closed_ = true;
    all.swap(threads_);
  }
  for (entry& e : all) {
    if (e.done->load()) e.t.join();
    else e.t.detach();
  }
}

}  // namespace kestrova::apply
