#include "crash/stack.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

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

// The program's own functions by address, read from its ELF symbol table
// alone: the names of a dump without the debug information, whose tables
// (tens of megabytes for this program) are read only when a dump needs a
// file and line. Built once and never freed; the names stay in the mapped
// file, so only the pages a look-up touches become resident.
struct FunctionTable {
  struct Entry {
    uintptr_t start;  // run-time address
    uint64_t size;
    uint32_t name;  // offset in names
  };
  std::vector<Entry> entries;  // by start
  const char* names = nullptr;
  size_t names_size = 0;
};

std::atomic<const FunctionTable*> function_table{nullptr};

int firstObjectBias(dl_phdr_info* info, size_t, void* data) {
  *static_cast<uintptr_t*>(data) = info->dlpi_addr;
  return 1;  // the first object is the program itself
}

// The table of the ELF file in image (mapped whole, size bytes) loaded at
// bias, or nullptr when it has no symbol table or is not a whole ELF file.
const FunctionTable* readFunctionTable(const char* image, size_t size, uintptr_t bias) {
  if (size < sizeof(Elf64_Ehdr)) return nullptr;
  Elf64_Ehdr eh;
  std::memcpy(&eh, image, sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shoff > size ||
      eh.e_shnum > (size - eh.e_shoff) / sizeof(Elf64_Shdr)) {
    return nullptr;
  }
  auto section = [&](size_t i) {
    Elf64_Shdr sh;
    std::memcpy(&sh, image + eh.e_shoff + i * sizeof(Elf64_Shdr), sizeof sh);
    return sh;
  };
  for (size_t i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr symtab = section(i);
    if (symtab.sh_type != SHT_SYMTAB || symtab.sh_link >= eh.e_shnum) continue;
    Elf64_Shdr strtab = section(symtab.sh_link);
    if (symtab.sh_offset > size || symtab.sh_size > size - symtab.sh_offset ||
        strtab.sh_offset > size || strtab.sh_size > size - strtab.sh_offset ||
        strtab.sh_size == 0 || image[strtab.sh_offset + strtab.sh_size - 1] != '\0') {
      return nullptr;
    }
    auto* table = new FunctionTable;
    table->names = image + strtab.sh_offset;
    table->names_size = strtab.sh_size;
    size_t count = symtab.sh_size / sizeof(Elf64_Sym);
    for (size_t k = 0; k < count; ++k) {
      Elf64_Sym sym;
      std::memcpy(&sym, image + symtab.sh_offset + k * sizeof(Elf64_Sym), sizeof sym);
      if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_shndx == SHN_UNDEF ||
          sym.st_value == 0 || sym.st_size == 0 || sym.st_name == 0 ||
          sym.st_name >= strtab.sh_size) {
        continue;
      }
      table->entries.push_back({bias + sym.st_value, sym.st_size, sym.st_name});
    }
    std::sort(table->entries.begin(), table->entries.end(),
              [](const FunctionTable::Entry& a, const FunctionTable::Entry& b) {
                return a.start < b.start;
              });
    return table;
  }
  return nullptr;
}

// Reads the running program's table (once; later calls wait for the first).
const FunctionTable* programFunctions() {
  static const FunctionTable* table = [] () -> const FunctionTable* {
    int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    void* image = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
      image = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    }
    ::close(fd);
    if (image == MAP_FAILED) return nullptr;
    uintptr_t bias = 0;
    dl_iterate_phdr(firstObjectBias, &bias);
    const FunctionTable* t =
        readFunctionTable(static_cast<const char*>(image), static_cast<size_t>(st.st_size), bias);
    if (t == nullptr) ::munmap(image, static_cast<size_t>(st.st_size));
    return t;
  }();
  function_table.store(table, std::memory_order_release);
  return table;
}

// The name of the program's function holding pc, or nullptr (pc outside
// the program, or the table not read yet). Safe in a signal handler.
const char* programFunctionAt(uintptr_t pc) {
  const FunctionTable* t = function_table.load(std::memory_order_acquire);
  if (t == nullptr) return nullptr;
  auto it = std::upper_bound(t->entries.begin(), t->entries.end(), pc,
                             [](uintptr_t v, const FunctionTable::Entry& e) { return v < e.start; });
  if (it == t->entries.begin()) return nullptr;
  --it;
  if (pc - it->start >= it->size) return nullptr;
  return t->names + it->name;
}

// The function's name from the program's own table when it is there (the
// libraries' names from libbacktrace's tables), its file and line from the
// debug information, whose tables the first call reads.
FrameInfo describe(backtrace_state* state, uintptr_t pc) {
  FrameInfo info;
  info.name = programFunctionAt(pc);
  if (info.name == nullptr) backtrace_syminfo(state, pc, symbolOf, ignoreError, &info);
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
  // Captures outside a fatal signal take turns. libbacktrace lets threads
  // share its state, by atomics in its own code, which no sanitizer build
  // compiles: the thread sanitizer would see the tables one capture reads
  // in (the debug information, on first use) as read by another without
  // order. Recursive: a capture that fails on its way ends in terminate,
  // which captures again on the same thread.
  static std::recursive_mutex mu;
  std::lock_guard lock(mu);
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

void prepareStack() { (void)programFunctions(); }

std::string programFunctionName(const void* pc) {
  const char* name = programFunctionAt(reinterpret_cast<uintptr_t>(pc));
  return name != nullptr ? std::string(name) : std::string();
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
  // Reading the symbol table of a program this size takes some
  // milliseconds of CPU and a few megabytes: the program's start need not
  // share its cores with it, so it waits for the first page and then runs
  // at the lowest priority. Stopped (if it has not begun) and joined at exit.
  // What it waits on is made first, so that it is destroyed after the
  // thread has been joined: a program that ends before the release would
  // otherwise destroy the condition the thread still waits on.
  Preparation& p = preparation();
  static std::jthread preparing([&p](std::stop_token stop) {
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
