/*
 * Runs documents through the strict reader and compares failures by their full error text. A small
 * set of record types reaches the record, list, map, optional, embedded and self-reading branches
 * of the schema builder. The nesting and size limits are each tested at the last accepted value
 * and the first refused one.
 */
#include "adapters/strictjson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "adapters/semver.h"

namespace kestrova::adapters {
namespace {

struct Item {
  std::string Name;
  int64_t Count = 0;
};
struct Base {
  std::string Kind;
  std::string ID;  // hidden by the outer record's own "id"
};
struct Doc {
  std::string ID;
  Base Inner;
  std::vector<Item> Items;
  // Map keys are free text with no list of exact names, yet two that differ only in case are still
  // refused.
  std::map<std::string, Item> ByName;
  std::optional<Item> Extra;
  // Version reads itself, so the structure pass expects nothing specific here and a bad value is
  // reported by the version parser.
  Version Ver;
  base::json::Value Any;
};
KESTROVA_JSON(Item, M("name", &Self::Name), M("count", &Self::Count))
KESTROVA_JSON(Base, M("kind", &Self::Kind), M("id", &Self::ID))
KESTROVA_JSON(Doc, M("id", &Self::ID), Embed(&Self::Inner), M("items", &Self::Items),
              M("byName", &Self::ByName), M("extra", &Self::Extra), M("version", &Self::Ver),
              M("any", &Self::Any))

std::string Nested(int arrays, std::string_view inner) {
  return std::string(arrays, '[') + std::string(inner) + std::string(arrays, ']');
}

TEST(DecodeStrictJSON, RefusesWhatALenientReaderAccepts) {
  struct Case {
    std::string doc;
    std::string want;  // "" for success
  };
  // The numeric "id" and the "1.2" version get through the structure pass, which does not look at
  // scalar types, and fail in the decoder. The other failures come from the checks before
  // decoding.
  const Case cases[] = {
      {R"({"id":"a","items":[{"name":"x","count":2}],"byName":{"Any Key":{"name":"y"}}})", ""},
      {R"({"kind":"k"})", ""},
      {R"({"extra":{"name":"z"},"version":"1.2.3","any":{"Free":[1,{"x":null}]}})", ""},
      {"{} \n\t", ""},
      {"", "document is empty"},
      {"{\"id\":\"\xff\"}", "document is not valid UTF-8"},
      {R"({} {})", "document contains a trailing JSON value"},
      {R"({} [)", "document contains a trailing JSON value"},
      {R"({} 12)", "document contains a trailing JSON value"},
      {R"({} x)", "document contains trailing data: invalid character 'x' looking for beginning of value"},
      {R"({"id":"a","Id":"b"})", R"(duplicate JSON object key "Id" (keys are compared case-insensitively))"},
      {R"({"ID":"a"})", R"(JSON object key "ID" is not an exact field name)"},
      {R"({"nope":1})", R"(JSON object key "nope" is not an exact field name)"},
      {R"({"items":[{"Name":"x"}]})", R"(JSON object key "Name" is not an exact field name)"},
      {R"({"extra":{"size":1}})", R"(JSON object key "size" is not an exact field name)"},
      {R"({"any":{"a\tb":1}})", R"(JSON object key "a\tb" must be printable ASCII)"},
      {R"({"any":{"\u00e9":1}})", R"(JSON object key "é" must be printable ASCII)"},
      {R"({"any":{"a":1,"A":2}})", R"(duplicate JSON object key "A" (keys are compared case-insensitively))"},
      {R"({"byName":{"k":{"name":"x"},"K":{}}})",
       R"(duplicate JSON object key "K" (keys are compared case-insensitively))"},
      {R"({"id":1})", "json: cannot unmarshal number into field Doc.id of type string"},
      {R"({"version":"1.2"})", R"(adapters: invalid semantic version: "1.2" is not major.minor.patch)"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh record, since a decoder failure can leave one partly filled.
    Doc d;
    auto s = decodeStrictJSON(c.doc, 4096, d);
    if (c.want.empty()) {
      EXPECT_TRUE(s.has_value()) << c.doc << ": " << s.error().Message();
    } else {
      ASSERT_FALSE(s.has_value()) << c.doc;
      EXPECT_EQ(s.error().Message(), c.want) << c.doc;
    }
  }
}

TEST(DecodeStrictJSON, FillsTheRecord) {
  Doc d;
  ASSERT_TRUE(decodeStrictJSON(R"({"id":"a","kind":"k","items":[{"name":"x","count":2}],"version":"1.0.0-rc.1"})",
                               4096, d));
  EXPECT_EQ(d.ID, "a");
  // "kind" sits at the top level of the JSON but lands in the embedded record.
  EXPECT_EQ(d.Inner.Kind, "k");
  ASSERT_EQ(d.Items.size(), 1u);
  EXPECT_EQ(d.Items[0].Count, 2);
  EXPECT_TRUE(d.Ver.IsPrerelease());
}

TEST(DecodeStrictJSON, KeyWithASpaceIsPrintable) {
  Doc d;
  // The space is 0x20, the lowest byte the key check admits.
  EXPECT_TRUE(decodeStrictJSON(R"({"any":{"a b":1}})", 4096, d));
}

TEST(DecodeStrictJSON, NestingLimit) {
  base::json::Value v;
  // 64 enclosing arrays: the empty array inside sits at level 64.
  EXPECT_TRUE(checkStrictDocument(Nested(64, "[]"), 1 << 20, SchemaOf<base::json::Value>()));
  // One more bracket puts the inner array at level 65. The text is far below the byte limit, so
  // depth is what fails.
  auto deep = checkStrictDocument(Nested(65, "[]"), 1 << 20, SchemaOf<base::json::Value>());
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().Message(), "document nesting exceeds 64 levels");
  // Here the number itself sits at level 65, which shows that scalars count as levels just as
  // arrays do.
  auto scalar = checkStrictDocument(Nested(65, "1"), 1 << 20, SchemaOf<base::json::Value>());
  ASSERT_FALSE(scalar);
  EXPECT_EQ(scalar.error().Message(), "document nesting exceeds 64 levels");
}

TEST(DecodeStrictJSON, SizeLimitIsInclusive) {
  Doc d;
  // 7 bytes before the letters and 2 after them make 109 in all.
  std::string doc = R"({"id":")" + std::string(100, 'a') + R"("})";
  EXPECT_TRUE(decodeStrictJSON(doc, doc.size(), d));
  // A limit of 108 is one byte short, while the exact size was accepted above.
  auto s = decodeStrictJSON(doc, doc.size() - 1, d);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(), "document is 109 bytes; the maximum is 108");
}

}  // namespace
}  // namespace kestrova::adapters
