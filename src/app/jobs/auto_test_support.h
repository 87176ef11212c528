#pragma once
// Test support, header only: auto mode's desktop notifications as a script
// and a window that records the events it is sent.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"

namespace kestrova::app::testing {

// The platform's notifications as a script: what setting up, the question
// and the request answer, and what was shown.
struct FakeNotes : desktopNotifier {
  enum class answer { yes, no, fails };
  bool initFails = false;
  answer authorized = answer::yes;
  answer request = answer::yes;

  std::mutex mu;
  int inits = 0, asks = 0, requests = 0;
  std::vector<std::string> shown;  // "id|title|body"

  static base::Result<bool> of(answer a) {
    if (a == answer::fails) return base::Fail(base::Error::New("no answer"));
    return a == answer::yes;
  }
  base::Status Init() override {
    std::lock_guard lock(mu);
    ++inits;
    if (initFails) return base::Fail(base::Error::New("no service"));
    return base::Ok();
  }
  base::Result<bool> Authorized() override {
    std::lock_guard lock(mu);
    ++asks;
    return of(authorized);
  }
  base::Result<bool> RequestAuthorization() override {
    std::lock_guard lock(mu);
    ++requests;
    return of(request);
  }
  base::Status Send(std::string_view id, std::string_view title, std::string_view body) override {
    std::lock_guard lock(mu);
    shown.push_back(std::string(id) + "|" + std::string(title) + "|" + std::string(body));
    return base::Ok();
  }
  size_t count() {
    std::lock_guard lock(mu);
    return shown.size();
  }
  std::vector<std::string> all() {
    std::lock_guard lock(mu);
    return shown;
  }
};

struct Events : WindowPort {
  std::mutex mu;
  std::vector<std::string> names;
  void Emit(std::string_view name, std::string_view) override {
    std::lock_guard lock(mu);
    names.emplace_back(name);
  }
  void Show() override {}
  int count(std::string_view name) {
    std::lock_guard lock(mu);
    int n = 0;
    for (const std::string& e : names) n += e == name ? 1 : 0;
    return n;
  }
};

}  // namespace kestrova::app::testing
