#pragma once
// A scripted assist driver for tests of assist steps. Header only; for
// *_test.cpp files.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/linkedin/linkedin_assist.h"

namespace kestrova::app::testing {

// A driver whose steps run until the test ends them (or their context is
// cancelled), reporting the phases the test asks for first.
class scriptedDriver final : public assistDriver {
 public:
  void Close() override {
    if (onClose) onClose();
    std::lock_guard lock(mu_);
    ++closed_;
  }
  void CloseWindow() override {
    std::lock_guard lock(mu_);
    ++windowClosed_;
  }
  bool Open() override { return true; }
  base::Result<linkedin::Outcome> Do(const base::Context& ctx, const linkedin::Task& t,
                                     const linkedin::PhaseFunc& progress) override {
    std::vector<std::pair<std::string, std::string>> phases;
    {
      std::lock_guard lock(mu_);
      tasks_.push_back(t);
      running_ = true;
      phases = phases_;
      cv_.notify_all();
    }
    for (const auto& [phase, detail] : phases) progress(phase, detail);
    std::unique_lock lock(mu_);
    while (!end_ && !ctx.Done()) cv_.wait_for(lock, std::chrono::milliseconds(5));
    running_ = false;
    if (throws_) throw std::runtime_error("driver fault");
    if (!end_) return base::Fail(ctx.Err().error());
    auto end = std::move(*end_);
    end_.reset();
    return end;
  }

  // The next step reports these phases before it waits.
  void report(std::vector<std::pair<std::string, std::string>> phases) {
    std::lock_guard lock(mu_);
    phases_ = std::move(phases);
  }
  void waitRunning() {
    std::unique_lock lock(mu_);
    ASSERT_TRUE(cv_.wait_for(lock, std::chrono::seconds(10), [&] { return running_; }));
  }
  void finish(base::Result<linkedin::Outcome> end) {
    std::lock_guard lock(mu_);
    end_ = std::move(end);
  }
  void crash() {
    std::lock_guard lock(mu_);
    throws_ = true;
    end_ = linkedin::Outcome{};
  }
  int closed() {
    std::lock_guard lock(mu_);
    return closed_;
  }
  int windowClosed() {
    std::lock_guard lock(mu_);
    return windowClosed_;
  }
  std::vector<linkedin::Task> tasks() {
    std::lock_guard lock(mu_);
    return tasks_;
  }
  std::function<void()> onClose;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool running_ = false;
  bool throws_ = false;
  std::optional<base::Result<linkedin::Outcome>> end_;
  std::vector<std::pair<std::string, std::string>> phases_;
  std::vector<linkedin::Task> tasks_;
  int closed_ = 0;
  int windowClosed_ = 0;
};

// The step once it has ended, read through get (the assist-mode payload of
// a binding); a test failure when it has not ended within 10 s.
inline AssistStep endedStep(const std::function<base::Result<LinkedInAssist>()>& get) {
  for (int i = 0; i < 2000; ++i) {
    auto st = get();
    EXPECT_TRUE(st.has_value());
    if (st && st->Step && !st->Step->Active) return *st->Step;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ADD_FAILURE() << "the step did not end";
  return {};
}

}  // namespace kestrova::app::testing
