// A second process for the session-log tests: arms a session log in the
// crash folder given on the command line, logs a few lines through the
// process log into the ring, reports "ready" on standard output, and then
// ends as its mode says:
//
//   crash_testchild segv DIR      a real invalid memory access
//   crash_testchild segv-prepared DIR
//                                 the same once the stack's tables are prepared, as in a
//                                 program whose first page is up
//   crash_testchild throw DIR     an exception nothing catches
//   crash_testchild abort DIR     abort()
//   crash_testchild repanic DIR   an exception stored by RecoverRepanic, which then ends the process
//   crash_testchild thread DIR    an exception in a guarded thread; the process goes on and
//                                 ends cleanly ("survived")
//   crash_testchild clean DIR     Close, exit 0
//   crash_testchild wait DIR      waits for a line on standard input, then exits without Close
//
// Its own failing functions live in kestrova::crashtest, so that their
// frames are the first own frames of the dump.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "base/log.h"
#include "crash/guard.h"
#include "crash/log_ring.h"
#include "crash/reporter.h"
#include "crash/stack.h"

namespace kestrova::crashtest {

// The undefined-behaviour check of a sanitizer build would end the process
// at the null store before it faults; this store is meant to fault.
[[gnu::noinline, gnu::no_sanitize("null")]] void WriteThrough(int* p) { *static_cast<volatile int*>(p) = 42; }

[[gnu::noinline]] void Segfault() {
  int* volatile p = nullptr;
  WriteThrough(p);
  asm volatile("" ::: "memory");  // not a tail call: this frame stays on the stack
}

[[gnu::noinline]] void ThrowUncaught() { throw std::runtime_error("order 7 went wrong"); }

[[gnu::noinline]] int Run(std::string_view mode, const std::string& dir) {
  auto ring = std::make_shared<crash::LogRing>(std::getenv("HOME") ? std::getenv("HOME") : "");
  (void)crash::AttachToLog(ring);  // for the whole life of the process
  auto reporter = std::make_shared<crash::Reporter>();
  reporter->Ring = ring;
  reporter->Version = "1.0.0-test";
  reporter->Store = std::make_shared<crash::Store>(dir);
  if (base::Status s = reporter->StartSession(dir); !s) {
    std::cerr << s.error().Message() << "\n";
    return 1;
  }
  crash::SetDefault(reporter);
  for (int i = 1; i <= 3; ++i) base::Logf("child line %d password=hunter%d", i, i);
  std::cout << "ready" << std::endl;

  if (mode == "segv") Segfault();
  if (mode == "segv-prepared") {
    crash::prepareStack();
    Segfault();
  }
  if (mode == "throw") ThrowUncaught();
  if (mode == "abort") std::abort();
  if (mode == "repanic") {
    crash::RecoverRepanic("main", [] { ThrowUncaught(); });
  }
  if (mode == "thread") {
    std::jthread t(crash::Guarded("worker", [] { ThrowUncaught(); }));
    t.join();
    std::cout << "survived" << std::endl;
    reporter->Close();
    return 0;
  }
  if (mode == "clean") {
    reporter->Close();
    return 0;
  }
  if (mode == "wait") {
    std::string line;
    std::getline(std::cin, line);
    std::_Exit(0);
  }
  return 2;
}

}  // namespace kestrova::crashtest

// In a sanitizer build the sanitizer's runtime takes the fatal signals first
// and ends the process its own way, so the crash handler this child exists
// to show would never run: the runtime leaves those signals to it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
namespace {
constexpr char kSignalsLeftAlone[] =
    "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:allow_user_segv_handler=1";
}  // namespace
#endif
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return kSignalsLeftAlone; }
#endif
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options() { return kSignalsLeftAlone; }
#endif

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: crash_testchild MODE DIR\n", stderr);
    return 2;
  }
  return kestrova::crashtest::Run(argv[1], argv[2]);
}
