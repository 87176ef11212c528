/*
 * Checks the two halves of the comparison separately, each with a table of named cases: first
 * which requests yield fields and which yield nullopt, then which posted maps count as rewritten.
 * The second test builds its maps by hand and so does not depend on the parsers.
 */
#include "apply/guard/held_fields.h"

#include <gtest/gtest.h>

#include "base/hash.h"

namespace kestrova::apply {
namespace {

namespace json = base::json;

// Builds the usual POST with its body in postData. Cases that need another method, data entries or
// a missing key write out their JSON instead.
json::Value request(std::string type, std::string body) {
  return {{"method", "POST"}, {"headers", {{"Content-Type", type}}}, {"postData", body}};
}

TEST(PostedFieldsTest, ReadsFormFieldsOnly) {
  // One body covers several rules: a file part between two text parts, a header name in lower
  // case, a value with a line break inside, a repeated name, and a line break after the closing
  // delimiter, which the parser never reaches.
  const std::string multi = "--XyZ\r\nContent-Disposition: form-data; name=\"email\"\r\n\r\nmaria@example.com\r\n"
                            "--XyZ\r\nContent-Disposition: form-data; name=\"cv\"; filename=\"cv.pdf\"\r\n"
                            "Content-Type: application/pdf\r\n\r\n%PDF\r\n"
                            "--XyZ\r\ncontent-disposition: form-data; name=\"why\"\r\n\r\nline one\r\nline two\r\n"
                            "--XyZ\r\nContent-Disposition: form-data; name=\"k\"\r\n\r\na\r\n"
                            "--XyZ\r\nContent-Disposition: form-data; name=\"k\"\r\n\r\nb\r\n--XyZ--\r\n";
  using fields = std::map<std::string, std::vector<std::string>>;
  // `want` is an optional so that a readable form with no fields, fields{}, stays distinct from a
  // request that cannot be read as a form, nullopt. The GET without a query and the JSON body show
  // the two side by side.
  struct Case {
    std::string name;
    json::Value req;
    std::optional<fields> want;
  } cases[] = {
      {"urlencoded", request("application/x-www-form-urlencoded", "email=maria%40example.com&n=Maria+Silva&k=a&k=b&e="),
       fields{{"email", {"maria@example.com"}}, {"n", {"Maria Silva"}}, {"k", {"a", "b"}}, {"e", {""}}}},
      {"urlencoded with a charset", request("application/x-www-form-urlencoded; charset=UTF-8", "a=1"),
       fields{{"a", {"1"}}}},
      {"multipart, file parts left out", request("multipart/form-data; boundary=XyZ", multi),
       fields{{"email", {"maria@example.com"}}, {"why", {"line one\r\nline two"}}, {"k", {"a", "b"}}}},
      {"multipart, a quoted boundary", request("multipart/form-data; boundary=\"XyZ\"", multi),
       fields{{"email", {"maria@example.com"}}, {"why", {"line one\r\nline two"}}, {"k", {"a", "b"}}}},
      {"the data entries as the browser gives them",
       {{"headers", {{"content-type", "application/x-www-form-urlencoded"}}},
        {"postData", "ignored=1"},
        {"postDataEntries", json::Value::array({{{"bytes", base::Base64Encode("a=1&")}}, json::Value::object(),
                                                {{"bytes", base::Base64Encode("b=2")}}})}},
       fields{{"a", {"1"}}, {"b", {"2"}}}},
      {"text/plain, a text area's lines kept together",
       request("text/plain", "email=maria@example.com\r\nwhy=line one\r\nline two\r\nk=a\r\nk=b=c\r\ne=\r\n"),
       fields{{"email", {"maria@example.com"}}, {"why", {"line one\r\nline two"}}, {"k", {"a", "b=c"}}, {"e", {""}}}},
      {"a GET's query, whatever its type",
       {{"method", "get"}, {"url", "http://127.0.0.1:8080/apply?email=maria%40example.com&n=Maria+Silva"},
        {"headers", {{"Content-Type", "text/plain"}}}},
       fields{{"email", {"maria@example.com"}}, {"n", {"Maria Silva"}}}},
      {"a GET without a query", {{"method", "GET"}, {"url", "http://127.0.0.1:8080/thanks"}}, fields{}},
      {"JSON a script posts", request("application/json", "{\"email\":\"x\"}"), std::nullopt},
      {"no type", {{"postData", "a=1"}}, std::nullopt},
      {"no body", {{"headers", {{"Content-Type", "application/x-www-form-urlencoded"}}}}, std::nullopt},
      {"a bad escape", request("application/x-www-form-urlencoded", "a=%zz"), std::nullopt},
      {"multipart cut short", request("multipart/form-data; boundary=XyZ", "--XyZ\r\nContent-Disposition: form-data"),
       std::nullopt},
  };
  // The case name is printed on failure, since the loop gives every case the same source line.
  for (const Case& c : cases) EXPECT_EQ(postedFields(c.req), c.want) << c.name;
}

// Differences are identified by label here, so each held field needs a label of its own.
TEST(HeldDifferencesTest, OnlyAnotherValueUnderAHeldName) {
  // The four fields stand for different shapes: a single value, several values in order, a group
  // with nothing ticked, and a text with a bare LF. The last is posted as "one\r\ntwo" in the
  // first case and must still match.
  const std::vector<heldField> held = {
      {.Name = "email", .Values = {"maria@example.com"}, .Shown = {.Label = "E-mail", .Want = "maria@example.com"}},
      {.Name = "k", .Values = {"a", "b"}, .Shown = {.Label = "Languages", .Want = "C++, Go"}},
      {.Name = "terms", .Values = {}, .Shown = {.Label = "Newsletter"}},
      {.Name = "why", .Values = {"one\ntwo"}, .Shown = {.Label = "Why"}},
  };
  using fields = std::map<std::string, std::vector<std::string>>;
  // An empty `want` means nothing was rewritten. That holds for equal values, for held names the
  // request leaves out and for names that are not held, such as "token". Dropping "b" from "k" or
  // adding "x" to "email" is reported even though the other values still match.
  struct Case {
    std::string name;
    fields posted;
    std::vector<std::string> want;  // labels
  } cases[] = {
      {"as confirmed", {{"email", {"maria@example.com"}}, {"k", {"a", "b"}}, {"why", {"one\r\ntwo"}}}, {}},
      {"a name the request leaves out", {{"k", {"a", "b"}}}, {}},
      {"other names", {{"token", {"abc"}}}, {}},
      {"rewritten", {{"email", {"mallory@example.com"}}, {"k", {"a", "b"}}}, {"E-mail"}},
      {"a box ticked on the way", {{"terms", {"on"}}}, {"Newsletter"}},
      {"one choice dropped", {{"k", {"a"}}}, {"Languages"}},
      {"a value added", {{"email", {"maria@example.com", "x"}}}, {"E-mail"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const FormDifference& d : heldDifferences(held, c.posted)) {
      got.push_back(d.Label);
      EXPECT_EQ(d.Reason, "rewritten") << c.name;
    }
    // Compares the whole list, so an extra difference fails the case as surely as a missing one.
    EXPECT_EQ(got, c.want) << c.name;
  }
  // Only "email" is posted, so the other three held names are passed over and one difference
  // remains. It must carry both sides: Want from the held field's Shown, Have from the request.
  std::vector<FormDifference> d = heldDifferences(held, {{"email", {"mallory@example.com"}}});
  // Stops the test here if the count is off, as the lines below index the first element.
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].Want, "maria@example.com");
  EXPECT_EQ(d[0].Have, "mallory@example.com");
}

}  // namespace
}  // namespace kestrova::apply
