#include "crash/stack.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "crash/safe_write.h"

namespace kestrova::crash {
namespace {

constexpr int kMaxPCs = 64;

void ignoreError(void*, const char*, int) {}

backtrace_state* State() {
  // threaded = 1: any number of threads may capture at once. Built once and
  // never freed (libbacktrace has no way to free a state).
  static backtrace_state* state = backtrace_create_state(nullptr, 1, ignoreError, nullptr);
  return state;
}

struct PCs {
  uintptr_t pc[kMaxPCs];
  int n = 0;
};

int collectPC(void* data, uintptr_t pc) {
  auto* pcs = static_cast<PCs*>(data);
  if (pc == 0 || pc == static_cast<uintptr_t>(-1)) return 0;
  pcs->pc[pcs->n++] = pc;
  return pcs->n == kMaxPCs ? 1 : 0;
}

struct FrameInfo {
  const char* name = nullptr;
  const char* file = nullptr;
  int line = 0;
};

void symbolOf(void* data, uintptr_t, const char* symname, uintptr_t, uintptr_t) {
  static_cast<FrameInfo*>(data)->name = symname;
}

// Called innermost inlined function first; the last call is the function
// whose symbol the pc lies in, with the line of the call it was in.
int lineOf(void* data, uintptr_t, const char* file, int line, const char*) {
  auto* info = static_cast<FrameInfo*>(data);
  if (file != nullptr) {
    info->file = file;
    info->line = line;
  }
  return 0;
}

FrameInfo describe(backtrace_state* state, uintptr_t pc) {
  FrameInfo info;
  backtrace_syminfo(state, pc, symbolOf, ignoreError, &info);
  backtrace_pcinfo(state, pc, lineOf, ignoreError, &info);
  return info;
}

void collect(backtrace_state* state, PCs& pcs) {
  if (state != nullptr) backtrace_simple(state, 0, collectPC, ignoreError, &pcs);
}

uint64_t threadID() { return static_cast<uint64_t>(::syscall(SYS_gettid)); }

// The length of a symbol without the suffix of a compiler-made copy of its
// function (".cold", ".isra.0", ".constprop.1", ".part.2"): the name is the
// function's whichever part of it ran.
size_t symbolLength(const char* name) {
  size_t n = 0;
  while (name[n] != '\0' && name[n] != '.') ++n;
  return n == 0 ? std::strlen(name) : n;
}

}  // namespace

std::string readableName(std::string_view symbol) {
  if (size_t dot = symbol.find('.'); dot != std::string_view::npos && dot > 0) {
    symbol = symbol.substr(0, dot);
  }
  std::string name(symbol);
  if (!name.starts_with("_Z")) return name;
  int status = 0;
  char* readable = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  if (status == 0 && readable != nullptr) name = readable;
  std::free(readable);
  return name;
}

std::string demangleDump(std::string_view dump) {
  std::string out;
  out.reserve(dump.size());
  size_t start = 0;
  while (start <= dump.size()) {
    size_t nl = dump.find('\n', start);
    std::string_view line = dump.substr(start, nl == std::string_view::npos ? nl : nl - start);
    out += line.starts_with("_Z") ? readableName(line) : std::string(line);
    if (nl == std::string_view::npos) break;
    out += '\n';
    start = nl + 1;
  }
  return out;
}

std::string stackText() {
  backtrace_state* state = State();
  PCs pcs;
  collect(state, pcs);
  std::string out = "thread " + std::to_string(threadID()) + " [running]:\n";
  for (int i = 0; i < pcs.n; ++i) {
    FrameInfo info = describe(state, pcs.pc[i]);
    out += info.name != nullptr ? readableName(info.name) : "?";
    out += "\n\t";
    if (info.file != nullptr) {
      out += info.file;
      out += ':';
      out += std::to_string(info.line);
    } else {
      char pc[32];
      std::snprintf(pc, sizeof pc, "pc=0x%lx", static_cast<unsigned long>(pcs.pc[i]));
      out += pc;
    }
    out += '\n';
  }
  return out;
}

void prepareStack() {
  // The first look-up reads the tables of the program and its libraries.
  (void)stackText();
}

namespace {

struct Preparation {
  std::mutex mu;
  std::condition_variable_any cv;
  bool released = false;
};

Preparation& preparation() {
  static Preparation p;
  return p;
}

}  // namespace

void prepareStackSoon() {
  // Reading the tables of a program built with its debug information, and
  // of every library whose debug file is installed, takes a second or more
  // of CPU and tens of megabytes: the program's start need not share its
  // cores with it, so it waits for the first page and then runs at the
  // lowest priority. Stopped (if it has not begun) and joined at exit.
  static std::jthread preparing([](std::stop_token stop) {
    Preparation& p = preparation();
    {
      std::unique_lock lock(p.mu);
      p.cv.wait_for(lock, stop, kStackPreparationDelay, [&p] { return p.released; });
    }
    if (stop.stop_requested()) return;
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
    prepareStack();
  });
}

void startStackPreparation() {
  Preparation& p = preparation();
  {
    std::lock_guard lock(p.mu);
    p.released = true;
  }
  p.cv.notify_all();
}

void writeStackSafe(int fd1, int fd2) {
  backtrace_state* state = State();
  PCs pcs;
  collect(state, pcs);
  SafeLine line;
  line.Text("thread ").Dec(threadID()).Text(" [running]:").WriteTo(fd1, fd2);
  for (int i = 0; i < pcs.n; ++i) {
    FrameInfo info = describe(state, pcs.pc[i]);
    line.Text(info.name != nullptr ? std::string_view(info.name, symbolLength(info.name)) : "?");
    line.WriteTo(fd1, fd2);
    line.Text("\t");
    if (info.file != nullptr) {
      line.Text(info.file).Text(":").Dec(static_cast<uint64_t>(info.line));
    } else {
      line.Text("pc=").Hex(pcs.pc[i]);
    }
    line.WriteTo(fd1, fd2);
  }
}

}  // namespace kestrova::crash
