// The wire format, the surface clamps, the origins and the token check.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "livebrowser/hub.h"

namespace kestrova::livebrowser {
namespace {

// The rows pick out which limit decides. For 800 by 600 the pixel budget would allow about 3.54,
// so the cap of 3 applies; for 5000 by 3000 the sides shrink to 3840 by 2160 and the ratio ends at
// its floor of 1.
TEST(SurfaceSize, Clamps) {
  const double nan = std::nan("");
  struct Case {
    int64_t w, h;
    double r;
    int64_t want_w, want_h;
    double want_r;
  } cases[] = {
      {1280, 800, 2, 1280, 800, 2},
      {1920, 1080, 2, 1920, 1080, std::sqrt(6000000.0 / (1920.0 * 1080.0))},
      {5000, 3000, 2, 3840, 2160, 1},
      {800, 600, 5, 800, 600, 3},
      {0, 0, nan, 1, 1, 1},
      {640, 480, INFINITY, 640, 480, 1},
      {640, 480, 0.5, 640, 480, 1},
      {-5, 99999, 1, 1, 2160, 1},
  };
  for (const Case& c : cases) {
    Surface s = SurfaceSize(c.w, c.h, c.r);
    EXPECT_EQ(s.Width, c.want_w) << c.w << "x" << c.h << "@" << c.r;
    EXPECT_EQ(s.Height, c.want_h) << c.w << "x" << c.h << "@" << c.r;
    EXPECT_NEAR(s.DPR, c.want_r, 1e-9) << c.w << "x" << c.h << "@" << c.r;
  }
  // 1920x1080 at 2 is about 1.701: at most 3265 by 1837 device pixels.
  Surface s = SurfaceSize(1920, 1080, 2);
  EXPECT_NEAR(s.DPR, 1.701, 0.001);
  // The cast truncates: 1920 times the ratio is about 3265.99 and gives 3265. The product 3265 by
  // 1837 is 5997805, just inside the budget.
  EXPECT_EQ(static_cast<int64_t>(1920 * s.DPR), 3265);
  EXPECT_EQ(static_cast<int64_t>(1080 * s.DPR), 1837);
}

// Reads the packet back by hand, as a client must, so a change in the byte order or the length
// field shows up here.
TEST(Packet, LayoutIsLengthHeaderPicture) {
  frameMeta m{.Tab = "job-1", .Kind = "frame", .W = 1280, .H = 800, .ScrollX = 0, .ScrollY = 12.5,
              .OffsetTop = 0, .Scale = 1, .TS = 1700000000.25};
  // The leading bytes are above 0x7f and not valid text, which shows that the picture is copied
  // untouched.
  std::string jpeg = std::string("\xff\xd8\xff\xe0", 4) + "rest";
  auto p = packet(m, jpeg);
  ASSERT_TRUE(p);
  // The casts matter where char is signed: a length byte of 0x96 would otherwise widen to a
  // negative number and spoil the sum.
  uint32_t n = (static_cast<uint8_t>((*p)[0]) << 24) | (static_cast<uint8_t>((*p)[1]) << 16) |
               (static_cast<uint8_t>((*p)[2]) << 8) | static_cast<uint8_t>((*p)[3]);
  std::string header = p->substr(4, n);
  // Comparing the whole text pins the key names, their order and the number format: whole values
  // carry no decimal point, and zero fields are still written.
  EXPECT_EQ(header,
            R"({"tab":"job-1","kind":"frame","w":1280,"h":800,"scrollX":0,"scrollY":12.5,)"
            R"("offsetTop":0,"scale":1,"ts":1700000000.25})");
  EXPECT_EQ(p->substr(4 + n), jpeg);
  EXPECT_EQ(p->size(), 4 + n + jpeg.size());

  // A header that cannot be encoded gives no packet.
  m.W = std::nan("");
  // JSON has no NaN, so encoding the header fails and the picture is not sent without one.
  EXPECT_FALSE(packet(m, jpeg));
}

// The results are compared as text, not as parsed JSON, since the position of "tab" and the comma
// after it are what is being checked.
TEST(Tagged, PutsTheTabFirst) {
  EXPECT_EQ(*tagged("j1", std::string(R"({"t":"hint","kind":"input_ignored"})")),
            R"({"tab":"j1","t":"hint","kind":"input_ignored"})");
  // A payload without members is the object with "tab" only.
  EXPECT_EQ(*tagged("j1", std::string("{}")), R"({"tab":"j1"})");
  // Not an object: sent as encoded.
  EXPECT_EQ(*tagged("j1", std::string("[1,2]")), "[1,2]");
  // The id is escaped as a JSON string.
  EXPECT_EQ(*tagged("a\"<b", std::string("{}")), R"({"tab":"a\"\u003cb"})");
}

TEST(DefaultOrigins, WindowAndDevelopmentOrigins) {
  std::vector<std::string> base = {"kestrova://app", "kestrova://app:5173", "http://app",
                                   "http://localhost:5173", "http://127.0.0.1:5173"};
  // An empty address returns before any parsing, so this is the fixed list that the cases below
  // build on.
  EXPECT_EQ(defaultOrigins(""), base);
  struct Case {
    std::string dev;
    std::string added;  // empty: nothing added
  } cases[] = {
      {"localhost:34115", "kestrova://app:34115"},
      {"127.0.0.1:8080", "kestrova://app:8080"},
      {"[::1]:9000", "kestrova://app:9000"},
      {"example.com:8080", ""},
      {"10.0.0.1:8080", ""},
      {"localhost:0", ""},
      {"localhost:65536", ""},
      {"localhost:80x", ""},
      {"localhost", ""},
      {"127.0.0.256:80", ""},
  };
  // The refused addresses stop at different checks: no colon in "localhost", the range for ports 0
  // and 65536, the unread "x" in "80x", and the host test for the others, where 256 is too large
  // for an address part.
  for (const Case& c : cases) {
    auto want = base;
    if (!c.added.empty()) want.push_back(c.added);
    // Vectors compare in order, so the extra origin must come last.
    EXPECT_EQ(defaultOrigins(c.dev), want) << c.dev;
  }
}

// Replacing the last character keeps the length at 32, so that case reaches the content
// comparison; the tokens of 31 and 33 characters fail on length alone. The key is case-sensitive,
// and the malformed "%zz" pair is dropped without spoiling the valid one.
TEST(TokenMatches, ExactTokenOnly) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  struct Case {
    std::string query;
    bool want;
  } cases[] = {
      {"t=" + token, true},
      {"x=1&t=" + token, true},
      {"t=" + token + "&t=other", true},
      {"t=other&t=" + token, false},
      {"t=" + token.substr(0, 31) + "0", false},
      {"t=" + token.substr(0, 31), false},
      {"t=" + token + "0", false},
      {"t=", false},
      {"", false},
      {"T=" + token, false},
      {"t=" + token + "&bad=%zz", true},
  };
  for (const Case& c : cases) EXPECT_EQ(tokenMatches(c.query, token), c.want) << c.query;
}

// An unknown member such as "extra" is accepted, and a member left out keeps its default, here an
// empty Tab.
TEST(DecodeInput, OutsideMessages) {
  auto in = decodeInput(R"({"t":"mouse","type":"mousePressed","x":10.5,"y":2,"button":"left",)"
                        R"("clickCount":1,"modifiers":8,"extra":{"a":1}})");
  ASSERT_TRUE(in) << in.error().Message();
  EXPECT_EQ(in->T, "mouse");
  EXPECT_EQ(in->Type, "mousePressed");
  EXPECT_DOUBLE_EQ(in->X, 10.5);
  EXPECT_EQ(in->ClickCount, 1);
  EXPECT_EQ(in->Modifiers, 8);
  EXPECT_TRUE(in->Tab.empty());

  // In turn: no JSON at all, a value cut off, a fraction for an integer field, a string for a
  // number, and text after a complete object. Each must give an error, not a partly filled input.
  for (const char* bad : {"not json", "{\"t\":", "{\"clickCount\":1.5}", "{\"x\":\"1\"}",
                          "{\"t\":\"key\"} trailing"}) {
    EXPECT_FALSE(decodeInput(bad)) << bad;
  }
}

}  // namespace
}  // namespace kestrova::livebrowser
