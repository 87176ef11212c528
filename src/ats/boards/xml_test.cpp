#include "ats/boards/xml.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "ats/boards/fakeboard_test.h"
#include "base/text.h"

namespace kestrova::ats {
namespace {

// A feed with bytes that are not UTF-8 in text and CDATA (found by the
// feed readers' fuzz targets: the posting kept them, and its stored JSON
// read back as different text).
TEST(XMLText, BytesThatAreNotUTF8ReadAsReplacementCharacters) {
  pugi::xml_document doc;
  ASSERT_TRUE(parseXML(testing::ReadTestdata("feed_invalid_utf8.rss"), doc));
  pugi::xml_node item = xmlChild(xmlChild(doc.document_element(), "channel"), "item");
  EXPECT_EQ(xmlChildText(item, "title"), "Dev \uFFFD\uFFFD");
  pugi::xml_node loc = xmlChild(xmlChild(item, "locations"), "location");
  EXPECT_EQ(xmlChildText(loc, "city"), "S\uFFFD\uFFFDS\tKBJKG");
  std::string description = xmlChildText(item, "description");
  EXPECT_EQ(description, "ok \uFFFD");
  EXPECT_TRUE(base::ValidUTF8(description));
}

}  // namespace
}  // namespace kestrova::ats
