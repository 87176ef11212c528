#include "base/json_edit.h"

#include <gtest/gtest.h>

namespace kestrova::base::json {
namespace {

using Path = std::vector<std::string>;
const Path kRestore = {"session", "restore_on_startup"};

// A settings file as a browser writes it: keys in its own order, numbers in
// forms a decoder would rewrite, strings with escapes and braces inside.
const std::string kPrefs =
    R"({"zeta":{"n":1e3,"rate":1.50},"browser":{"window":[1,{"x":-0.0}],"t":"a\"}{\\"},)"
    R"("session":{"startup_urls":["https://a.test/?q={x}"],"restore_on_startup":4,"big":12345678901234567890},)"
    R"("alpha":18446744073709551616})";

TEST(JsonEdit, SetReplacesOnlyTheValue) {
  auto out = SetMember(kPrefs, kRestore, "1");
  ASSERT_TRUE(out) << out.error().Message();
  std::string want = kPrefs;
  want.replace(want.find("\"restore_on_startup\":4") + 21, 1, "1");
  EXPECT_EQ(*out, want);
  EXPECT_EQ(MemberText(*out, kRestore), "1");
}

TEST(JsonEdit, AddsAndRemovesWhereItStands) {
  struct Case {
    std::string name, text;
    Path path;
    std::string set, removed;  // after SetMember(..., "1"), then RemoveMember
  };
  const Case cases[] = {
      {"no session", R"({"b":1.50, "a":1e3})", kRestore, R"({"b":1.50, "a":1e3,"session":{"restore_on_startup":1}})",
       R"({"b":1.50, "a":1e3,"session":{}})"},
      {"empty session", R"({"session":{ }})", kRestore, R"({"session":{"restore_on_startup":1 }})",
       R"({"session":{ }})"},
      {"session not an object", R"({"session":"x","k":2})", kRestore, R"({"session":{"restore_on_startup":1},"k":2})",
       R"({"session":{},"k":2})"},
      {"member first of two", R"({"session":{"restore_on_startup":5, "k":1}})", kRestore,
       R"({"session":{"restore_on_startup":1, "k":1}})", R"({"session":{"k":1}})"},
      {"member last of two", R"({"session":{"k":1 , "restore_on_startup" : 5 }})", kRestore,
       R"({"session":{"k":1 , "restore_on_startup" : 1 }})", R"({"session":{"k":1 }})"},
      {"escaped key", R"({"sess\u0069on":{"restore_on_startup":2}})", kRestore,
       R"({"sess\u0069on":{"restore_on_startup":1}})", R"({"sess\u0069on":{}})"},
      {"duplicate keys", R"({"session":{"restore_on_startup":2,"restore_on_startup":3}})", kRestore,
       R"({"session":{"restore_on_startup":2,"restore_on_startup":1}})", R"({"session":{}})"},
      {"empty top", "{}", kRestore, R"({"session":{"restore_on_startup":1}})", R"({"session":{}})"},
  };
  for (const Case& c : cases) {
    auto set = SetMember(c.text, c.path, "1");
    ASSERT_TRUE(set) << c.name;
    EXPECT_EQ(*set, c.set) << c.name;
    EXPECT_EQ(MemberText(*set, c.path), "1") << c.name;
    auto removed = RemoveMember(*set, c.path);
    ASSERT_TRUE(removed) << c.name;
    EXPECT_EQ(*removed, c.removed) << c.name;
    EXPECT_EQ(MemberText(*removed, c.path), std::nullopt) << c.name;
  }
}

TEST(JsonEdit, MissingMembersAndTextsThatAreNoObject) {
  EXPECT_EQ(MemberText(kPrefs, {"session", "nope"}), std::nullopt);
  EXPECT_EQ(MemberText(kPrefs, {"browser", "t", "x"}), std::nullopt);  // a string on the way
  EXPECT_EQ(MemberText(kPrefs, {"zeta", "rate"}), "1.50");
  EXPECT_EQ(MemberText(kPrefs, {"alpha"}), "18446744073709551616");
  EXPECT_EQ(*RemoveMember(kPrefs, {"session", "nope"}), kPrefs);
  EXPECT_EQ(*RemoveMember(kPrefs, {"browser", "t", "x"}), kPrefs);
  for (std::string bad : {"[1]", "", "{\"a\":1", "{\"a\":1}x", "\"{}\""}) {
    EXPECT_FALSE(SetMember(bad, kRestore, "1")) << bad;
    EXPECT_FALSE(RemoveMember(bad, kRestore)) << bad;
    EXPECT_EQ(MemberText(bad, kRestore), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace kestrova::base::json
