#include "crashreport/report.h"

#include <array>

#include "base/format.h"
#include "base/regex.h"
#include "base/text.h"

namespace kestrova::crashreport {
namespace {

constexpr std::array<std::string_view, 5> kKinds = {kKindPanic, kKindFatal, kKindFrontend,
                                                     kKindBreakage, kKindRunError};

const base::Regex& InstallIDSyntax() {
  static const base::Regex re = base::Regex::MustCompile(R"(^[A-Za-z0-9-]+$)");
  return re;
}

const base::Regex& OSArchSyntax() {
  static const base::Regex re = base::Regex::MustCompile(R"(^[a-z0-9_]+$)");
  return re;
}

// Valid UTF-8 with no control character (below U+0020, or U+007F).
bool printable(std::string_view s) {
  if (!base::ValidUTF8(s)) return false;
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool validOSArch(std::string_view s) {
  return !s.empty() && s.size() <= kMaxOSArch && OSArchSyntax().Match(s);
}

}  // namespace

std::string validUTF8(std::string_view text) {
  return base::ReplaceInvalidUTF8(text, "\xEF\xBF\xBD");
}

std::string cut(std::string_view text, size_t limit) {
  std::string s = validUTF8(text);
  if (s.size() <= limit) return s;
  size_t at = limit;
  while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
  s.resize(at);
  return s;
}

base::Status Report::Validate() const {
  std::vector<std::string> faults;
  if (InstallID.size() < kMinInstallID || InstallID.size() > kMaxInstallID ||
      !InstallIDSyntax().Match(InstallID)) {
    faults.push_back(base::Sprintf("installId must be %d to %d letters, digits or dashes",
                                   kMinInstallID, kMaxInstallID));
  }
  if (Version.empty() || Version.size() > kMaxVersion || !printable(Version)) {
    faults.push_back(base::Sprintf("version must be 1 to %d printable characters", kMaxVersion));
  }
  if (!validOSArch(OS)) faults.push_back("os is invalid");
  if (!validOSArch(Arch)) faults.push_back("arch is invalid");
  bool known_kind = false;
  for (std::string_view k : kKinds) known_kind = known_kind || Kind == k;
  if (!known_kind) {
    std::vector<std::string> names(kKinds.begin(), kKinds.end());
    faults.push_back("kind must be one of " + base::Join(names, ", "));
  }
  if (Context.size() > kMaxContext || !printable(Context)) {
    faults.push_back(
        base::Sprintf("context must be at most %d printable characters", kMaxContext));
  }
  if (base::TrimSpace(Message).empty() && base::TrimSpace(Stack).empty()) {
    faults.push_back("message or stack is required");
  }
  if (Message.size() > kMaxMessage || !base::ValidUTF8(Message)) {
    faults.push_back(
        base::Sprintf("message must be valid UTF-8 of at most %d bytes", kMaxMessage));
  }
  if (Stack.size() > kMaxStack || !base::ValidUTF8(Stack)) {
    faults.push_back(base::Sprintf("stack must be valid UTF-8 of at most %d bytes", kMaxStack));
  }
  if (Logs.size() > kMaxLogLines) {
    faults.push_back(base::Sprintf("at most %d log lines", kMaxLogLines));
  }
  for (const std::string& line : Logs) {
    if (line.size() > kMaxLogLine || !base::ValidUTF8(line)) {
      faults.push_back(
          base::Sprintf("log lines must be valid UTF-8 of at most %d bytes", kMaxLogLine));
      break;
    }
  }
  if (Fingerprint.size() > kMaxFingerprint) faults.push_back("fingerprint is too long");
  if (faults.empty()) return base::Ok();
  return base::Fail(base::Error::New(base::Join(faults, "; ")));
}

void Report::Truncate() {
  Version = cut(Version, kMaxVersion);
  Context = cut(Context, kMaxContext);
  Message = cut(Message, kMaxMessage);
  Stack = cut(Stack, kMaxStack);
  if (Logs.size() > kMaxLogLines) {
    Logs.erase(Logs.begin(), Logs.end() - static_cast<std::ptrdiff_t>(kMaxLogLines));
  }
  for (std::string& line : Logs) line = cut(line, kMaxLogLine);
}

}  // namespace kestrova::crashreport
