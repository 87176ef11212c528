#pragma once
// Fingerprints: one digest for reports of the same fault, so the intake can
// group them and the reporter can refuse repeats within a run.
//
// The digest input is the kind and then, by kind:
//   "breakage"   the message's first line with numbers as N;
//   "run_error"  the same, after addresses are reduced to their host, UUIDs
//                to "UUID" and colon-joined ids to their first two parts;
//   "frontend"   the normalised message and the first 8 frames of the
//                script stack (function and bundle file without its hash);
//   otherwise    the first 8 own frames of the thread dump (see
//                stackFrames), or the normalised message when there are none.
//
// The thread dump (what the crash reporter writes for a caught failure and
// the fatal handler for a dying process) has one section per thread:
//
//   thread 4711 [running]:
//   kestrova::pipeline::Service::runOnce(kestrova::base::Context const&)
//   	/src/pipeline/service.cpp:212
//   kestrova::pipeline::Service::loop()
//   	/src/pipeline/service.cpp:180
//
// a header line beginning "thread ", then per frame a function line (a
// demangled or mangled name, usually with its parameter list) and a location
// line indented by a tab. A line beginning "created by " names the function
// that started the thread.
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::crashreport {

// The word that opens each thread's section of a dump, with its blank.
inline constexpr std::string_view kThreadHeader = "thread ";

// 64 lower-case hex digits, from the scrubbed and truncated message and stack.
std::string Fingerprint(std::string_view kind, std::string_view message, std::string_view stack);

// Trimmed, first line only, every number "N", cut to 200 bytes.
std::string normMessage(std::string_view message);

// The first up to 8 own function names of the first section that has any:
// parameter lists dropped; names of the C++ run time and standard library,
// the test harness and the crash-reporting package skipped.
std::vector<std::string> stackFrames(std::string_view stack);

// The first up to 8 frames of a script stack ("at fn (file:1:2)" or
// "fn@file:1:2"), each "function file" with the file's folder and content
// hash removed.
std::vector<std::string> scriptFrames(std::string_view stack);

}  // namespace kestrova::crashreport
