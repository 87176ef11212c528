#pragma once
// Shared pieces of the Brazilian board readers' tests: fake boards that
// answer by a query key (golden postings: golden_test.h).
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ats/boards/fakeboard_test.h"
#include "ats/boards/golden_test.h"
#include "base/json.h"
#include "base/url.h"
#include "jobs/job.h"
#include "platform/testserver/server.h"

namespace kestrova::ats::testing {

// The value of one query key of a logged request.
inline std::string QueryValue(const testserver::Request& r, const std::string& key) {
  auto q = base::url::ParseQuery(r.query);
  return q ? q->Get(key) : "";
}

// Answers GET path with the body filed under the request's value of `key`;
// an unknown value gets an empty body of `empty`.
inline void ServePages(testserver::Server& srv, const std::string& path, const std::string& key,
                       std::map<std::string, std::string> pages, std::string empty) {
  srv.Handle("GET", path, [key, pages = std::move(pages), empty = std::move(empty)](
                              const testserver::Request& r) {
    auto it = pages.find(QueryValue(r, key));
    return testserver::Reply::JSON(200, it == pages.end() ? empty : it->second);
  });
}

}  // namespace kestrova::ats::testing
