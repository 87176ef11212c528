#include "crashreport/fingerprint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova::crashreport {
namespace {

using Frames = std::vector<std::string>;

// A dump as the crash reporter writes it: run-time and crash-package frames
// around the program's own.
const char* kDumpA =
    "thread 4711 [running]:\n"
    "kestrova::crash::stackText[abi:cxx11](int)\n"
    "\t/src/crash/stack.cpp:80\n"
    "decltype (({parm#2}())()) kestrova::crash::Recover<kestrova::jobs::Run()::{lambda()#1}>(std::basic_string_view<char, std::char_traits<char> >, kestrova::jobs::Run()::{lambda()#1}&&)\n"
    "\t/src/crash/guard.h:60\n"
    "kestrova::jobs::Parse(std::basic_string_view<char, std::char_traits<char> >)\n"
    "\t/src/jobs/parse.cpp:12\n"
    "kestrova::jobs::Run()::{lambda()#1}::operator()() const\n"
    "\t/src/jobs/run.cpp:40\n"
    "void std::__invoke_impl<void, kestrova::jobs::Run()::{lambda()#1}>(std::__invoke_other, kestrova::jobs::Run()::{lambda()#1}&&)\n"
    "\t/usr/include/c++/12/bits/invoke.h:61\n"
    "testing::Test::Run()\n"
    "\t?\n"
    "start_thread\n"
    "\t./nptl/pthread_create.c:442\n";

TEST(StackFrames, OwnFramesOnly) {
  EXPECT_EQ(stackFrames(kDumpA),
            (Frames{"kestrova::jobs::Parse", "kestrova::jobs::Run()::{lambda()#1}::operator()() const"}));
}

TEST(StackFrames, MangledNamesOfTheFatalHandler) {
  const char* dump =
      "SIGSEGV: segmentation violation\n"
      "PC=0x55d1 sigcode=1 addr=0x0\n"
      "\n"
      "thread 12 [running]:\n"
      "_ZN8kestrova5crash12_GLOBAL__N_111fatalSignalEiP9siginfo_tPv\n"
      "\t/src/crash/fatal_output.cpp:90\n"
      "__restore_rt\n"
      "\t?\n"
      "_ZN8kestrova9crashtest5CrashEv\n"
      "\t/src/crash/testchild/main.cpp:20\n"
      "main\n"
      "\t/src/crash/testchild/main.cpp:60\n"
      "__libc_start_call_main\n"
      "\t?\n";
  EXPECT_EQ(stackFrames(dump), (Frames{"_ZN8kestrova9crashtest5CrashEv", "main"}));
}

TEST(StackFrames, SectionsCreatedByAndLimits) {
  // Lines before the first header are ignored; a section without own frames
  // gives way to the next; "created by" lines name their function.
  std::string dump =
      "kestrova::not::AFrame()\n"
      "thread 1 [running]:\n"
      "std::terminate()\n"
      "\t?\n"
      "\n"
      "thread 2 [running]:\n"
      "panic(x)\n"
      "\t?\n"
      "created by kestrova::a::Start(int) in thread 1\n"
      "\t/a.cpp:1\n";
  EXPECT_EQ(stackFrames(dump), (Frames{"kestrova::a::Start"}));

  std::string many = "thread 3 [running]:\n";
  for (int i = 0; i < 12; ++i) many += "kestrova::f" + std::to_string(i) + "(int)\n\t/f.cpp:1\n";
  many += "\nthread 4 [running]:\nkestrova::other()\n";
  Frames frames = stackFrames(many);
  ASSERT_EQ(frames.size(), 8u);
  EXPECT_EQ(frames.front(), "kestrova::f0");
  EXPECT_EQ(frames.back(), "kestrova::f7");
}

TEST(ScriptFrames, BothFormsHashRemoved) {
  const char* stack =
      "TypeError: x is undefined\n"
      "    at render (https://app.local/assets/index-AbCd1234.js:10:5)\n"
      "    at async load (https://app.local/assets/chunk.9f8e7d6c5b.js:3:1)\n"
      "    at https://app.local/assets/vendor-ZZZZZZZZZZ.js:1:2\n"
      "click@https://app.local/assets/index-AbCd1234.js:20:7\n"
      "    at <anonymous>\n";
  EXPECT_EQ(scriptFrames(stack),
            (Frames{"render index.js", "load chunk.js", "vendor.js", "click index.js"}));
}

TEST(NormMessage, FirstLineNumbersCut) {
  EXPECT_EQ(normMessage("  job 42 failed at 0xdeadBEEF\nsecond 7"), "job N failed at N");
  EXPECT_EQ(normMessage(std::string(300, 'a')).size(), 200u);
}

TEST(Fingerprint, GroupsTheSameFault) {
  std::string fp = Fingerprint("breakage", "step 3 of 9 failed", "outline");
  EXPECT_EQ(fp.size(), 64u);
  EXPECT_EQ(fp.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(fp, Fingerprint("breakage", "step 4 of 10 failed\nother detail", "other outline"));
  EXPECT_NE(fp, Fingerprint("breakage", "field 3 of 9 failed", "outline"));

  // Same own frames, different messages.
  EXPECT_EQ(Fingerprint("panic", "index 5 out of range", kDumpA),
            Fingerprint("panic", "something else", kDumpA));
  // No own frame: the message decides.
  const char* runtime_only = "thread 1 [running]:\nstd::terminate()\n\t?\n";
  EXPECT_NE(Fingerprint("panic", "a failed", runtime_only),
            Fingerprint("panic", "b failed", runtime_only));
  EXPECT_EQ(Fingerprint("panic", "a failed 1", runtime_only),
            Fingerprint("panic", "a failed 2", ""));

  EXPECT_EQ(
      Fingerprint("run_error",
                  "fetch https://boards.example/v1/a?page=2: job greenhouse:acme:123 run "
                  "0f8fad5b-d9cb-469f-a165-70867728950e",
                  ""),
      Fingerprint("run_error",
                  "fetch https://boards.example/v2/b: job greenhouse:acme:456 run "
                  "7c9e6679-7425-40de-944b-e07fc1f90ae7",
                  ""));
  EXPECT_NE(Fingerprint("run_error", "fetch https://a.example/x", ""),
            Fingerprint("run_error", "fetch https://b.example/x", ""));

  // The kind is part of the input.
  EXPECT_NE(Fingerprint("run_error", "same", ""), Fingerprint("breakage", "same", ""));
  // Frontend: message and script frames both count.
  EXPECT_NE(Fingerprint("frontend", "a", "at f (x.js:1:1)"),
            Fingerprint("frontend", "b", "at f (x.js:1:1)"));
}

}  // namespace
}  // namespace kestrova::crashreport
