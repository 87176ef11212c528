#pragma once
// Golden files of reader tests: the postings a reader returns, as stored
// JSON, one posting a line. Setting KESTROVA_UPDATE_GOLDEN=1 rewrites a golden file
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

// The postings as stored JSON, one per line inside one array, so a
// difference reads at a glance.
inline std::string GoldenText(const std::vector<jobs::Job>& list) {
  std::string out = "[\n";
  for (size_t i = 0; i < list.size(); ++i) {
    out += base::json::Marshal(list[i]).value();
    out += i + 1 < list.size() ? ",\n" : "\n";
  }
  return out + "]\n";
}

inline void ExpectGolden(const std::vector<jobs::Job>& list, const std::string& golden) {
  std::string got = GoldenText(list);
  const char* update = std::getenv("KESTROVA_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(std::string(KESTROVA_TESTDATA) + "/" + golden, std::ios::binary) << got;
    return;
  }
  EXPECT_EQ(got, ReadTestdata(golden)) << "got for " << golden << ":\n" << got;
}

}  // namespace kestrova::ats::testing
