#include "crashreport/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova::crashreport {
namespace {

Report Valid() {
  return Report{.InstallID = "install-1234", .Version = "1.2.3", .OS = "linux", .Arch = "amd64",
                .Kind = "panic", .Context = "binding", .Message = "boom", .Stack = "thread 1"};
}

std::string Fault(const Report& r) {
  base::Status s = r.Validate();
  return s ? std::string("ok") : s.error().Message();
}

TEST(Validate, AcceptsAGoodReport) { EXPECT_EQ(Fault(Valid()), "ok"); }

TEST(Validate, EachRule) {
  struct Case {
    const char* name;
    void (*change)(Report&);
    std::string want;
  };
  const Case cases[] = {
      {"install_short", [](Report& r) { r.InstallID = "abc"; },
       "installId must be 8 to 64 letters, digits or dashes"},
      {"install_syntax", [](Report& r) { r.InstallID = "install_1234"; },
       "installId must be 8 to 64 letters, digits or dashes"},
      {"version_empty", [](Report& r) { r.Version = ""; },
       "version must be 1 to 64 printable characters"},
      {"version_control", [](Report& r) { r.Version = "1.0\x7f"; },
       "version must be 1 to 64 printable characters"},
      {"os", [](Report& r) { r.OS = "Linux"; }, "os is invalid"},
      {"arch", [](Report& r) { r.Arch = std::string(17, 'a'); }, "arch is invalid"},
      {"kind", [](Report& r) { r.Kind = "oops"; },
       "kind must be one of panic, fatal, frontend, breakage, run_error"},
      {"context", [](Report& r) { r.Context = "a\tb"; },
       "context must be at most 128 printable characters"},
      {"empty_context_ok", [](Report& r) { r.Context = ""; }, "ok"},
      {"non_ascii_context_ok", [](Report& r) { r.Context = "vaga é"; }, "ok"},
      {"nothing_said", [](Report& r) { r.Message = " \n"; r.Stack = "\t"; },
       "message or stack is required"},
      {"message_long", [](Report& r) { r.Message = std::string(4097, 'x'); },
       "message must be valid UTF-8 of at most 4096 bytes"},
      {"stack_invalid", [](Report& r) { r.Stack = "\xff"; },
       "stack must be valid UTF-8 of at most 131072 bytes"},
      {"fingerprint", [](Report& r) { r.Fingerprint = std::string(65, 'a'); },
       "fingerprint is too long"},
  };
  for (const Case& c : cases) {
    Report r = Valid();
    c.change(r);
    EXPECT_EQ(Fault(r), c.want) << c.name;
  }
}

TEST(Validate, JoinsEveryFaultInOrder) {
  Report r = Valid();
  r.Kind = "oops";
  r.OS = "";
  EXPECT_EQ(Fault(r), "os is invalid; kind must be one of panic, fatal, frontend, breakage, run_error");
}

TEST(Validate, LineFaultsOnceEach) {
  Report r = Valid();
  r.Logs.assign(201, "line");
  r.Logs[3] = std::string(1025, 'x');
  r.Logs[7] = "bad \xc3";
  EXPECT_EQ(Fault(r),
            "at most 200 log lines; log lines must be valid UTF-8 of at most 1024 bytes");
}

TEST(Truncate, CutsOnCharacterBoundaries) {
  Report r = Valid();
  // Bytes 4096 and 4097 (counting from 1) are one two-byte character.
  r.Message = std::string(4095, 'a') + "é" + std::string(903, 'b');
  ASSERT_EQ(r.Message.size(), 5000u);
  r.Truncate();
  EXPECT_EQ(r.Message, std::string(4095, 'a'));
}

TEST(Truncate, LimitsEveryMember) {
  Report r = Valid();
  r.Version = std::string(70, 'v');
  r.Context = std::string(130, 'c');
  r.Stack = std::string(131073, 's');
  for (int i = 0; i < 205; ++i) r.Logs.push_back("line " + std::to_string(i));
  r.Logs.back() = std::string(2000, 'x');
  r.InstallID = std::string(100, 'i');
  r.Truncate();
  EXPECT_EQ(r.Version.size(), 64u);
  EXPECT_EQ(r.Context.size(), 128u);
  EXPECT_EQ(r.Stack.size(), 131072u);
  ASSERT_EQ(r.Logs.size(), 200u);
  EXPECT_EQ(r.Logs.front(), "line 5");
  EXPECT_EQ(r.Logs.back().size(), 1024u);
  EXPECT_EQ(r.InstallID.size(), 100u);  // not touched
}

TEST(Truncate, ShortTextStillLosesInvalidBytes) {
  EXPECT_EQ(cut("a\xff\xff" "b", 100), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(cut("abc", 3), "abc");
  EXPECT_EQ(cut("abcd", 3), "abc");
}

TEST(ReportJSON, KeysInOrderEmptiesLeftOut) {
  Report r = Valid();
  r.Context = "";
  r.OccurredAt = base::Date(2026, 1, 2, 3, 4, 5, 500000000, base::Location::UTC());
  auto text = base::json::Marshal(r);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            R"({"installId":"install-1234","version":"1.2.3","os":"linux","arch":"amd64",)"
            R"("kind":"panic","message":"boom","stack":"thread 1",)"
            R"("occurredAt":"2026-01-02T03:04:05.5Z"})");
  r.Logs = {"a"};
  r.Fingerprint = "f";
  r.Context = "c";
  Report back;
  ASSERT_TRUE(base::json::Unmarshal(*base::json::Marshal(r), back));
  EXPECT_EQ(back, r);
}

}  // namespace
}  // namespace kestrova::crashreport
