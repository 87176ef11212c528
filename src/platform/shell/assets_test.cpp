/*
 * Checks path cleaning, content types, the origin test and the in-memory source through their
 * public functions. The path and origin tests run tables of accepted and refused inputs, and print
 * the input when a case fails.
 */
#include "platform/shell/assets.h"

#include <gtest/gtest.h>

namespace kestrova::shell {
namespace {

TEST(CleanAssetPath, KeepsSafePathsOnly) {
  const std::vector<std::pair<std::string, std::string>> ok = {
      {"", "index.html"}, {"/", "index.html"}, {"/index.html", "index.html"},
      {"/assets/index-abc.js", "assets/index-abc.js"}, {"sounds/ping.mp3", "sounds/ping.mp3"}};
  for (const auto& [in, want] : ok) {
    base::Result<std::string> r = CleanAssetPath(in);
    ASSERT_TRUE(r) << in;
    EXPECT_EQ(*r, want);
  }
  // Each entry trips a different spot: ".." first or in the middle, ".", an empty segment at the
  // start, middle or end, a percent sign, and a backslash.
  for (const char* bad : {"/../etc/passwd", "/a/../b", "/./a", "//a", "/a//b", "/a/", "/%2e%2e/x",
                          "/a\\b"}) {
    base::Result<std::string> r = CleanAssetPath(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_TRUE(base::Is(r.error(), ErrAssetNotFound));
  }
}

TEST(MimeTypeFor, ByExtension) {
  EXPECT_EQ(MimeTypeFor("index.html"), "text/html; charset=utf-8");
  // The upper-case extension shows that case is folded before the table is searched.
  EXPECT_EQ(MimeTypeFor("assets/x.JS"), "text/javascript; charset=utf-8");
  EXPECT_EQ(MimeTypeFor("sounds/ping.mp3"), "audio/mpeg");
  EXPECT_EQ(MimeTypeFor("icon.svg"), "image/svg+xml");
  EXPECT_EQ(MimeTypeFor("dir.d/file"), "application/octet-stream");
}

TEST(IsAppURI, OnlyTheShellsOrigin) {
  for (const char* yes : {"kestrova://app", "kestrova://app/", "kestrova://app/index.html?x#y",
                          "KESTROVA://APP/index.html", "kestrova://app#top"}) {
    EXPECT_TRUE(IsAppURI(yes)) << yes;
  }
  // The near misses continue the host with ".", "x" or "@", stop one character short, or use
  // another scheme.
  for (const char* no : {"kestrova://app.evil.example/", "kestrova://appx/", "kestrova://ap",
                         "kestrova://app@evil/", "https://app/", "about:blank", ""}) {
    EXPECT_FALSE(IsAppURI(no)) << no;
  }
}

TEST(MemoryAssets, ServesItsFiles) {
  MemoryAssets a(MemoryAssets::Files{{"index.html", "<p>hi</p>"}});
  base::Result<Asset> r = a.Open("index.html");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->MimeType, "text/html; charset=utf-8");
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(r->Data.get(), &size));
  // The size comes from the GBytes, since its data need not end in a null byte.
  EXPECT_EQ(std::string(data, size), "<p>hi</p>");
  r = a.Open("missing.js");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "asset not found: missing.js");
}

}  // namespace
}  // namespace kestrova::shell
