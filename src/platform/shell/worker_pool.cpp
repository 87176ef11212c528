/*
 * Workers take tasks from the front of one locked queue and run them with the lock released, so a
 * slow task holds up neither Submit nor the other workers.
 */
#include "platform/shell/worker_pool.h"

#include <algorithm>

namespace kestrova::shell {

WorkerPool::WorkerPool(int threads) {
  int n = std::max(1, threads);
  threads_.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) threads_.emplace_back([this] { Loop(); });
}

WorkerPool::~WorkerPool() {
  // After an earlier Stop(), this call finds an empty queue and joined threads and returns
  // nothing, so the cancel steps handed out before are not run again here.
  for (auto& cancel : Stop()) {
    if (cancel) cancel();
  }
}

bool WorkerPool::Submit(Task& task) {
  {
    std::lock_guard lock(mu_);
    if (stopping_) return false;
    queue_.push_back(std::move(task));
  }
  cv_.notify_one();
  return true;
}

std::vector<std::function<void()>> WorkerPool::Stop() {
  std::vector<std::function<void()>> cancels;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    for (Task& t : queue_) cancels.push_back(std::move(t.cancel));
    queue_.clear();
  }
  cv_.notify_all();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
  return cancels;
}

void WorkerPool::Loop() {
  while (true) {
    Task task;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, nothing left
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    if (task.run) task.run();
  }
}

}  // namespace kestrova::shell
