#pragma once
// Shared pieces of the board-client tests: a loopback fake board and a
// client pointed at it.
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "ats/boards/client.h"
#include "jobs/job.h"
#include "platform/testserver/server.h"

namespace kestrova::ats::testing {

inline std::string ReadTestdata(const std::string& name) {
  std::ifstream in(std::string(KESTROVA_TESTDATA) + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::unique_ptr<testserver::Server> StartServer() {
  auto srv = testserver::Server::Start();
  if (!srv) {
    ADD_FAILURE() << srv.error().Message();
    return nullptr;
  }
  return std::move(*srv);
}

inline const base::Time kFetched = base::Date(2026, 12, 1, 12, 0, 0, 0, base::Location::UTC());

// A client whose every source reads from the server, with a fixed clock
// and sleeps that only record their length.
struct TestClient {
  std::unique_ptr<Client> client;
  std::shared_ptr<std::vector<base::Duration>> slept = std::make_shared<std::vector<base::Duration>>();
  std::shared_ptr<base::Time> clock = std::make_shared<base::Time>(kFetched);
};

inline TestClient NewTestClient(const testserver::Server& srv) {
  TestClient t;
  t.client = NewClient();
  for (std::string_view s : jobs::BoardSources()) t.client->BaseURLs[std::string(s)] = srv.URL();
  auto clock = t.clock;
  auto slept = t.slept;
  t.client->Now = [clock] { return *clock; };
  t.client->Sleep = [clock, slept](const base::Context& ctx, base::Duration d) -> base::Status {
    slept->push_back(d);
    *clock = clock->Add(d);
    return ctx.Err();
  };
  return t;
}

}  // namespace kestrova::ats::testing
