#include "base/json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace kestrova::base::json_test {
namespace json = base::json;

struct Inner {
  int64_t N = 0;
  std::string S;
};
KESTROVA_JSON(Inner, M("n", &Self::N), M("s", &Self::S))

struct Sample {
  std::string Name;
  int64_t Count = 0;
  bool Flag = false;
  double Ratio = 0;
  std::vector<std::string> Tags;
  std::optional<std::vector<int64_t>> Maybe;
  std::map<std::string, int64_t> Counts;
  std::optional<std::string> Note;
  Inner In;
  uint8_t Small = 0;
};
KESTROVA_JSON(Sample,
    M("name", &Self::Name),
    M("count", &Self::Count),
    M("flag", &Self::Flag),
    M("ratio", &Self::Ratio),
    M("tags", &Self::Tags),
    M("maybe", &Self::Maybe),
    M("counts", &Self::Counts),
    M("note", &Self::Note),
    M("inner", &Self::In),
    M("small", &Self::Small))

struct Omits {
  std::string S;
  int64_t I = 0;
  bool B = false;
  double F = 0;
  std::vector<int64_t> V;
  std::map<std::string, std::string> Map;
  std::optional<int64_t> P;
  Inner Rec;  // records are never empty
  std::string Always;
};
KESTROVA_JSON(Omits,
    M("s", &Self::S, OmitEmpty),
    M("i", &Self::I, OmitEmpty),
    M("b", &Self::B, OmitEmpty),
    M("f", &Self::F, OmitEmpty),
    M("v", &Self::V, OmitEmpty),
    M("map", &Self::Map, OmitEmpty),
    M("p", &Self::P, OmitEmpty),
    M("rec", &Self::Rec, OmitEmpty),
    M("always", &Self::Always))

template <class T>
std::string MustMarshal(const T& v) {
  auto r = json::Marshal(v);
  EXPECT_TRUE(r.has_value()) << r.error().Message();
  return r ? *r : "";
}

TEST(JSONWrite, StringEscapesAsGo) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c/", R"("a\"b\\c/")"},
      {"\n\r\t", R"("\n\r\t")"},
      {"\b\f", R"("\b\f")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"<a href=\"x\">&</a>", R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e")"},
      {"\u2028|\u2029", R"("\u2028|\u2029")"},
      {"é€😀", "\"é€😀\""},
      {"\xff", R"("\ufffd")"},
      {"a\xc3", R"("a\ufffd")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // an encoded surrogate
      {"\xc0\xaf", R"("\ufffd\ufffd")"},            // an overlong form
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
  };
  for (const Case& c : cases) EXPECT_EQ(MustMarshal(c.in), c.want) << c.want;
}

TEST(JSONWrite, FloatsAsGo) {
  struct Case {
    double in;
    std::string want;
  } cases[] = {
      {5, "5"},
      {0, "0"},
      {-0.0, "-0"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-2.5, "-2.5"},
      {123456789.125, "123456789.125"},
      {1e20, "100000000000000000000"},
      {1.2345678901234568e20, "123456789012345680000"},
      {1e21, "1e+21"},
      {1.5e300, "1.5e+300"},
      {1e-6, "0.000001"},
      {1.5e-6, "0.0000015"},
      {1e-7, "1e-7"},
      {-1.5e-7, "-1.5e-7"},
      {1e-10, "1e-10"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const Case& c : cases) EXPECT_EQ(MustMarshal(c.in), c.want) << c.want;
  EXPECT_EQ(MustMarshal(0.1f), "0.1");
  EXPECT_EQ(MustMarshal(16777216.0f), "16777216");
}

TEST(JSONWrite, NonFiniteFloatsAreErrors) {
  auto nan = json::Marshal(std::nan(""));
  ASSERT_FALSE(nan.has_value());
  EXPECT_EQ(nan.error().Message(), "json: unsupported value: NaN");
  EXPECT_TRUE(Is(nan.error(), json::ErrUnsupported));
  Sample s;
  s.Ratio = -std::numeric_limits<double>::infinity();
  auto inf = json::Marshal(s);
  ASSERT_FALSE(inf.has_value());
  EXPECT_EQ(inf.error().Message(), "json: unsupported value: -Inf");
}

TEST(JSONWrite, ZeroRecordWritesEveryMemberInOrder) {
  EXPECT_EQ(MustMarshal(Sample{}),
            R"({"name":"","count":0,"flag":false,"ratio":0,"tags":[],"maybe":null,"counts":{},)"
            R"("note":null,"inner":{"n":0,"s":""},"small":0})");
  Sample s;
  s.Maybe.emplace();
  s.Note = "x";
  s.Counts = {{"b", 1}, {"a", 2}, {"B", 3}, {"é", 4}};
  EXPECT_EQ(MustMarshal(s),
            R"({"name":"","count":0,"flag":false,"ratio":0,"tags":[],"maybe":[],)"
            R"("counts":{"B":3,"a":2,"b":1,"é":4},"note":"x","inner":{"n":0,"s":""},"small":0})");
}

TEST(JSONWrite, OmitEmptyFollowsGo) {
  EXPECT_EQ(MustMarshal(Omits{}), R"({"rec":{"n":0,"s":""},"always":""})");
  Omits o;
  o.S = "s";
  o.I = -1;
  o.B = true;
  o.F = 0.5;
  o.V = {1};
  o.Map = {{"k", ""}};
  o.P = 0;  // set, though zero
  EXPECT_EQ(MustMarshal(o),
            R"({"s":"s","i":-1,"b":true,"f":0.5,"v":[1],"map":{"k":""},"p":0,"rec":{"n":0,"s":""},"always":""})");
}

TEST(JSONWrite, IntegersKeepFullRange) {
  EXPECT_EQ(MustMarshal(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(MustMarshal(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(MustMarshal(std::vector<int8_t>{-128, 127}), "[-128,127]");
}

TEST(JSONRead, MemberNamesMatchExactlyFirstThenWithoutCase) {
  Sample s;
  ASSERT_TRUE(json::Unmarshal(R"({"NAME":"a","Count":2,"\u212anown":1})", s));
  EXPECT_EQ(s.Name, "a");
  EXPECT_EQ(s.Count, 2);
  Inner in;
  ASSERT_TRUE(json::Unmarshal(R"({"\u017f":"long s","N":3})", in));
  EXPECT_EQ(in.S, "long s");
  EXPECT_EQ(in.N, 3);
  ASSERT_TRUE(json::Unmarshal(R"({"rat\u0131o":0.5,"\u0130NNER":{"n":1}})", s));  // dotless i, dotted I
  EXPECT_EQ(s.Ratio, 0.5);
  EXPECT_EQ(s.In.N, 1);
  ASSERT_TRUE(json::Unmarshal(R"({"nn":4,"ns":"x","é":1})", in));  // no partial matches
  EXPECT_EQ(in.N, 3);
}

struct Cased {
  int64_t A = 0, B = 0;
};
KESTROVA_JSON(Cased, M("key", &Self::A), M("KEY", &Self::B))

TEST(JSONRead, ExactMatchWinsOverEarlierFoldedMatch) {
  Cased c;
  ASSERT_TRUE(json::Unmarshal(R"({"KEY":1})", c));
  EXPECT_EQ(c.A, 0);
  EXPECT_EQ(c.B, 1);
  ASSERT_TRUE(json::Unmarshal(R"({"Key":2})", c));  // first folded match
  EXPECT_EQ(c.A, 2);
}

TEST(JSONRead, AbsentKeepsNullEmptiesOnlyListsMapsOptionals) {
  Sample s;
  s.Name = "keep";
  s.Count = 7;
  s.Flag = true;
  s.Tags = {"old"};
  s.Maybe = std::vector<int64_t>{1};
  s.Counts = {{"x", 1}};
  s.Note = "n";
  s.In.N = 9;
  ASSERT_TRUE(json::Unmarshal(R"({"unknown":{"deep":[1,{"a":null}]}})", s));
  EXPECT_EQ(s.Name, "keep");
  EXPECT_EQ(s.Tags, std::vector<std::string>{"old"});
  ASSERT_TRUE(json::Unmarshal(
      R"({"name":null,"count":null,"flag":null,"tags":null,"maybe":null,"counts":null,"note":null,"inner":null})", s));
  EXPECT_EQ(s.Name, "keep");
  EXPECT_EQ(s.Count, 7);
  EXPECT_TRUE(s.Flag);
  EXPECT_EQ(s.In.N, 9);
  EXPECT_TRUE(s.Tags.empty());
  EXPECT_FALSE(s.Maybe.has_value());
  EXPECT_TRUE(s.Counts.empty());
  EXPECT_FALSE(s.Note.has_value());
}

TEST(JSONRead, ListsReplaceMapsMergeRecordsMerge) {
  Sample s;
  s.Tags = {"a", "b", "c"};
  s.Counts = {{"x", 1}, {"y", 2}};
  s.In = {5, "keep"};
  ASSERT_TRUE(json::Unmarshal(R"({"tags":["z"],"counts":{"y":3,"z":4},"inner":{"n":6},"maybe":[]})", s));
  EXPECT_EQ(s.Tags, std::vector<std::string>{"z"});
  EXPECT_EQ(s.Counts, (std::map<std::string, int64_t>{{"x", 1}, {"y", 3}, {"z", 4}}));
  EXPECT_EQ(s.In.N, 6);
  EXPECT_EQ(s.In.S, "keep");
  ASSERT_TRUE(s.Maybe.has_value());
  EXPECT_TRUE(s.Maybe->empty());
}

TEST(JSONRead, TypeMismatchesAreReportedAfterTheRestIsRead) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {R"({"count":"7","name":"after"})", "json: cannot unmarshal string into field Sample.count of type int"},
      {R"({"count":1.5})", "json: cannot unmarshal number 1.5 into field Sample.count of type int"},
      {R"({"count":1e2})", "json: cannot unmarshal number 1e2 into field Sample.count of type int"},
      {R"({"count":9223372036854775808})",
       "json: cannot unmarshal number 9223372036854775808 into field Sample.count of type int"},
      {R"({"small":256})", "json: cannot unmarshal number 256 into field Sample.small of type uint8"},
      {R"({"small":-1})", "json: cannot unmarshal number -1 into field Sample.small of type uint8"},
      {R"({"ratio":1e400})", "json: cannot unmarshal number 1e400 into field Sample.ratio of type float64"},
      {R"({"name":5})", "json: cannot unmarshal number into field Sample.name of type string"},
      {R"({"flag":"true"})", "json: cannot unmarshal string into field Sample.flag of type bool"},
      {R"({"tags":"a"})", "json: cannot unmarshal string into field Sample.tags of type []string"},
      {R"({"tags":["a",1]})", "json: cannot unmarshal number into field Sample.tags of type string"},
      {R"({"counts":{"k":"v"}})", "json: cannot unmarshal string into field Sample.counts.k of type int"},
      {R"({"inner":{"n":true}})", "json: cannot unmarshal bool into field Sample.inner.n of type int"},
      {R"({"inner":[]})", "json: cannot unmarshal array into field Sample.inner of type Inner"},
      {R"([])", "json: cannot unmarshal array into value of type Sample"},
  };
  for (const Case& c : cases) {
    Sample s;
    Status st = json::Unmarshal(c.in, s);
    ASSERT_FALSE(st.has_value()) << c.in;
    EXPECT_EQ(st.error().Message(), c.want);
    EXPECT_TRUE(Is(st.error(), json::ErrType));
  }
  Sample s;
  Status st = json::Unmarshal(R"({"count":"7","name":"after","tags":["a",2,"c"]})", s);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(s.Name, "after");
  EXPECT_EQ(s.Tags, (std::vector<std::string>{"a", "", "c"}));
  const auto* detail = As<json::UnmarshalTypeError>(st.error());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->field, "Sample.count");
  EXPECT_EQ(detail->offset, 9);

  int64_t i = 0;
  st = json::Unmarshal(R"("x")", i);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(), "json: cannot unmarshal string into value of type int");
}

TEST(JSONRead, NumbersAtTheLimits) {
  int64_t i = 0;
  ASSERT_TRUE(json::Unmarshal("-9223372036854775808", i));
  EXPECT_EQ(i, std::numeric_limits<int64_t>::min());
  ASSERT_TRUE(json::Unmarshal("-0", i));
  EXPECT_EQ(i, 0);
  uint64_t u = 0;
  ASSERT_TRUE(json::Unmarshal("18446744073709551615", u));
  EXPECT_EQ(u, std::numeric_limits<uint64_t>::max());
  EXPECT_FALSE(json::Unmarshal("-0", u).has_value());
  double f = 1;
  ASSERT_TRUE(json::Unmarshal("1e-400", f));  // underflow reads as zero, as Go
  EXPECT_EQ(f, 0);
  ASSERT_TRUE(json::Unmarshal("0.00000000000000000000000000000000000000000000000000000001e-300", f));
  EXPECT_EQ(f, 0);
  EXPECT_FALSE(json::Unmarshal("1000000000000000000000000000000e300", f).has_value());
  ASSERT_TRUE(json::Unmarshal("5e-324", f));
  EXPECT_EQ(f, 5e-324);
  ASSERT_TRUE(json::Unmarshal("2.5E+3", f));
  EXPECT_EQ(f, 2500);
  float f32 = 0;
  EXPECT_FALSE(json::Unmarshal("1e39", f32).has_value());
}

TEST(JSONRead, StringsUnescapeAsGo) {
  std::string s;
  ASSERT_TRUE(json::Unmarshal(R"("\u00e9\ud83d\ude00\/\"\\\b\f\n\r\t")", s));
  EXPECT_EQ(s, "é😀/\"\\\b\f\n\r\t");
  ASSERT_TRUE(json::Unmarshal(R"("\ud800x\udc00\ud800\u0041")", s));  // lone surrogates
  EXPECT_EQ(s, "\uFFFDx\uFFFD\uFFFDA");
  ASSERT_TRUE(json::Unmarshal("\"a\xff\xc3\"", s));
  EXPECT_EQ(s, "a\uFFFD\uFFFD");
}

TEST(JSONRead, SyntaxErrorsUseGoTextsAndChangeNothing) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", "unexpected end of JSON input"},
      {"  ", "unexpected end of JSON input"},
      {R"({"name":"x",)", "unexpected end of JSON input"},
      {"x", "invalid character 'x' looking for beginning of value"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {R"({"name":"x"} x)", "invalid character 'x' after top-level value"},
      {R"({"name" 1})", "invalid character '1' after object key"},
      {R"({"name":1 "b":2})", "invalid character '\"' after object key:value pair"},
      {"[1 2]", "invalid character '2' after array element"},
      {"{1:2}", "invalid character '1' looking for beginning of object key string"},
      {"{\"a\":1,}", "invalid character '}' looking for beginning of object key string"},
      {"\"\x01\"", "invalid character '\\x01' in string literal"},
      {R"("\q")", "invalid character 'q' in string escape code"},
      {R"("\u12x4")", "invalid character 'x' in \\u hexadecimal character escape"},
      {"trux", "invalid character 'x' in literal true (expecting 'e')"},
      {"nul", "unexpected end of JSON input"},
      {"-x", "invalid character 'x' in numeric literal"},
      {"1.x", "invalid character 'x' after decimal point in numeric literal"},
      {"1e+", "unexpected end of JSON input"},
      {"1ex", "invalid character 'x' in exponent of numeric literal"},
      {"01", "invalid character '1' after top-level value"},
      {"'a'", "invalid character '\\'' looking for beginning of value"},
  };
  for (const Case& c : cases) {
    Sample s;
    s.Name = "before";
    Status st = json::Unmarshal(c.in, s);
    ASSERT_FALSE(st.has_value()) << c.in;
    EXPECT_EQ(st.error().Message(), c.want) << c.in;
    EXPECT_TRUE(Is(st.error(), json::ErrSyntax));
    EXPECT_EQ(s.Name, "before");
  }
  Status st = json::Valid(R"({"a":[1,2}  )");
  ASSERT_FALSE(st.has_value());
  const auto* detail = As<json::SyntaxError>(st.error());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->offset, 9);
}

TEST(JSONRead, StrictModeRefusesDuplicatesUnknownAndDepth) {
  Inner in;
  ASSERT_TRUE(json::Unmarshal(R"({"n":1,"n":2,"x":0})", in));
  EXPECT_EQ(in.N, 2);  // the last one wins, as Go

  Status st = json::Unmarshal(R"({"n":1,"s":"","\u006e":2})", in, json::Options::Strict());
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(), R"(json: duplicate key "n")");
  EXPECT_TRUE(Is(st.error(), json::ErrDuplicateKey));
  EXPECT_EQ(in.N, 2);
  // Keys are per object.
  json::Value v;
  EXPECT_TRUE(json::Unmarshal(R"({"a":{"a":1},"b":[{"a":1},{"a":2}]})", v, json::Options::Strict()));

  st = json::Unmarshal(R"({"n":3,"extra":1})", in, json::Options::Strict());
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(), R"(json: unknown field "extra")");
  EXPECT_TRUE(Is(st.error(), json::ErrUnknownField));

  json::Options shallow;
  shallow.max_depth = 3;
  EXPECT_TRUE(json::Valid("[[[1]]]", shallow));
  st = json::Valid(R"([[{"a":[]}]])", shallow);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(), "exceeded max depth");

  // Go's limit by default; deep documents read without exhausting the stack.
  std::string deep = std::string(10000, '[') + std::string(10000, ']');
  ASSERT_TRUE(json::Unmarshal(deep, v));
  EXPECT_EQ(json::Marshal(v).value().size(), deep.size());
  std::string deeper = "[" + deep + "]";
  EXPECT_FALSE(json::Unmarshal(deeper, v).has_value());
}

struct WithRaw {
  json::Raw R;
  int64_t N = 0;
  json::Value V;
};
KESTROVA_JSON(WithRaw, M("r", &Self::R), M("n", &Self::N), M("v", &Self::V, OmitEmpty))

TEST(JSONRaw, KeptByteExactAndWrittenCompact) {
  WithRaw w;
  const std::string text = "{ \"r\" : { \"a\" : [1, 2.50, \"<\\u0041>\"] } ,\n \"n\": 1}";
  ASSERT_TRUE(json::Unmarshal(text, w));
  EXPECT_EQ(w.R.text, R"({ "a" : [1, 2.50, "<\u0041>"] })");
  EXPECT_EQ(MustMarshal(w), R"({"r":{"a":[1,2.50,"\u003c\u0041\u003e"]},"n":1})");
  ASSERT_TRUE(json::Unmarshal(R"({"r":null})", w));
  EXPECT_EQ(w.R.text, "null");
  EXPECT_EQ(MustMarshal(WithRaw{}), R"({"r":null,"n":0})");
  WithRaw bad;
  bad.R.text = "{oops";
  EXPECT_FALSE(json::Marshal(bad).has_value());
}

TEST(JSONIndent, GoMarshalIndentLayout) {
  EXPECT_EQ(json::Indent(R"({"a":[1,{"b":"x,\"y:"}],"e":{},"f":[]})"),
            "{\n  \"a\": [\n    1,\n    {\n      \"b\": \"x,\\\"y:\"\n    }\n  ],\n"
            "  \"e\": {},\n  \"f\": []\n}");
  auto text = json::MarshalIndent(WithRaw{});
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "{\n  \"r\": null,\n  \"n\": 0\n}");
}

TEST(JSONValue, ReadsAnyValueAndWritesSortedKeys) {
  WithRaw w;
  ASSERT_TRUE(json::Unmarshal(
      R"({"v":{"b":[1,-2,2.5,18446744073709551615,1e300,"x<",true],"a":null,"":{}}})", w));
  EXPECT_EQ(w.V["b"][0].get<int64_t>(), 1);
  EXPECT_EQ(w.V["b"][3].get<uint64_t>(), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(MustMarshal(w.V), R"({"":{},"a":null,"b":[1,-2,2.5,18446744073709551615,1e+300,"x\u003c",true]})");
  EXPECT_EQ(MustMarshal(WithRaw{}), R"({"r":null,"n":0})");  // a null Value is empty
}

// A negative zero, however written, reads as the float it writes back as;
// read as an integer it lost its sign on the second reading (found by the
// JSON fuzz target with "-1e-4000").
TEST(JSONValue, NegativeZeroReadsBackAsItselfFromItsOwnOutput) {
  for (const char* text : {"-0", "-0.0", "-1e-4000", "[-0e5,0]"}) {
    SCOPED_TRACE(text);
    json::Value v;
    ASSERT_TRUE(json::Unmarshal(text, v));
    std::string once = MustMarshal(v);
    json::Value again;
    ASSERT_TRUE(json::Unmarshal(once, again));
    EXPECT_EQ(MustMarshal(again), once);
  }
  json::Value v;
  ASSERT_TRUE(json::Unmarshal("-0", v));
  EXPECT_EQ(MustMarshal(v), "-0");
  int64_t i = 1;
  ASSERT_TRUE(json::Unmarshal("-0", i));  // an integer target still takes it
  EXPECT_EQ(i, 0);
}

TEST(JSONBytes, Base64AsGo) {
  std::vector<uint8_t> b{1, 2, 3, 255};
  EXPECT_EQ(MustMarshal(b), R"("AQID/w==")");
  EXPECT_EQ(MustMarshal(std::vector<uint8_t>{}), R"("")");
  std::vector<uint8_t> back;
  ASSERT_TRUE(json::Unmarshal(R"("AQID/w==")", back));
  EXPECT_EQ(back, b);
  ASSERT_TRUE(json::Unmarshal(R"("AQ\r\nID")", back));
  EXPECT_EQ(back, (std::vector<uint8_t>{1, 2, 3}));
  ASSERT_TRUE(json::Unmarshal(R"([7,8])", back));
  EXPECT_EQ(back, (std::vector<uint8_t>{7, 8}));
  for (const char* bad : {R"("AQID/w=")", R"("AQ=D")", R"("A*==")", R"("AQID/w==AA")"}) {
    EXPECT_FALSE(json::Unmarshal(bad, back).has_value()) << bad;
  }
}

// A type with its own JSON form: a comma-separated text written as a list.
struct Csv {
  std::string joined;
  bool empty() const { return joined.empty(); }
  Result<std::string> MarshalJSON() const {
    std::vector<std::string> parts;
    size_t start = 0;
    while (!joined.empty()) {
      size_t comma = joined.find(',', start);
      parts.push_back(joined.substr(start, comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    return json::Marshal(parts);
  }
  Status UnmarshalJSON(std::string_view raw) {
    if (raw == "null") return Ok();
    std::vector<std::string> parts;
    TRY(json::Unmarshal(raw, parts));
    joined.clear();
    for (const auto& p : parts) joined += (joined.empty() ? "" : ",") + p;
    return Ok();
  }
};

struct Outer {
  Inner Base;
  Csv List;
  std::string Own;
};
KESTROVA_JSON(Outer, Embed(&Self::Base), M("list", &Self::List, OmitEmpty), M("own", &Self::Own))

TEST(JSONHooks, CustomFormsAndEmbeddedRecords) {
  Outer o;
  o.Base = {1, "s"};
  o.List.joined = "a,b";
  o.Own = "o";
  EXPECT_EQ(MustMarshal(o), R"({"n":1,"s":"s","list":["a","b"],"own":"o"})");
  o.List.joined.clear();
  EXPECT_EQ(MustMarshal(o), R"({"n":1,"s":"s","own":"o"})");
  Outer back;
  ASSERT_TRUE(json::Unmarshal(R"({"N":2,"list":  ["x","y"] ,"own":"p"})", back));
  EXPECT_EQ(back.Base.N, 2);
  EXPECT_EQ(back.List.joined, "x,y");
  Status st = json::Unmarshal(R"({"list":{}})", back);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(), "json: cannot unmarshal object into field Outer.list of type []string");
  std::vector<Csv> top;
  st = json::Unmarshal(R"([{}])", top);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(), "json: cannot unmarshal object into value of type []string");
}

}  // namespace kestrova::base::json_test

namespace kestrova::base::json_test {

struct Stamped {
  Time At;
  std::optional<Time> Seen;
};
KESTROVA_JSON(Stamped, M("at", &Self::At), M("seen", &Self::Seen, OmitEmpty))

TEST(JSONTime, RFC3339WithNanosecondsInItsOwnZone) {
  Stamped s;
  EXPECT_EQ(MustMarshal(s), R"({"at":"0001-01-01T00:00:00Z"})");  // a zero time is not empty
  s.At = Date(2024, 5, 6, 7, 8, 9, 123456780, FixedZone("", -3 * 3600));
  s.Seen = Date(2024, 5, 6, 10, 8, 9, 0, Location::UTC());
  const std::string text = MustMarshal(s);
  EXPECT_EQ(text, R"({"at":"2024-05-06T07:08:09.12345678-03:00","seen":"2024-05-06T10:08:09Z"})");
  Stamped back;
  ASSERT_TRUE(json::Unmarshal(text, back));
  EXPECT_EQ(MustMarshal(back), text);
  EXPECT_TRUE(back.At.Equal(*s.Seen) == false);
  EXPECT_EQ(back.At.Unix(), s.Seen->Unix());

  ASSERT_TRUE(json::Unmarshal(R"({"at":null})", back));  // null keeps the time
  EXPECT_EQ(back.At.Unix(), s.Seen->Unix());
  EXPECT_FALSE(json::Unmarshal(R"({"at":"yesterday"})", back).has_value());
  Status st = json::Unmarshal(R"({"at":5})", back);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(), "json: cannot unmarshal number into field Stamped.at of type Time");
  s.At = Date(10000, 1, 1, 0, 0, 0, 0, Location::UTC());
  EXPECT_FALSE(json::Marshal(s).has_value());
}

}  // namespace kestrova::base::json_test
