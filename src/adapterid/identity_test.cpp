/*
 * Checks how an identity prints, compares and passes through JSON, starting from one fully filled
 * value that tests copy and alter.
 */
#include "adapterid/identity.h"

#include <gtest/gtest.h>

#include "base/json.h"

namespace kestrova::adapterid {
namespace {

const Identity kFull{"firstparty.workday", "1.4.0", "ab12", "v2", "cd34"};

TEST(Identity, StringForms) {
  EXPECT_EQ(Identity{}.String(), "no adapter identity");
  EXPECT_EQ(kFull.String(), "firstparty.workday@1.4.0 (digest ab12, variant v2, policy cd34)");
  // One filled field is enough to leave the zero form, and the empty ones then show as question
  // marks.
  EXPECT_EQ((Identity{"", "", "ab12", "", ""}).String(), "?@? (digest ab12, variant ?, policy ?)");
  EXPECT_EQ((Identity{"gupy", "2", "", "", ""}).String(), "gupy@2 (digest ?, variant ?, policy ?)");
}

TEST(Identity, ZeroAndComplete) {
  EXPECT_TRUE(Identity{}.IsZero());
  EXPECT_FALSE(Identity{}.Complete());
  EXPECT_TRUE(kFull.Complete());
  EXPECT_FALSE(kFull.IsZero());
  // Two of five fields are set, which makes both IsZero and Complete false.
  Identity partial{"gupy", "2", "", "", ""};
  EXPECT_FALSE(partial.IsZero());
  EXPECT_FALSE(partial.Complete());
  Identity missing_policy = kFull;
  missing_policy.AdapterPolicy.clear();
  EXPECT_FALSE(missing_policy.Complete());
}

TEST(Identity, EqualIsExact) {
  EXPECT_TRUE(kFull.Equal(kFull));
  Identity upper = kFull;
  upper.AdapterDigest = "AB12";
  EXPECT_FALSE(kFull.Equal(upper));  // digests differing only in case differ
  // Changing one field at a time through member pointers shows that Equal reads all five; a field
  // left out of the comparison would fail here.
  for (std::string Identity::*field : {&Identity::AdapterID, &Identity::AdapterVersion,
                                       &Identity::AdapterDigest, &Identity::AdapterVariant,
                                       &Identity::AdapterPolicy}) {
    Identity other = kFull;
    other.*field += "x";
    EXPECT_FALSE(kFull.Equal(other));
  }
}

TEST(Identity, JSONKeys) {
  // The exact text is compared, so renaming a key or changing the order of the fields breaks this
  // test.
  auto text = base::json::Marshal(kFull);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text,
            R"({"adapterId":"firstparty.workday","adapterVersion":"1.4.0","adapterDigest":"ab12",)"
            R"("adapterVariant":"v2","adapterPolicy":"cd34"})");
  // Reading the text back into an empty identity shows that no field is lost on the way.
  Identity back;
  ASSERT_TRUE(base::json::Unmarshal(*text, back).has_value());
  EXPECT_TRUE(back.Equal(kFull));
}

}  // namespace
}  // namespace kestrova::adapterid
