#include "crash/stack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crashreport/fingerprint.h"

// The dumped functions live outside the crash package, whose own frames a
// fingerprint leaves out.
namespace kestrova::stacktest {
namespace {

std::string dumped;

[[gnu::noinline]] void DumpHere() {
  dumped = crash::stackText();
  asm volatile("" ::: "memory");  // not a tail call: this frame stays on the stack
}

[[gnu::noinline]] void CallDump() {
  DumpHere();
  asm volatile("" ::: "memory");
}

}  // namespace
}  // namespace kestrova::stacktest

namespace kestrova::crash {
namespace {

using stacktest::CallDump;
using stacktest::dumped;

TEST(ProgramFunctions, NameTheFunctionHoldingAnAddress) {
  prepareStack();
  const char* start = reinterpret_cast<const char*>(&CallDump);
  for (const char* pc : {start, start + 1}) {
    EXPECT_EQ(readableName(programFunctionName(pc)),
              "kestrova::stacktest::(anonymous namespace)::CallDump()");
  }
  // A function of a library, and data, are not the program's functions.
  EXPECT_EQ(programFunctionName(reinterpret_cast<const void*>(&std::strlen)), "");
  EXPECT_EQ(programFunctionName(&dumped), "");
  EXPECT_EQ(programFunctionName(nullptr), "");
}

TEST(ProgramFunctions, DumpNamesFramesInOrderWithTheirLines) {
  prepareStack();
  CallDump();
  std::vector<std::string> frames = crashreport::stackFrames(dumped);
  ASSERT_GE(frames.size(), 2u) << dumped;
  EXPECT_EQ(frames[0], "kestrova::stacktest::(anonymous namespace)::DumpHere") << dumped;
  EXPECT_EQ(frames[1], "kestrova::stacktest::(anonymous namespace)::CallDump") << dumped;
  EXPECT_NE(dumped.find("stack_test.cpp:"), std::string::npos) << dumped;
}

}  // namespace
}  // namespace kestrova::crash
