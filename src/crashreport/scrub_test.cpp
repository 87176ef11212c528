#include "crashreport/scrub.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "crashreport/report.h"

namespace kestrova::crashreport {
namespace {

struct ScrubCase {
  const char* name;
  std::string in;
  std::string want;
  std::vector<std::string> literals = {};
};

void PrintTo(const ScrubCase& c, std::ostream* os) { *os << c.name; }

class ScrubTable : public ::testing::TestWithParam<ScrubCase> {};

TEST_P(ScrubTable, Scrubs) {
  const ScrubCase& c = GetParam();
  EXPECT_EQ(Scrub(c.in, c.literals), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ScrubTable,
    ::testing::Values(
        ScrubCase{"empty", "", ""},
        ScrubCase{"invalid_utf8_replaced", "a\xff\xfe" "b", "a\xEF\xBF\xBD" "b"},
        ScrubCase{"short_literal_ignored", "ab cd", "ab cd", {"  ab  "}},
        ScrubCase{"literal_any_case", "Maria Silva applied", "<redacted> Silva applied", {"MARIA"}},
        ScrubCase{"literal_dot_is_literal", "a.b.c axbxc", "<redacted> axbxc", {"a.b.c"}},
        ScrubCase{"literals_in_order", "Maria Silva", "<redacted>", {"Maria Silva", "Silva"}},
        ScrubCase{"literal_non_ascii", "JOÃO applied", "<redacted> applied", {"joão"}},
        ScrubCase{"literal_query_escaped",
                  "google_jobs/gl=se&location=gothenburg%2c+sweden&q=Engineer: not signed in",
                  "google_jobs/gl=se&location=<redacted>&q=Engineer: not signed in",
                  {"Gothenburg, Sweden"}},
        ScrubCase{"literal_path_escaped", "GET /find/Gothenburg%2C%20Sweden failed",
                  "GET /find/<redacted> failed", {"Gothenburg, Sweden"}},
        ScrubCase{"literal_escaped_non_ascii", "q=S%C3%A3o+Paulo", "q=<redacted>", {"São Paulo"}},
        ScrubCase{"named_secret_equals", "login password=hunter2 ok", "login password=<redacted> ok"},
        ScrubCase{"named_secret_json", R"({"api_key": "abc123", "n": 1})",
                  R"({"api_key": "<redacted>", "n": 1})"},
        ScrubCase{"named_secret_cookie", "cookie: sid=abc; other", "cookie: <redacted>; other"},
        ScrubCase{"bearer_header", "Authorization: Bearer abcdef123456",
                  "Authorization: <redacted> <redacted>"},
        ScrubCase{"basic_alone", "sent basic dXNlcjpwYXNz", "sent basic <redacted>"},
        ScrubCase{"address_user_query_fragment",
                  "see https://user:pw@example.com/a/b?token=x#frag now",
                  "see https://example.com/a/b now"},
        ScrubCase{"address_without_path", "at https://u@example.com?x=1 then",
                  "at https://example.com then"},
        ScrubCase{"address_query_secret_gone_first", "cb https://x.com/cb?access_token=abc",
                  "cb https://x.com/cb"},
        ScrubCase{"jwt", "t eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl",
                  "t <redacted>"},
        ScrubCase{"api_key_keeps_mode", "key kv_live_ABCdef123456", "key kv_live_<redacted>"},
        ScrubCase{"session_token_keeps_kind", "kv_rt_abc-DEF_123 used", "kv_rt_<redacted> used"},
        ScrubCase{"provider_key", "stripe sk_live_4eC39HqLyjWDarjtT1zdp7dc", "stripe <redacted>"},
        ScrubCase{"email", "contact maria.silva@example.com.br please", "contact <email> please"},
        ScrubCase{"cpf_formatted", "CPF 529.982.247-25 enviado", "CPF <cpf> enviado"},
        ScrubCase{"cpf_bare_valid", "cpf=52998224725", "cpf=<cpf>"},
        ScrubCase{"cpf_bare_bad_check_digits", "ref 52998224726", "ref 52998224726"},
        ScrubCase{"cpf_inside_longer_number", "id 529982247250", "id 529982247250"},
        ScrubCase{"unix_home_at_start", "/home/maria/docs/cv.pdf", "~/docs/cv.pdf"},
        ScrubCase{"unix_home_after_quote", R"(open "/Users/maria/cv.pdf")", R"(open "~/cv.pdf")"},
        ScrubCase{"unix_home_file_address", "file:///home/maria/x.pdf", "file://~/x.pdf"},
        ScrubCase{"unix_home_glued_untouched", "x/home/maria/y", "x/home/maria/y"},
        ScrubCase{"windows_home_with_folder", R"(C:\Users\Maria\Documents\cv.pdf)",
                  R"(~\Documents\cv.pdf)"},
        ScrubCase{"windows_home_alone", R"(in C:\Users\Maria)", "in ~"},
        ScrubCase{"hex_run", "id 0123456789abcdef0123456789abcdef end", "id <redacted> end"},
        ScrubCase{"letters_only_run_stays", "abcdefghijabcdefghijabcdefghijabcdefghij",
                  "abcdefghijabcdefghijabcdefghijabcdefghij"},
        ScrubCase{"mixed_run_redacted", "abcdefghijabcdefghij1bcdefghijabcdefghij", "<redacted>"},
        ScrubCase{"digit_run_below_32_stays", "order 12345678901234567890",
                  "order 12345678901234567890"},
        ScrubCase{"digit_run_of_32_redacted", "n 12345678901234567890123456789012",
                  "n <redacted>"}),
    [](const ::testing::TestParamInfo<ScrubCase>& info) { return std::string(info.param.name); });

TEST(StripURL, KeepsSchemeHostAndPath) {
  EXPECT_EQ(stripURL("https://a:b@h.example:8443/p/q?x#y"), "https://h.example:8443/p/q");
  EXPECT_EQ(stripURL("https://h.example/"), "https://h.example/");
  EXPECT_EQ(stripURL("https://h.example#top"), "https://h.example");
}

TEST(ReportScrub, TouchesTextMembersOnly) {
  Report r{.InstallID = "maria-install", .Version = "maria", .OS = "linux", .Arch = "amd64",
           .Kind = "panic", .Context = "job maria", .Message = "Maria failed",
           .Stack = "at /home/maria/x", .Logs = {"maria said", "ok"},
           .Fingerprint = "maria"};
  r.Scrub({"maria"});
  EXPECT_EQ(r.Message, "<redacted> failed");
  EXPECT_EQ(r.Context, "job <redacted>");
  EXPECT_EQ(r.Stack, "at ~/x");
  EXPECT_EQ(r.Logs, (std::vector<std::string>{"<redacted> said", "ok"}));
  EXPECT_EQ(r.InstallID, "maria-install");
  EXPECT_EQ(r.Version, "maria");
  EXPECT_EQ(r.Fingerprint, "maria");
}

}  // namespace
}  // namespace kestrova::crashreport
