#pragma once
// A loopback fake of the account's profile copy ("/v1/profile") for sync
// tests: versions, "If-Match", version conflicts, deletion elsewhere, no
// copy and a switch for 503. Header only; for *_test.cpp files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/text.h"
#include "base/time.h"
#include "platform/testserver/server.h"
#include "tasks/account.h"

namespace kestrova::app::testing {

class FakeAccount {
 public:
  FakeAccount() {
    srv_ = std::move(*testserver::Server::Start());
    srv_->Handle("GET", "/v1/profile", [this](const testserver::Request& r) { return get(r); });
    srv_->Handle("PUT", "/v1/profile", [this](const testserver::Request& r) { return put(r); });
    srv_->Handle("DELETE", "/v1/profile", [this](const testserver::Request& r) { return del(r); });
  }

  std::string URL() const { return srv_->URL(); }
  testserver::Server& server() { return *srv_; }

  // The account's copy as stored: version, device and snapshot text.
  void Set(int64_t version, std::string snapshot, std::string device = "other (Linux)") {
    std::lock_guard lock(mu_);
    copy_ = tasks::ProfileSnapshot{.Version = version,
                                   .UpdatedAt = *base::ParseRFC3339("2026-02-01T09:00:00Z"),
                                   .DeviceName = std::move(device),
                                   .Size = static_cast<int64_t>(snapshot.size()),
                                   .Snapshot = base::json::Raw(std::move(snapshot))};
    deleted_.reset();
  }
  std::optional<tasks::ProfileSnapshot> Copy() {
    std::lock_guard lock(mu_);
    return copy_;
  }
  // The copy was deleted on another device at this version.
  void Delete(int64_t version) {
    std::lock_guard lock(mu_);
    copy_.reset();
    deleted_ = version;
  }
  // Every call answers this status (503: the service is unavailable); 0
  // ends that.
  void FailWith(int status) {
    std::lock_guard lock(mu_);
    failWith_ = status;
  }
  // Every upload is refused as based on an old version, with an empty
  // current copy at version 0.
  void RefuseUploads(bool on) {
    std::lock_guard lock(mu_);
    refuse_ = on;
  }
  // Runs before the answer to each GET (on the server's thread).
  void OnGet(std::function<void()> fn) {
    std::lock_guard lock(mu_);
    onGet_ = std::move(fn);
  }
  int Gets() { return srv_->Count("GET", "/v1/profile"); }
  int Puts() { return srv_->Count("PUT", "/v1/profile"); }
  int Deletes() { return srv_->Count("DELETE", "/v1/profile"); }
  // The snapshot of the last accepted upload.
  std::string Uploaded() {
    std::lock_guard lock(mu_);
    return copy_ ? copy_->Snapshot.text : "";
  }

 private:
  static testserver::Reply code(int status, std::string_view code,
                                const std::optional<tasks::ProfileSnapshot>& current = {}) {
    tasks::ProfileConflict body{.Error = std::string(code), .Code = std::string(code)};
    if (current) body.Current = *current;
    return testserver::Reply::JSON(status, *base::json::Marshal(body));
  }

  testserver::Reply failed() const {
    return testserver::Reply::JSON(failWith_, R"({"error":"failed","code":"failed"})");
  }

  testserver::Reply get(const testserver::Request&) {
    std::function<void()> hook;
    {
      std::lock_guard lock(mu_);
      hook = onGet_;
    }
    if (hook) hook();
    std::lock_guard lock(mu_);
    if (failWith_ != 0) return failed();
    if (deleted_) return code(410, "profile_deleted", tasks::ProfileSnapshot{.Version = *deleted_});
    if (!copy_) return code(404, "no_profile");
    return testserver::Reply::JSON(200, *base::json::Marshal(*copy_));
  }

  testserver::Reply put(const testserver::Request& r) {
    std::lock_guard lock(mu_);
    if (failWith_ != 0) return failed();
    if (refuse_) return code(409, "version_conflict", tasks::ProfileSnapshot{});
    tasks::PutProfileRequest req;
    if (!base::json::Unmarshal(r.body, req)) return code(400, "bad_request");
    std::string match = r.header.Get("If-Match");
    int64_t expected = std::strtoll(base::Trim(match, "\"").c_str(), nullptr, 10);
    if (deleted_) {
      if (!req.ReplaceDeleted) return code(410, "profile_deleted", tasks::ProfileSnapshot{.Version = *deleted_});
      copy_ = tasks::ProfileSnapshot{.Version = *deleted_};
      deleted_.reset();
    }
    int64_t have = copy_ ? copy_->Version : 0;
    if (expected != have) {
      return code(409, "version_conflict", copy_ ? *copy_ : tasks::ProfileSnapshot{});
    }
    copy_ = tasks::ProfileSnapshot{.Version = have + 1,
                                   .UpdatedAt = *base::ParseRFC3339("2026-02-02T09:00:00Z"),
                                   .DeviceName = req.DeviceName,
                                   .Size = static_cast<int64_t>(req.Snapshot.text.size()),
                                   .Snapshot = req.Snapshot};
    tasks::ProfileSnapshot answer = *copy_;
    answer.Snapshot = {};
    return testserver::Reply::JSON(200, *base::json::Marshal(answer));
  }

  testserver::Reply del(const testserver::Request&) {
    std::lock_guard lock(mu_);
    deleted_ = copy_ ? copy_->Version : 0;
    copy_.reset();
    return testserver::Reply::JSON(200, "{}");
  }

  std::unique_ptr<testserver::Server> srv_;
  std::mutex mu_;
  std::optional<tasks::ProfileSnapshot> copy_;
  std::optional<int64_t> deleted_;
  int failWith_ = 0;
  bool refuse_ = false;
  std::function<void()> onGet_;
};

}  // namespace kestrova::app::testing
