#pragma once
// A fixed number of threads that run page calls off the GTK main thread.
//
// Each task has a run step (on a worker) and a cancel step for a task that
// never started: Stop() hands the cancel steps back to its caller, so
// whatever a task holds that must be released on a particular thread (the
// main thread, for WebKit's reply objects) is released there.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrova::shell {

class WorkerPool {
 public:
  struct Task {
    std::function<void()> run;
    std::function<void()> cancel;
  };

  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a task; false (and the task untouched) once Stop has begun.
  bool Submit(Task& task);

  // Refuses new tasks, waits for the running ones and returns the cancel
  // steps of those that never started, in queue order. Idempotent.
  std::vector<std::function<void()>> Stop();

  int Threads() const { return static_cast<int>(threads_.size()); }

 private:
  void Loop();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Task> queue_;
  bool stopping_ = false;
  std::vector<std::jthread> threads_;
};

}  // namespace kestrova::shell
