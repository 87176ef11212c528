/*
 * Tests the path of a page call from message text through argument decoding to the JSON result,
 * then the generated scripts and the recorded type descriptions. Filter and Page are records made
 * for these tests; their JSON tables drive both decoding and description. The TypedBindings
 * fixture binds three methods afresh for each test, so a test may add or replace bindings without
 * affecting another.
 */
#include "platform/shell/bindings.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::shell {

// Its member names in JSON differ from those in C++, so expectations that say "minScore" prove
// that the table's keys are used.
struct Filter {
  std::string Query;
  int64_t MinScore = 0;
  std::vector<std::string> Sources;
};
KESTROVA_JSON(Filter, M("query", &Self::Query), M("minScore", &Self::MinScore),
              M("sources", &Self::Sources))

// A page of results with the filter that made it written into it, and a
// note left out when empty.
struct Page {
  Filter Asked;
  // Holds the same record type that is embedded above, so Filter is described both flattened into
  // Page and as a record of its own.
  std::vector<Filter> Others;
  std::string Note;
};
KESTROVA_JSON(Page, Embed(&Self::Asked), M("others", &Self::Others), M("note", &Self::Note, OmitEmpty))

namespace {

TEST(ParseCall, ReadsNameAndArguments) {
  base::Result<Call> c = ParseCall(R"({"id":7,"name":"ListJobs","args":[{"query":"x"},2]})");
  ASSERT_TRUE(c) << c.error().Message();
  EXPECT_EQ(c->Name, "ListJobs");
  // Args is the array's text, still undecoded; the types are applied only when a method is
  // invoked.
  EXPECT_EQ(c->Args, R"([{"query":"x"},2])");
  c = ParseCall(R"({"name":"Ping"})");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Args, "[]");
}

TEST(ParseCall, RefusesMalformedMessages) {
  // The messages are compared whole, because this text is what the page receives.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not json", "shell: page message is not JSON"},
      {"[1]", "shell: page message is not an object"},
      {R"({"args":[]})", "shell: page message names no method"},
      {R"({"name":""})", "shell: page message names no method"},
      {R"({"name":5})", "shell: page message names no method"},
      {R"({"name":"X","args":{"a":1}})", "shell: arguments of X are not a list"},
  };
  for (const auto& [in, want] : cases) {
    base::Result<Call> c = ParseCall(in);
    ASSERT_FALSE(c) << in;
    EXPECT_EQ(c.error().Message(), want);
    EXPECT_TRUE(base::Is(c.error(), ErrBadMessage));
  }
}

class TypedBindings : public ::testing::Test {
 protected:
  void SetUp() override {
    // Returns every decoded field as a string, so one comparison of the result shows what reached
    // the handler.
    b.Bind("Search", std::function([](Filter f, int64_t page) -> base::Result<std::vector<std::string>> {
             return std::vector<std::string>{f.Query, std::to_string(f.MinScore),
                                             std::to_string(f.Sources.size()), std::to_string(page)};
           }));
    b.Bind("Refuse", std::function([](std::string why) -> base::Status {
             return base::Fail(base::Error::New("refused: " + why));
           }));
    // Takes no arguments and returns only a status, which covers the empty parameter pack and the
    // void result.
    b.Bind("Accept", std::function([]() -> base::Status { return base::Ok(); }));
  }
  Bindings b;
};

TEST_F(TypedBindings, DecodesArgumentsAndEncodesTheResult) {
  base::Result<std::string> r =
      b.Invoke("Search", R"([{"query":"<dev>","minScore":70,"sources":["a","b"]},3])");
  ASSERT_TRUE(r) << r.error().Message();
  // The encoder writes angle brackets as escapes, and the raw string holds those escapes
  // literally. The "2" is the number of sources, the "3" the page argument.
  EXPECT_EQ(*r, R"(["\u003cdev\u003e","70","2","3"])");
}

TEST_F(TypedBindings, MissingTrailingArgumentsAreZero) {
  base::Result<std::string> r = b.Invoke("Search", "[]");
  ASSERT_TRUE(r) << r.error().Message();
  // Neither argument was sent: the empty query, score 0 and no sources come from a default Filter,
  // and the last "0" from the page number.
  EXPECT_EQ(*r, R"(["","0","0","0"])");
}

TEST_F(TypedBindings, BadArgumentsAreMessageErrors) {
  struct Case {
    std::string name, args, want;
  };
  // The cases fail at different stages: the argument count, decoding the first or second argument,
  // splitting the list, and finding the method. Argument numbers in the messages count from 1.
  const std::vector<Case> cases = {
      {"Search", R"([{},1,2])", "Search: takes 2 arguments, got 3"},
      {"Search", R"(["text"])", "Search: argument 1: json: cannot unmarshal string into value of type Filter"},
      {"Search", R"([{}, 1.5])", "Search: argument 2: "},
      {"Search", R"({"a":1})", "Search: arguments are not a JSON list"},
      {"Missing", "[]", "shell: no bound method \"Missing\""},
  };
  for (const Case& c : cases) {
    base::Result<std::string> r = b.Invoke(c.name, c.args);
    ASSERT_FALSE(r) << c.args;
    // Only the start is compared, since the "argument 2" case leaves out the decoder's own
    // wording.
    EXPECT_TRUE(r.error().Message().starts_with(c.want)) << r.error().Message();
    EXPECT_TRUE(base::Is(r.error(), ErrBadMessage)) << c.args;
  }
}

TEST_F(TypedBindings, MethodErrorsPassThroughAndStatusGivesNull) {
  base::Result<std::string> r = b.Invoke("Refuse", R"(["no reason"])");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "refused: no reason");
  // A method's own failure must not look like a malformed message, so callers can tell the two
  // apart by kind.
  EXPECT_FALSE(base::Is(r.error(), ErrBadMessage));
  r = b.Invoke("Accept", "[]");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "null");
  // Sorted by name, not in the order of binding, which was Search, Refuse, Accept.
  EXPECT_EQ(b.Names(), (std::vector<std::string>{"Accept", "Refuse", "Search"}));
}

TEST(BridgeScripts, LiteralsCannotBreakOutOfTheScript) {
  std::string script = BridgeScript({"A"}, {{"ApplyMode", {{"dry_run", "DRY_RUN"}}}});
  // The enumeration is keyed by the script name and holds the program's value, the reverse of the
  // order in the initializer.
  EXPECT_NE(script.find(R"({"ApplyMode":{"DRY_RUN":"dry_run"}})"), std::string::npos);
  EXPECT_NE(script.find(R"(["A"])"), std::string::npos);
  // The input holds the real U+2028 character, while the raw string expects its six-character
  // escape; the payload passes through unchanged.
  EXPECT_EQ(DispatchScript("a\"b\u2028</script>", "{}"),
            R"(window.kestrova&&window.kestrova.__dispatch("a\"b\u2028</script>",{});)");
}

// What a stand-in for the program is checked against: each method's
// argument and result types, and every record's members with their types.
TEST_F(TypedBindings, DescribeTheJSONTheyReadAndWrite) {
  b.Bind("Paged", std::function([](std::map<std::string, bool>) -> base::Result<std::optional<Page>> {
           // Nothing invokes this handler; binding it is enough, since the descriptions come from
           // its signature.
           return std::nullopt;
         }));
  b.BindRaw("Raw", [](std::string_view) -> base::Result<std::string> { return std::string("1"); });
  const auto& types = b.Types();
  EXPECT_EQ(types.at("Search").Args, (std::vector<std::string>{"Filter", "int"}));
  EXPECT_EQ(types.at("Search").Result, "[]string");
  EXPECT_EQ(types.at("Refuse").Args, std::vector<std::string>{"string"});
  EXPECT_EQ(types.at("Refuse").Result, "null");
  EXPECT_EQ(types.at("Paged").Args, std::vector<std::string>{"map[string]bool"});
  // An optional result is named after the type inside it.
  EXPECT_EQ(types.at("Paged").Result, "Page");
  EXPECT_FALSE(types.contains("Raw"));
  auto fields = [&](const std::string& record) {
    std::vector<std::string> out;
    // Flattens each member to "key type", with a suffix when empty values are left out, so that a
    // failure prints readable text.
    for (const FieldType& f : b.Records().at(record)) out.push_back(f.Key + " " + f.Type + (f.OmitEmpty ? " omitempty" : ""));
    return out;
  };
  EXPECT_EQ(fields("Filter"), (std::vector<std::string>{"query string", "minScore int", "sources []string"}));
  // An embedded record's members are the outer one's own.
  EXPECT_EQ(fields("Page"), (std::vector<std::string>{"query string", "minScore int", "sources []string",
                                                      "others []Filter", "note string omitempty"}));
  // A name bound again as a raw handler has no types any more.
  b.BindRaw("Search", [](std::string_view) -> base::Result<std::string> { return std::string("1"); });
  // Replacing the handler removes its method types, so the old signature is no longer reported.
  EXPECT_FALSE(b.Types().contains("Search"));
}

}  // namespace
}  // namespace kestrova::shell
