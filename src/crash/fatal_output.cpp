#include "crash/fatal_output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>

#include "base/files.h"
#include "base/format.h"
#include "crash/panic.h"
#include "crash/safe_write.h"
#include "crash/stack.h"

namespace kestrova::crash {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kAltStackSize = 256 * 1024;

std::atomic<int> crash_fd{-1};
// Set by the first fatal path that runs; any later one (abort after a
// terminate report, a fault inside a handler) only ends the process.
std::atomic<bool> dying{false};

std::mutex install_mu;
bool installed = false;
struct sigaction previous[sizeof kSignals / sizeof kSignals[0]];

void writeBoth(std::string_view text) {
  writeAll(STDERR_FILENO, text);
  writeAll(crash_fd.load(), text);
}

const char* firstLine(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV: segmentation violation\n";
    case SIGBUS: return "SIGBUS: bus error\n";
    case SIGFPE: return "fatal error: SIGFPE: floating-point exception\n";
    case SIGILL: return "fatal error: SIGILL: illegal instruction\n";
    case SIGABRT: return "fatal error: SIGABRT: abort\n";
    default: return "fatal error: signal\n";
  }
}

size_t slot(int sig) {
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    if (kSignals[i] == sig) return i;
  }
  return 0;
}

// Ends the process with the signal as it would have ended without us: the
// earlier action restored, the signal raised again (delivered once this
// handler returns, or at once for a fault that repeats).
void endWith(int sig) {
  ::sigaction(sig, &previous[slot(sig)], nullptr);
  ::raise(sig);
}

void fatalSignal(int sig, siginfo_t* info, void* context) {
  if (dying.exchange(true)) {
    endWith(sig);
    return;
  }
  int saved_errno = errno;
  writeBoth(firstLine(sig));
  uint64_t pc = 0;
#if defined(__x86_64__)
  if (context != nullptr) pc = static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP];
#else
  (void)context;
#endif
  SafeLine line;
  line.Text("PC=").Hex(pc).Text(" sigcode=");
  int code = info != nullptr ? info->si_code : 0;
  if (code < 0) line.Text("-");
  line.Dec(static_cast<uint64_t>(code < 0 ? -static_cast<int64_t>(code) : code));
  line.Text(" addr=").Hex(info != nullptr ? reinterpret_cast<uintptr_t>(info->si_addr) : 0);
  line.WriteTo(STDERR_FILENO, crash_fd.load());
  writeBoth("\n");
  writeStackSafe(STDERR_FILENO, crash_fd.load());
  errno = saved_errno;
  endWith(sig);
}

[[noreturn]] void fatalTerminate() {
  if (!dying.exchange(true)) {
    std::string text;
    if (std::exception_ptr e = std::current_exception()) {
      text = "panic: " + panicMessage(PanicValue(e));
    } else {
      text = "fatal error: terminate called without an active exception";
    }
    text += "\n\n";
    text += stackText();
    writeBoth(text);
  }
  std::abort();
}

base::Status install() {
  // A stack of its own for the handler, so a thread that ran out of stack
  // can still report. Never freed: it must outlive any fault.
  stack_t alt{};
  if (::sigaltstack(nullptr, &alt) == 0 && (alt.ss_flags & SS_DISABLE) != 0) {
    alt.ss_sp = std::malloc(kAltStackSize);
    alt.ss_size = kAltStackSize;
    alt.ss_flags = 0;
    if (alt.ss_sp != nullptr) (void)::sigaltstack(&alt, nullptr);  // without it, no overflow report
  }
  prepareStackSoon();
  struct sigaction sa {};
  sa.sa_sigaction = fatalSignal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    if (::sigaction(kSignals[i], &sa, &previous[i]) != 0) {
      int err = errno;
      for (size_t j = 0; j < i; ++j) ::sigaction(kSignals[j], &previous[j], nullptr);
      return base::Fail(base::Errorf("crash output: sigaction: %s", std::strerror(err)));
    }
  }
  std::set_terminate(fatalTerminate);
  return base::Ok();
}

}  // namespace

base::Status SetCrashOutput(int fd) {
  std::lock_guard lock(install_mu);
  if (fd < 0) {
    int old = crash_fd.exchange(-1);
    if (old >= 0) ::close(old);
    return base::Ok();
  }
  int dup = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (dup < 0) return base::Fail(base::PathErrorFromErrno("dup", "crash output", errno));
  if (!installed) {
    if (base::Status s = install(); !s) {
      ::close(dup);
      return s;
    }
    installed = true;
  }
  int old = crash_fd.exchange(dup);
  if (old >= 0) ::close(old);
  return base::Ok();
}

}  // namespace kestrova::crash
