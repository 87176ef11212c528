#pragma once
// The threads a send guard, or the registry of guards, starts and joins.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrova::apply {

// Threads that a guard (or the registry) starts and joins. Spawn refuses
// once closed; Close joins every thread but the calling one.
class threadSet {
 public:
  ~threadSet();
  bool Spawn(std::function<void()> fn);
  void Close();
  // At process exit: joins the threads that have finished and lets the
  // others (bound to browser connections still open) end with the process.
  void Release();

 private:
  void Prune();
  std::mutex mu_;
  bool closed_ = false;
  struct entry {
    std::thread t;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<entry> threads_;
};

}  // namespace kestrova::apply
