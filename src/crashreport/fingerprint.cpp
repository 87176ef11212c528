#include "crashreport/fingerprint.h"

#include <array>

#include "base/hash.h"
#include "base/regex.h"
#include "base/text.h"
#include "crashreport/report.h"

namespace kestrova::crashreport {
namespace {

constexpr size_t kMaxFrames = 8;
constexpr size_t kMaxNormMessage = 200;

struct FingerprintPatterns {
  base::Regex numbers = base::Regex::MustCompile(R"re(0x[0-9a-fA-F]+|\d+)re");
  base::Regex uuid = base::Regex::MustCompile(
      R"re((?i)\b[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\b)re");
  base::Regex colon_id = base::Regex::MustCompile(R"re(\b([a-z_]+:[^\s:]+):[^\s:]+)re");
  base::Regex address_host = base::Regex::MustCompile(
      R"re((?i)\b[a-z][a-z0-9+.-]*://([^/\s"'<>()\[\]{}]+)[^\s"'<>()\[\]{}]*)re");
  base::Regex script_line = base::Regex::MustCompile(
      R"re(^\s*(?:at\s+)?(?:(?:async\s+)?([^\s@(]+)\s*\(|([^\s@(]*)@)?\(?([^\s()]+?)(?::\d+)?(?::\d+)?\)?\s*$)re");
  base::Regex content_hash = base::Regex::MustCompile(R"re([-.][A-Za-z0-9_-]{8,}(\.[a-z]+)$)re");
};

const FingerprintPatterns& fingerprintPatterns() {
  static const FingerprintPatterns* p = new FingerprintPatterns();
  return *p;
}

// Names that are not the program's own: the C++ run time, the standard
// library and the C library (demangled and mangled spellings), the test
// harness, the stack capture itself, and the crash-reporting package.
constexpr std::array<std::string_view, 37> kForeignPrefixes = {
    "std::", "__gnu_cxx::", "__cxxabiv1::", "testing::", "kestrova::crash::",
    "__cxa_", "__gxx_", "_Unwind_", "__libc_", "__GI_", "__restore_rt", "__pthread",
    "pthread_", "start_thread", "clone", "__clone", "_start", "raise", "abort", "gsignal",
    "backtrace_", "_ZSt", "_ZNSt", "_ZNKSt", "_ZZSt", "_ZZNSt", "_ZZNKSt", "_ZN9__gnu_cxx",
    "_ZNK9__gnu_cxx", "_ZN10__cxxabiv1", "_ZN7testing", "_ZNK7testing", "_ZZN7testing",
    "_ZN8kestrova5crash", "_ZNK8kestrova5crash", "_ZZN8kestrova5crash", "_ZZNK8kestrova5crash",
};

// The qualified name inside a demangled signature: without the qualifiers
// of a member function and without the return type a template's name
// starts with ("void std::__invoke_impl<...>" reads "std::__invoke_impl<...>").
std::string_view qualifiedPart(std::string_view name) {
  for (bool again = true; again;) {
    again = false;
    for (std::string_view q : {" const", " volatile", " &&", " &", " noexcept"}) {
      if (name.ends_with(q)) {
        name.remove_suffix(q.size());
        again = true;
      }
    }
  }
  int depth = 0;
  size_t last_space = std::string_view::npos;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '<' || c == '(' || c == '[' || c == '{') ++depth;
    else if ((c == '>' || c == ')' || c == ']' || c == '}') && depth > 0) --depth;
    else if (c == ' ' && depth == 0) last_space = i;
  }
  return last_space == std::string_view::npos ? name : name.substr(last_space + 1);
}

bool foreign(std::string_view name) {
  if (name == "?" || name == "??") return true;
  std::string_view q = qualifiedPart(name);
  for (std::string_view p : kForeignPrefixes) {
    if (name.starts_with(p) || q.starts_with(p)) return true;
  }
  return false;
}

// The name before the final balanced parenthesised group of a line that
// ends with ")"; the line itself when it does not or the group is open.
std::string_view dropFinalGroup(std::string_view line) {
  if (!line.ends_with(')')) return line;
  int depth = 0;
  for (size_t i = line.size(); i-- > 0;) {
    if (line[i] == ')') {
      ++depth;
    } else if (line[i] == '(') {
      if (--depth == 0) return line.substr(0, i);
    }
  }
  return line;
}

std::string runErrorMessage(std::string_view message) {
  const FingerprintPatterns& p = fingerprintPatterns();
  std::string s = p.address_host.ReplaceAll(message, "${1}");
  s = p.uuid.ReplaceAllLiteral(s, "UUID");
  s = p.colon_id.ReplaceAll(s, "${1}");
  return s;
}

}  // namespace

std::string normMessage(std::string_view message) {
  std::string s = base::TrimSpace(message);
  if (size_t nl = s.find('\n'); nl != std::string::npos) s.resize(nl);
  s = fingerprintPatterns().numbers.ReplaceAllLiteral(s, "N");
  return cut(s, kMaxNormMessage);
}

std::vector<std::string> stackFrames(std::string_view stack) {
  std::vector<std::string> frames;
  bool in_section = false;
  for (std::string_view line : base::Split(stack, "\n")) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (line.starts_with(kThreadHeader)) {
      if (!frames.empty()) break;
      in_section = true;
      continue;
    }
    if (!in_section) continue;
    if (base::TrimSpace(line).empty()) {
      if (!frames.empty()) break;
      continue;
    }
    if (line.front() == '\t' || line.front() == ' ') continue;
    std::string_view name = line;
    if (name.starts_with("created by ")) name.remove_prefix(11);
    if (size_t in = name.find(" in thread "); in != std::string_view::npos) {
      name = name.substr(0, in);
    }
    name = dropFinalGroup(name);
    if (name.empty() || name.starts_with("panic") || foreign(name)) continue;
    frames.emplace_back(name);
    if (frames.size() == kMaxFrames) break;
  }
  return frames;
}

std::vector<std::string> scriptFrames(std::string_view stack) {
  const FingerprintPatterns& p = fingerprintPatterns();
  std::vector<std::string> frames;
  for (const std::string& raw : base::Split(stack, "\n")) {
    std::string line = base::TrimSpace(raw);
    if (line.empty()) continue;
    auto m = p.script_line.FindSubmatch(line);
    if (!m) continue;
    std::string fn = std::string((*m)[1]) + std::string((*m)[2]);
    std::string loc((*m)[3]);
    if (fn.empty() && loc.find('/') == std::string::npos && loc.find('.') == std::string::npos) {
      continue;
    }
    if (size_t slash = loc.rfind('/'); slash != std::string::npos) loc = loc.substr(slash + 1);
    loc = p.content_hash.ReplaceAll(loc, "${1}");
    frames.push_back(base::TrimSpace(fn + " " + loc));
    if (frames.size() == kMaxFrames) break;
  }
  return frames;
}

std::string Fingerprint(std::string_view kind, std::string_view message, std::string_view stack) {
  std::string input;
  if (kind == kKindBreakage) {
    input = std::string(kind) + "\n" + normMessage(message);
  } else if (kind == kKindRunError) {
    input = std::string(kind) + "\n" + normMessage(runErrorMessage(message));
  } else {
    bool script = kind == kKindFrontend;
    std::vector<std::string> frames = script ? scriptFrames(stack) : stackFrames(stack);
    std::vector<std::string> lines{std::string(kind)};
    if (script || frames.empty()) lines.push_back(normMessage(message));
    lines.insert(lines.end(), frames.begin(), frames.end());
    input = base::Join(lines, "\n");
  }
  return base::Sha256Hex(input);
}

}  // namespace kestrova::crashreport
