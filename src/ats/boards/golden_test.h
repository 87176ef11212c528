#pragma once
// Golden files of reader tests: the postings a reader returns, as stored
// JSON, one line. Setting KESTROVA_UPDATE_GOLDEN=1 rewrites a golden file
// from what the reader returned (review the difference before committing).
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ats/boards/fakeboard_test.h"
#include "base/json.h"
#include "jobs/job.h"

namespace kestrova::ats::testing {

inline void ExpectGolden(const std::vector<jobs::Job>& got, const std::string& name) {
  auto text = base::json::Marshal(got);
  ASSERT_TRUE(text) << text.error().Message();
  const char* update = std::getenv("KESTROVA_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(std::string(KESTROVA_TESTDATA) + "/" + name, std::ios::binary) << *text << "\n";
    return;
  }
  EXPECT_EQ(*text + "\n", ReadTestdata(name)) << *text;
}

}  // namespace kestrova::ats::testing
