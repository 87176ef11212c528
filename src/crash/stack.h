#pragma once
// The calling thread's stack as a thread dump, in the form the fingerprint's
// frame reader takes (crashreport/fingerprint.h): a header line
// "thread <id> [running]:", then per frame the function's name and a
// tab-indented location line ("\t/src/x.cpp:12", or "\tpc=0x…" without
// debug information). Names come from the program's symbol table (so
// functions in anonymous namespaces keep their enclosing namespace), read
// into a compact table of its own, and file:line from its debug
// information through libbacktrace, whose tables are read by the first
// dump that needs them (so a program that never dumps never holds them).
#include <chrono>
#include <string>
#include <string_view>

namespace kestrova::crash {

// How long prepareStackSoon waits for startStackPreparation.
inline constexpr std::chrono::seconds kStackPreparationDelay{5};

// The dump of the calling thread, names demangled.
std::string stackText();

// Reads the program's function table once, so that writeStackSafe has the
// names a fingerprint is made of without building anything inside a signal
// handler. The file and line tables are left to the first dump: a fatal
// signal's handler builds them itself (libbacktrace takes its memory with
// mmap there, which a signal handler may call); a dump whose line tables
// cannot be built still names its frames.
void prepareStack();
// prepareStack on a thread of its own, once, at the lowest priority, after
// startStackPreparation or, at the latest, kStackPreparationDelay after
// this call; until it is done, a fatal signal's handler takes the names
// from libbacktrace's tables too.
void prepareStackSoon();
// Lets the preparation prepareStackSoon holds back start now (the program's
// first page is up). Harmless before prepareStackSoon or called again.
void startStackPreparation();

// The dump of the calling thread written to each of the given files (fd -1
// skipped), names as they are in the symbol table (not demangled). Makes no
// heap allocation of its own: usable from a fatal-signal handler once
// prepareStack has run.
void writeStackSafe(int fd1, int fd2);

// The symbol of the program's own function holding pc, as in the symbol
// table (not demangled), or empty when pc lies outside the program or
// prepareStack has not run.
std::string programFunctionName(const void* pc);

// A symbol's readable name: demangled, without the suffix of a compiler-made
// copy of the function (".cold", ".isra.0", ...).
std::string readableName(std::string_view symbol);

// A dump written by writeStackSafe with its function names made readable
// (read back at the next start, where demangling is safe). Readable names
// also keep scrubbing from taking a long mangled name for a token.
std::string demangleDump(std::string_view dump);

}  // namespace kestrova::crash
