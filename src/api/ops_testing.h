#pragma once
// Test support for the backend operations: a loopback fake backend and a
// client whose HTTP layer notes the deadline each request carried, so a
// test can check the deadline an operation chose without waiting for it.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/client.h"
#include "base/context.h"
#include "base/time.h"
#include "platform/http/client.h"
#include "platform/testserver/server.h"

namespace kestrova::api::optest {

// One request as the HTTP layer saw it.
struct SeenRequest {
  std::string method;
  std::string url;
  // Time left before the call's deadline when the request went out; unset
  // when the call had no deadline.
  std::optional<base::Duration> deadline;
};

class DeadlineRecorder final : public http::Client {
 public:
  explicit DeadlineRecorder(std::shared_ptr<http::Client> inner) : inner_(std::move(inner)) {}

  base::Result<http::Response> Do(const base::Context& ctx, const http::Request& req) override {
    SeenRequest seen{req.method, req.url, std::nullopt};
    if (std::optional<base::Time> d = ctx.Deadline()) seen.deadline = d->Sub(base::Now());
    {
      std::lock_guard lock(mu_);
      seen_.push_back(std::move(seen));
    }
    return inner_->Do(ctx, req);
  }

  std::vector<SeenRequest> Seen() const {
    std::lock_guard lock(mu_);
    return seen_;
  }
  void Clear() {
    std::lock_guard lock(mu_);
    seen_.clear();
  }

 private:
  std::shared_ptr<http::Client> inner_;
  mutable std::mutex mu_;
  std::vector<SeenRequest> seen_;
};

// The fake backend and a way to make clients that talk to it.
struct FakeBackend {
  std::unique_ptr<testserver::Server> server;
  std::shared_ptr<DeadlineRecorder> http;

  static base::Result<FakeBackend> Start() {
    TRY_ASSIGN(std::unique_ptr<testserver::Server> srv, testserver::Server::Start());
    return FakeBackend{std::move(srv), std::make_shared<DeadlineRecorder>(http::NewCurlClient())};
  }

  // A client with a static key, so every call is authorised without a
  // sign-in. The base address carries a trailing "/" as a stored one may.
  std::shared_ptr<Client> NewClient(base::Duration timeout,
                                    std::string key = "test-key") const {
    return std::make_shared<Client>(ClientOptions{.BaseURL = server->URL() + "/",
                                                  .Token = std::move(key),
                                                  .HTTP = http,
                                                  .Timeout = timeout});
  }
};

}  // namespace kestrova::api::optest
