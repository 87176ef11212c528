/*
 * Exercises Validate and Valid at the edges of their rules and checks the JSON form of both types.
 * The main table starts each case from the same valid request, changes what the case is about, and
 * compares the returned error by identity and by text. Further tests cover what Validate leaves in
 * the object, the fixed wording of the errors, and a reply with an unknown field.
 */
#include "feedback/feedback.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace kestrova::feedback {
namespace {

constexpr const char* kID = "123e4567-e89b-12d3-a456-426614174000";

// Passes every rule as it stands, so a failure after an edit comes from that edit.
Request Good() {
  return Request{.SubmissionID = kID,
                 .Kind = "bug",
                 .Title = "Crash on start",
                 .Body = "It crashed.",
                 .Version = "1.4.2",
                 .OS = "linux"};
}

// n counts repetitions, not bytes: Repeat("é", 160) is 160 code points but 320 bytes, which tells
// a limit in characters from one in bytes.
std::string Repeat(std::string_view s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// The limits are met from both sides: 160 characters pass and 161 fail, 80 bytes pass and 81 fail.
// The 81-byte OS is 40 two-byte letters plus "x", just 41 characters, so it fails because that
// rule counts bytes.
TEST(Validate, RulesAtTheirLimits) {
  struct Case {
    std::string name;
    void (*edit)(Request&);
    const base::Error* want;  // nullptr: valid
  } cases[] = {
      {"good", [](Request&) {}, nullptr},
      {"v2 prefix and upper-case hex", [](Request& r) { r.SubmissionID = "v2:123E4567-E89B-12D3-A456-426614174ABC"; }, nullptr},
      {"other prefix", [](Request& r) { r.SubmissionID = std::string("v3:") + kID; }, &ErrSubmissionID},
      {"id with a blank after it", [](Request& r) { r.SubmissionID = std::string(kID) + " "; }, &ErrSubmissionID},
      {"id with a line feed after it", [](Request& r) { r.SubmissionID = std::string(kID) + "\n"; }, &ErrSubmissionID},
      {"id not hex", [](Request& r) { r.SubmissionID = "123e4567-e89b-12d3-a456-42661417400g"; }, &ErrSubmissionID},
      {"empty id", [](Request& r) { r.SubmissionID = ""; }, &ErrSubmissionID},
      {"feedback", [](Request& r) { r.Kind = "feedback"; }, nullptr},
      {"feature", [](Request& r) { r.Kind = "feature"; }, nullptr},
      {"kind in capitals", [](Request& r) { r.Kind = "Bug"; }, &ErrKind},
      {"no kind", [](Request& r) { r.Kind = ""; }, &ErrKind},
      {"160 accented characters", [](Request& r) { r.Title = Repeat("é", 160); }, nullptr},
      {"161 characters", [](Request& r) { r.Title = Repeat("a", 161); }, &ErrTitle},
      {"line break inside the title", [](Request& r) { r.Title = "one\ntwo"; }, &ErrTitle},
      {"carriage return inside the title", [](Request& r) { r.Title = "one\rtwo"; }, &ErrTitle},
      {"line break at the end of the title", [](Request& r) { r.Title = "one line\n"; }, nullptr},
      {"blank title", [](Request& r) { r.Title = " \t "; }, &ErrTitle},
      {"title not UTF-8", [](Request& r) { r.Title = "bad \xff byte"; }, &ErrTitle},
      {"body of white space", [](Request& r) { r.Body = " \n\t "; }, &ErrBody},
      {"8000 characters", [](Request& r) { r.Body = Repeat("ã", 8000); }, nullptr},
      {"8001 characters", [](Request& r) { r.Body = Repeat("a", 8001); }, &ErrBody},
      {"body not UTF-8", [](Request& r) { r.Body = "\xc3"; }, &ErrBody},
      {"lines in the body", [](Request& r) { r.Body = "one\ntwo\r\nthree"; }, nullptr},
      {"80-byte version", [](Request& r) { r.Version = std::string(80, '1'); }, nullptr},
      {"81-byte version", [](Request& r) { r.Version = std::string(81, '1'); }, &ErrAppContext},
      {"version with a line break", [](Request& r) { r.Version = "1.0\n"; }, &ErrAppContext},
      {"81-byte OS", [](Request& r) { r.OS = Repeat("é", 40) + "x"; }, &ErrAppContext},
      {"empty context", [](Request& r) { r.Version = r.OS = ""; }, nullptr},
      {"first failure wins", [](Request& r) { r.Kind = ""; r.Title = ""; r.SubmissionID = "x"; }, &ErrSubmissionID},
  };
  for (const Case& c : cases) {
    // A new request for each case, because both the edit and Validate's trimming change it.
    Request r = Good();
    c.edit(r);
    base::Status s = r.Validate();
    if (c.want == nullptr) {
      // The streamed text is evaluated only when the expectation fails, so s.error() is not called
      // on a success.
      EXPECT_TRUE(s.has_value()) << c.name << ": " << s.error().Message();
    } else {
      // ASSERT leaves the test here, since the next lines read an error that a success does not
      // have.
      ASSERT_FALSE(s.has_value()) << c.name;
      EXPECT_TRUE(base::Is(s.error(), *c.want)) << c.name << ": " << s.error().Message();
      EXPECT_EQ(s.error().Message(), c.want->Message()) << c.name;
    }
  }
}

TEST(Validate, TrimsTitleAndBodyInPlace) {
  Request r = Good();
  // The trailing line feed is trimmed before the one-line rule looks at the title, so this passes.
  r.Title = "  Crash on start\n";
  r.Body = "\tIt crashed.  ";
  ASSERT_TRUE(r.Validate().has_value());
  EXPECT_EQ(r.Title, "Crash on start");
  EXPECT_EQ(r.Body, "It crashed.");
}

TEST(Validate, ErrorTextsAreThePlainMessages) {
  EXPECT_EQ(ErrSubmissionID.Message(), "invalid submission ID");
  EXPECT_EQ(ErrKind.Message(), "choose feedback, bug or feature");
  EXPECT_EQ(ErrTitle.Message(), "title must be one line of 1 to 160 characters");
  EXPECT_EQ(ErrBody.Message(), "description must be 1 to 8000 characters");
  EXPECT_EQ(ErrAppContext.Message(), "invalid app context");
}

// The line feed case shows that the pattern covers the whole text: a "$" that also matched before
// a final line feed would let it through.
TEST(Receipt, ValidIdentifiers) {
  struct Case {
    std::string id;
    bool valid;
  } cases[] = {
      {"FB-123", true},
      {"A-1", true},
      {"ABCDEFGHIJKLMNOPQRST-123456789012", true},  // 20 letters, 12 digits
      {"ABCDEFGHIJKLMNOPQRSTU-1", false},           // 21 letters
      {"FB-1234567890123", false},
      {"fb-123", false},
      {"FB123", false},
      {"1B-123", false},
      {"FB-", false},
      {"FB-123\n", false},
      {" FB-123", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Receipt{c.id}.Valid(), c.valid) << c.id;
}

TEST(Request, JSONForm) {
  auto text = base::json::Marshal(Good());
  ASSERT_TRUE(text.has_value());
  // The text is compared whole, so the names and order of the fields are fixed here too.
  EXPECT_EQ(*text, std::string(R"({"submissionId":")") + kID +
                       R"(","kind":"bug","title":"Crash on start","body":"It crashed.","version":"1.4.2","os":"linux"})");
  // The unknown field "extra" must not make the reply fail.
  Receipt rc;
  ASSERT_TRUE(base::json::Unmarshal(R"({"identifier":"FB-42","extra":1})", rc).has_value());
  EXPECT_EQ(rc.Identifier, "FB-42");
  EXPECT_TRUE(rc.Valid());
}

}  // namespace
}  // namespace kestrova::feedback
