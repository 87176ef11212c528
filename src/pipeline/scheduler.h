#pragma once
// Starts a main run every RunEveryHours hours while AutoRun is on; woken
// early by a kick when the settings are saved.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/context.h"
#include "base/errors.h"
#include "base/time.h"
#include "pipeline/clock.h"
#include "pipeline/service.h"

namespace kestrova::pipeline {

class Scheduler {
 public:
  using RunFunc = std::function<base::Status(const base::Context&)>;
  using SettingsFunc = std::function<base::Result<Settings>(const base::Context&)>;
  using LastRunFunc = std::function<base::Result<base::Time>()>;

  Scheduler(RunFunc run, SettingsFunc settings, LastRunFunc last_run, Clock* clock,
            ReportFunc report);
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Receives the error of a scheduled run; may be empty.
  std::function<void(const base::Error&)> OnError;

  void Start();
  void Kick();
  void Stop();

  // The wait before the next run given the loop's last start; none when
  // only a kick or a stop may wake the loop.
  std::optional<base::Duration> next(const base::Time& last_start);

 private:
  struct signal {
    std::mutex mu;
    std::condition_variable cv;
    bool kicked = false;
    bool fired = false;
    uint64_t generation = 0;
  };
  void loop();
  base::Status runSafely();

  RunFunc run_;
  SettingsFunc settings_;
  LastRunFunc lastRun_;
  Clock* clock_;
  ReportFunc report_;
  std::shared_ptr<signal> sig_ = std::make_shared<signal>();
  base::Context ctx_;
  base::CancelFunc cancel_;
  std::once_flag startOnce_, stopOnce_;
  std::jthread thread_;
};

}  // namespace kestrova::pipeline
