#pragma once
// Test support, header-only: the package's JSON fixtures in testdata/.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/json.h"

namespace kestrova::profile::testing {

// The fixture file's text as stored.
inline std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(KESTROVA_TESTDATA) + "/" + name);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The fixture decoded into a T; a decoding failure fails the test.
template <class T>
T Load(const std::string& name) {
  T v{};
  auto st = base::json::Unmarshal(Fixture(name), v);
  EXPECT_TRUE(st.has_value()) << name << ": " << st.error().Message();
  return v;
}

}  // namespace kestrova::profile::testing
