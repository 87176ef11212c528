#include "base/url.h"

#include <gtest/gtest.h>

#include <ostream>

#include "base/format.h"

namespace kestrova::base::url {

// Readable failures for URL comparisons.
void PrintTo(const URL& u, std::ostream* os) {
  std::string user = "<none>";
  if (u.User) {
    user = Quote(u.User->Username());
    if (u.User->Password().second) user += ":" + Quote(u.User->Password().first);
  }
  *os << "{scheme=" << Quote(u.Scheme) << " opaque=" << Quote(u.Opaque) << " user=" << user
      << " host=" << Quote(u.Host) << " path=" << Quote(u.Path)
      << " rawpath=" << Quote(u.RawPath) << " omithost=" << u.OmitHost
      << " forcequery=" << u.ForceQuery << " rawq=" << Quote(u.RawQuery)
      << " frag=" << Quote(u.Fragment) << " rawfrag=" << Quote(u.RawFragment) << "}";
}

namespace {

URL MustParse(std::string_view s) {
  auto u = Parse(s);
  EXPECT_TRUE(u.has_value()) << s << ": " << (u ? "" : u.error().Message());
  return u ? *u : URL{};
}

struct ParseCase {
  std::string in;
  URL want;
  std::string roundtrip;  // "" means the same as in
};

URL Make(std::string scheme, std::string host, std::string path) {
  URL u;
  u.Scheme = std::move(scheme);
  u.Host = std::move(host);
  u.Path = std::move(path);
  return u;
}

std::vector<ParseCase> ParseCases() {
  std::vector<ParseCase> c;
  auto add = [&](std::string in, URL want, std::string rt = "") {
    c.push_back({std::move(in), std::move(want), std::move(rt)});
  };
  add("http://www.example.com", Make("http", "www.example.com", ""));
  add("http://www.example.com/", Make("http", "www.example.com", "/"));
  {
    URL u = Make("http", "www.example.com", "/file one&two");
    u.RawPath = "/file%20one%26two";
    add("http://www.example.com/file%20one%26two", u);
  }
  {
    URL u = Make("http", "www.example.com", "/");
    u.Fragment = "file one&two";
    u.RawFragment = "file%20one%26two";
    add("http://www.example.com/#file%20one%26two", u);
  }
  {
    URL u = Make("ftp", "www.example.com", "/");
    u.User = Userinfo::User("john doe");
    add("ftp://john%20doe@www.example.com/", u);
  }
  {
    URL u = Make("http", "www.example.com", "/");
    u.ForceQuery = true;
    add("http://www.example.com/?", u);
  }
  {
    URL u = Make("http", "www.example.com", "/");
    u.RawQuery = "foo=bar?";
    add("http://www.example.com/?foo=bar?", u);
  }
  {
    URL u = Make("http", "www.example.com", "/a b");
    u.RawQuery = "q=c+d";
    add("http://www.example.com/a%20b?q=c+d", u);
  }
  {
    URL u;
    u.Scheme = "http";
    u.Opaque = "%2f%2fwww.example.com/";
    u.RawQuery = "q=go+language";
    add("http:%2f%2fwww.example.com/?q=go+language", u);
  }
  {
    URL u = Make("mailto", "", "/webmaster@example.org");
    u.OmitHost = true;
    add("mailto:/webmaster@example.org", u);
  }
  {
    URL u;
    u.Scheme = "mailto";
    u.Opaque = "webmaster@example.org";
    add("MaIlTo:webmaster@example.org", u, "mailto:webmaster@example.org");
  }
  {
    URL u = Make("", "", "/foo");
    u.RawQuery = "query=http://bad";
    add("/foo?query=http://bad", u);
  }
  add("//foo", Make("", "foo", ""));
  {
    URL u = Make("", "foo", "/path");
    u.User = Userinfo::User("user");
    u.RawQuery = "a=b";
    add("//user@foo/path?a=b", u);
  }
  add("///threeslashes", Make("", "", "///threeslashes"));
  {
    URL u = Make("http", "example.com", "/p@th");
    u.User = Userinfo::UserPassword("j@ne", "password");
    u.RawQuery = "q=@go";
    add("http://j@ne:password@example.com/p@th?q=@go",
        u, "http://j%40ne:password@example.com/p@th?q=@go");
  }
  {
    URL u = Make("http", "example.com", "");
    u.User = Userinfo::UserPassword("?am", "pa?sword");
    add("http://%3Fam:pa%3Fsword@example.com", u);
  }
  {
    URL u = Make("http", "example.com", "/");
    u.User = Userinfo::UserPassword("u", "");
    add("http://u:@example.com/", u);
  }
  {
    URL u = Make("http", "www.example.com", "/");
    u.RawQuery = "q=go+language";
    u.Fragment = "foo&bar";
    add("http://www.example.com/?q=go+language#foo&bar", u);
  }
  add("file:///home/adg/rabbits", Make("file", "", "/home/adg/rabbits"));
  add("a/b/c", Make("", "", "a/b/c"));
  add("http://[fe80::1]:8080/", Make("http", "[fe80::1]:8080", "/"));
  add("http://[fe80::1%25en0]:8080/", Make("http", "[fe80::1%en0]:8080", "/"));
  add("http://[fe80::1%25%65%6e%301-._~]/", Make("http", "[fe80::1%en01-._~]", "/"),
      "http://[fe80::1%25en01-._~]/");
  add("tcp://[2020::2020:20:2020:2020%25Windows%20Loves%20Spaces]:2020",
      Make("tcp", "[2020::2020:20:2020:2020%Windows Loves Spaces]:2020", ""));
  {
    URL u = Make("http", "rest.example.io", "/foo/bar/baz/quux");
    u.RawPath = "/foo%2fbar/baz%2Fquux";
    u.RawQuery = "alt=media";
    add("http://rest.example.io/foo%2fbar/baz%2Fquux?alt=media", u);
  }
  add("mysql://a,b,c/bar", Make("mysql", "a,b,c", "/bar"));
  add("scheme://!$&'()*+,;=hello!:1/path", Make("scheme", "!$&'()*+,;=hello!:1", "/path"));
  {
    URL u = Make("http", "host", "/!$&'()*+,;=:@[hello]");
    u.RawPath = "/!$&'()*+,;=:@[hello]";
    add("http://host/!$&'()*+,;=:@[hello]", u);
  }
  add("http://192.168.0.2:/foo", Make("http", "192.168.0.2:", "/foo"));
  // Host names keep their case; non-ASCII hosts are written escaped.
  add("http://Board.Example.COM/X", Make("http", "Board.Example.COM", "/X"));
  add("http://hello.%e4%b8%96%e7%95%8c.com/foo", Make("http", "hello.世界.com", "/foo"),
      "http://hello.%E4%B8%96%E7%95%8C.com/foo");
  add("http://example.com//foo", Make("http", "example.com", "//foo"));
  add("myscheme://authority<\"hi\">/foo", Make("myscheme", "authority<\"hi\">", "/foo"));
  {
    URL u;
    u.Scheme = "magnet";
    u.RawQuery = "xt=urn:btih:c12fe1c06bba254a9dc9f519b335aa7c1367a88a&dn";
    add("magnet:?xt=urn:btih:c12fe1c06bba254a9dc9f519b335aa7c1367a88a&dn", u);
  }
  {
    URL u = Make("", "", "*");
    add("*", u);
  }
  return c;
}

TEST(URLParse, GoParityCasesAndRoundTrips) {
  for (const ParseCase& tc : ParseCases()) {
    SCOPED_TRACE(tc.in);
    auto u = Parse(tc.in);
    ASSERT_TRUE(u.has_value()) << u.error().Message();
    EXPECT_EQ(*u, tc.want);
    EXPECT_EQ(u->String(), tc.roundtrip.empty() ? tc.in : tc.roundtrip);
  }
}

TEST(URLParse, ErrorsCarryGoTexts) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"http://a b.com/", R"(parse "http://a b.com/": invalid character " " in host name)"},
      {":foo", R"(parse ":foo": missing protocol scheme)"},
      {"cache_object:foo/bar",
       R"(parse "cache_object:foo/bar": first path segment in URL cannot contain colon)"},
      {"1http://x", R"(parse "1http://x": first path segment in URL cannot contain colon)"},
      {"/a%zzb", R"(parse "/a%zzb": invalid URL escape "%zz")"},
      {"/a%4", R"(parse "/a%4": invalid URL escape "%4")"},
      {"http://x/#%zz", R"(parse "http://x/#%zz": invalid URL escape "%zz")"},
      {"http://x:namedport", R"(parse "http://x:namedport": invalid port ":namedport" after host)"},
      {"http://[::1]a", R"(parse "http://[::1]a": invalid port "a" after host)"},
      {"http://[::1", R"(parse "http://[::1": missing ']' in host)"},
      {"http://%41:8080/", R"(parse "http://%41:8080/": invalid URL escape "%41")"},
      {"http://user^:pw@foo.com/", R"(parse "http://user^:pw@foo.com/": net/url: invalid userinfo)"},
      {"http://foo.com/?a\nb", "parse \"http://foo.com/?a\\nb\": net/url: invalid control character in URL"},
      {"http://x[::1]/", R"(parse "http://x[::1]/": invalid IP-literal)"},
      {"http://[127.0.0.1]/", R"(parse "http://[127.0.0.1]/": invalid IP-literal)"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.in);
    auto u = Parse(tc.in);
    ASSERT_FALSE(u.has_value());
    EXPECT_EQ(u.error().Message(), tc.want);
    const Error* detail = As<Error>(u.error());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->Op, "parse");
  }
  // More refusals that must stay refused (shape of the error aside).
  for (const char* bad : {"http://[::1]:%38%30", "http://[%10::1]", "mysql://x@y(z:123)/foo",
                          " http://foo.com", "ht tp://foo.com", "http://[fe80::zz]/",
                          "http://a:b:80/", "http://[]%20%48%54%54%50/"}) {
    EXPECT_FALSE(Parse(bad).has_value()) << bad;
  }
  for (const char* good : {"http://[::1]:", "http://x:", "http://[::1%25%41]", "ahttp://foo.com",
                           "cache_object/:foo/bar", "http://foo.com/ctl\x80"}) {
    EXPECT_TRUE(Parse(good).has_value()) << good;
  }
  const base::Error escape_err = Parse("/%zz").error();
  auto esc = As<EscapeError>(escape_err);
  ASSERT_NE(esc, nullptr);
  EXPECT_EQ(esc->Escape, "%zz");
}

TEST(URLParse, RequestURI) {
  struct Case {
    std::string in;
    bool ok;
  } cases[] = {
      {"http://foo.com/path", true}, {"/", true}, {"*", true},
      {"//not.a.user@not.a.host/just/a/path", true}, {"http://[fe80::1%25en0]:8080/", true},
      {"foo.html", false}, {"../dir/", false}, {"", false}, {"http://[fe80::1%en0]/", false},
  };
  for (const Case& tc : cases) {
    EXPECT_EQ(ParseRequestURI(tc.in).has_value(), tc.ok) << tc.in;
  }
  auto u = ParseRequestURI("//not.a.user@not.a.host/just/a/path");
  ASSERT_TRUE(u.has_value());
  EXPECT_EQ(u->Path, "//not.a.user@not.a.host/just/a/path");
  EXPECT_EQ(ParseRequestURI("foo.html").error().Message(),
            R"(parse "foo.html": invalid URI for request)");
  // No fragment in a request: '#' stays in the path.
  EXPECT_EQ(ParseRequestURI("/a#b")->Path, "/a#b");
}

TEST(URLString, BuiltRecords) {
  URL a;
  a.Scheme = "http";
  a.Host = "www.example.com";
  a.Path = "search";
  EXPECT_EQ(a.String(), "http://www.example.com/search");
  URL b;
  b.Path = "this:that";
  EXPECT_EQ(b.String(), "./this:that");
  b.Path = "here/this:that";
  EXPECT_EQ(b.String(), "here/this:that");
  URL c;
  c.Scheme = "http";
  c.Path = "//host/p";
  c.OmitHost = true;
  EXPECT_EQ(c.String(), "http:%2F/host/p");  // never re-read as an authority
  URL d = MustParse("http://x/a%2Fb");
  d.Path = "/changed";  // RawPath no longer matches: ignored
  EXPECT_EQ(d.String(), "http://x/changed");
}

TEST(URLRedacted, PasswordReplaced) {
  URL u = MustParse("https://user:s3cret@host.example/p?q=1");
  EXPECT_EQ(u.Redacted(), "https://user:xxxxx@host.example/p?q=1");
  EXPECT_EQ(MustParse("https://:pw@h/").Redacted(), "https://:xxxxx@h/");
  EXPECT_EQ(MustParse("https://user@h/").Redacted(), "https://user@h/");
  EXPECT_EQ(URL{}.Redacted(), "");
  EXPECT_EQ(u.User->Password().first, "s3cret");  // the original is untouched
}

TEST(URLHostPort, HostnameAndPort) {
  struct Case {
    std::string host, hostname, port;
  } cases[] = {
      {"foo.com:80", "foo.com", "80"},       {"foo.com", "foo.com", ""},
      {"foo.com:", "foo.com", ""},           {"FOO.COM", "FOO.COM", ""},
      {"[::1]:80", "::1", "80"},             {"[::1]", "::1", ""},
      {"[::1]:", "::1", ""},                 {"1.2.3.4:80", "1.2.3.4", "80"},
      {"[google.com]:80", "google.com", "80"}, {"google.com:80_bad", "google.com:80_bad", ""},
      {"[::1]extra]:80", "::1]extra", "80"},  {"[", "[", ""},
  };
  for (const Case& tc : cases) {
    URL u;
    u.Host = tc.host;
    EXPECT_EQ(u.Hostname(), tc.hostname) << tc.host;
    EXPECT_EQ(u.Port(), tc.port) << tc.host;
  }
  EXPECT_EQ(MustParse("http://[fe80::1%25en0]:8080/").Hostname(), "fe80::1%en0");
}

TEST(URLRequestURI, Forms) {
  URL u = Make("http", "example.com", "");
  EXPECT_EQ(u.RequestURI(), "/");
  u.Path = "/a b";
  u.RawQuery = "q=go+language";
  EXPECT_EQ(u.RequestURI(), "/a%20b?q=go+language");
  URL o;
  o.Scheme = "http";
  o.Opaque = "//other.example.com/%2F/";
  EXPECT_EQ(o.RequestURI(), "http://other.example.com/%2F/");
  URL r = Make("http", "example.com", "/////");
  r.RawPath = "/%2F/%2F/";
  EXPECT_EQ(r.RequestURI(), "/%2F/%2F/");
  r.RawPath = "/WRONG/";
  EXPECT_EQ(r.RequestURI(), "/////");
  URL f = Make("http", "example.com", "/foo");
  f.ForceQuery = true;
  EXPECT_EQ(f.RequestURI(), "/foo?");
  EXPECT_EQ(MustParse("*").RequestURI(), "*");
}

TEST(URLEscape, QueryAndPathEscapes) {
  const std::string odd = " ?&=#+%!<>#\"{}|\\^[]`☺\t:/@$'()*,;";
  struct Case {
    std::string in, query, path;
  } cases[] = {
      {"", "", ""},
      {"abc", "abc", "abc"},
      {"one two", "one+two", "one%20two"},
      {"10%", "10%25", "10%25"},
      {"a/b+c", "a%2Fb%2Bc", "a%2Fb+c"},
      {odd,
       "+%3F%26%3D%23%2B%25%21%3C%3E%23%22%7B%7D%7C%5C%5E%5B%5D%60%E2%98%BA%09%3A%2F%40%24%27%28%29%2A%2C%3B",
       "%20%3F&=%23+%25%21%3C%3E%23%22%7B%7D%7C%5C%5E%5B%5D%60%E2%98%BA%09:%2F@$%27%28%29%2A%2C%3B"},
      {"Фотки собак", "%D0%A4%D0%BE%D1%82%D0%BA%D0%B8+%D1%81%D0%BE%D0%B1%D0%B0%D0%BA",
       "%D0%A4%D0%BE%D1%82%D0%BA%D0%B8%20%D1%81%D0%BE%D0%B1%D0%B0%D0%BA"},
  };
  for (const Case& tc : cases) {
    EXPECT_EQ(QueryEscape(tc.in), tc.query) << tc.in;
    EXPECT_EQ(PathEscape(tc.in), tc.path) << tc.in;
    EXPECT_EQ(QueryUnescape(tc.query).value_or("<err>"), tc.in);
    EXPECT_EQ(PathUnescape(tc.path).value_or("<err>"), tc.in);
  }
}

TEST(URLEscape, Unescape) {
  struct Case {
    std::string in, query_out, path_out, bad;  // bad: the escape named in the error
  } cases[] = {
      {"1%41%42%43", "1ABC", "1ABC", ""}, {"%4a%6F", "Jo", "Jo", ""},
      {"a+b", "a b", "a+b", ""},          {"a%20b", "a b", "a b", ""},
      {"%", "", "", "%"},                 {"%a", "", "", "%a"},
      {"123%45%6", "", "", "%6"},         {"%zzzzz", "", "", "%zz"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.in);
    auto q = QueryUnescape(tc.in);
    auto p = PathUnescape(tc.in);
    if (tc.bad.empty()) {
      EXPECT_EQ(q.value_or("<err>"), tc.query_out);
      EXPECT_EQ(p.value_or("<err>"), tc.path_out);
    } else {
      ASSERT_FALSE(q.has_value());
      ASSERT_FALSE(p.has_value());
      EXPECT_EQ(q.error().Message(), "invalid URL escape " + Quote(tc.bad));
      ASSERT_NE(As<EscapeError>(q.error()), nullptr);
      EXPECT_EQ(As<EscapeError>(q.error())->Escape, tc.bad);
    }
  }
}

TEST(URLValues, GetSetAddDelHas) {
  Values v = MustParse("http://x.com?foo=bar&bar=1&bar=2&baz").Query();
  EXPECT_EQ(v.size(), 3u);
  EXPECT_EQ(v.Get("foo"), "bar");
  EXPECT_EQ(v.Get("Foo"), "");  // keys are case-sensitive
  EXPECT_EQ(v.Get("bar"), "1");
  EXPECT_TRUE(v.Has("baz"));
  EXPECT_EQ(v.Get("baz"), "");
  EXPECT_FALSE(v.Has("nope"));
  v.Del("bar");
  EXPECT_FALSE(v.Has("bar"));
  v.Add("k", "1");
  v.Add("k", "2");
  EXPECT_EQ(v.map().at("k"), (std::vector<std::string>{"1", "2"}));
  v.Set("k", "3");
  EXPECT_EQ(v.map().at("k"), (std::vector<std::string>{"3"}));
}

TEST(URLValues, EncodeSortsKeysKeepsValueOrder) {
  EXPECT_EQ(Values{}.Encode(), "");
  EXPECT_EQ((Values{{"q", {"puppies"}}, {"oe", {"utf8"}}}).Encode(), "oe=utf8&q=puppies");
  EXPECT_EQ((Values{{"q", {"dogs", "&", "7"}}}).Encode(), "q=dogs&q=%26&q=7");
  Values v;
  v.Add("z", "last");
  v.Add("a b", "x y");
  v.Add("B", "upper sorts first");
  v.Add("a", "2");
  v.Add("a", "1");
  EXPECT_EQ(v.Encode(), "B=upper+sorts+first&a=2&a=1&a+b=x+y&z=last");
  EXPECT_EQ(ParseQuery(v.Encode()).value(), v);
}

TEST(URLValues, ParseQueryKeepsGoodPairsAndReportsFirstError) {
  struct Case {
    std::string query;
    Values want;
    std::string err;  // "" for success
  } cases[] = {
      {"a=1&b=2", {{"a", {"1"}}, {"b", {"2"}}}, ""},
      {"a=1&a=2&a=banana", {{"a", {"1", "2", "banana"}}}, ""},
      {"ascii=%3Ckey%3A+0x90%3E", {{"ascii", {"<key: 0x90>"}}}, ""},
      {"a=%3B", {{"a", {";"}}}, ""},
      {"a%3Bb=1", {{"a;b", {"1"}}}, ""},
      {"&&a&", {{"a", {""}}}, ""},
      {"a=1;b=2", {}, "invalid semicolon separator in query"},
      {"a=1&a=2;a=banana", {{"a", {"1"}}}, "invalid semicolon separator in query"},
      {"a;b&c=1", {{"c", {"1"}}}, "invalid semicolon separator in query"},
      {"a=1&b=2;a=3&c=4", {{"a", {"1"}}, {"c", {"4"}}}, "invalid semicolon separator in query"},
      {";a=1&b=2", {{"b", {"2"}}}, "invalid semicolon separator in query"},
      {"%gh&%ij&ok=1", {{"ok", {"1"}}}, R"(invalid URL escape "%gh")"},
      {"a=%zz&b;c", {}, "invalid semicolon separator in query"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.query);
    Values got;
    Status st = ParseQueryInto(tc.query, got);
    EXPECT_EQ(got, tc.want);
    auto r = ParseQuery(tc.query);
    if (tc.err.empty()) {
      EXPECT_TRUE(st.has_value());
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(*r, tc.want);
    } else {
      ASSERT_FALSE(st.has_value());
      EXPECT_EQ(st.error().Message(), tc.err);
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().Message(), tc.err);
    }
  }
}

TEST(URLResolve, ReferenceResolution) {
  struct Case {
    std::string base, ref, want;
  } cases[] = {
      // Absolute references.
      {"http://foo.com?a=b", "https://bar.com/", "https://bar.com/"},
      {"http://foo.com/", "https://bar.com/?", "https://bar.com/?"},
      {"http://foo.com/bar", "mailto:foo@example.com", "mailto:foo@example.com"},
      {"http://foo.com/bar?a=b#f", "/baz", "http://foo.com/baz"},
      {"http://foo.com/bar?a=b", "/baz?", "http://foo.com/baz?"},
      {"http://foo.com/bar", "http://foo.com///baz/quux", "http://foo.com///baz/quux"},
      {"https://foo.com/bar?a=b", "//bar.com/quux", "https://bar.com/quux"},
      {"http://foo.com", ".", "http://foo.com/"},
      {"http://foo.com/bar/", ".", "http://foo.com/bar/"},
      {"http://foo.com", "bar", "http://foo.com/bar"},
      {"http://foo.com/bar/baz", "../../../../../quux", "http://foo.com/quux"},
      {"http://foo.com/bar/baz", "quux/./dotdot/../dotdot/../dot/./tail/..",
       "http://foo.com/bar/quux/dot/"},
      {"http://foo.com/dot/./dotdot/../foo/bar", "../baz", "http://foo.com/dot/baz"},
      {"http://foo.com/bar", "...", "http://foo.com/..."},
      {"http://foo.com/bar", ".#frag", "http://foo.com/#frag"},
      {"http://example.org/", "#!$&%27()*+,;=", "http://example.org/#!$&%27()*+,;="},
      {"http://foo.com/1/2%2f/3%2f4/5", "../../a/b/c", "http://foo.com/1/a/b/c"},
      {"http://foo.com/1/2/3", "./a%2f../../b/..%2fc", "http://foo.com/1/2/b/..%2fc"},
      {"http://foo.com/foo%2dbar/", "./baz-quux", "http://foo.com/foo%2dbar/baz-quux"},
      // RFC 3986 section 5.4.1, normal examples.
      {"http://a/b/c/d;p?q", "g:h", "g:h"},
      {"http://a/b/c/d;p?q", "g", "http://a/b/c/g"},
      {"http://a/b/c/d;p?q", "./g", "http://a/b/c/g"},
      {"http://a/b/c/d;p?q", "g/", "http://a/b/c/g/"},
      {"http://a/b/c/d;p?q", "/g", "http://a/g"},
      {"http://a/b/c/d;p?q", "//g", "http://g"},
      {"http://a/b/c/d;p?q", "?y", "http://a/b/c/d;p?y"},
      {"http://a/b/c/d;p?q", "g?y", "http://a/b/c/g?y"},
      {"http://a/b/c/d;p?q", "#s", "http://a/b/c/d;p?q#s"},
      {"http://a/b/c/d;p?q", "g#s", "http://a/b/c/g#s"},
      {"http://a/b/c/d;p?q", "g?y#s", "http://a/b/c/g?y#s"},
      {"http://a/b/c/d;p?q", ";x", "http://a/b/c/;x"},
      {"http://a/b/c/d;p?q", "g;x", "http://a/b/c/g;x"},
      {"http://a/b/c/d;p?q", "g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"http://a/b/c/d;p?q", "", "http://a/b/c/d;p?q"},
      {"http://a/b/c/d;p?q", ".", "http://a/b/c/"},
      {"http://a/b/c/d;p?q", "./", "http://a/b/c/"},
      {"http://a/b/c/d;p?q", "..", "http://a/b/"},
      {"http://a/b/c/d;p?q", "../", "http://a/b/"},
      {"http://a/b/c/d;p?q", "../g", "http://a/b/g"},
      {"http://a/b/c/d;p?q", "../..", "http://a/"},
      {"http://a/b/c/d;p?q", "../../", "http://a/"},
      {"http://a/b/c/d;p?q", "../../g", "http://a/g"},
      // RFC 3986 section 5.4.2, abnormal examples.
      {"http://a/b/c/d;p?q", "../../../g", "http://a/g"},
      {"http://a/b/c/d;p?q", "../../../../g", "http://a/g"},
      {"http://a/b/c/d;p?q", "/./g", "http://a/g"},
      {"http://a/b/c/d;p?q", "/../g", "http://a/g"},
      {"http://a/b/c/d;p?q", "g.", "http://a/b/c/g."},
      {"http://a/b/c/d;p?q", ".g", "http://a/b/c/.g"},
      {"http://a/b/c/d;p?q", "g..", "http://a/b/c/g.."},
      {"http://a/b/c/d;p?q", "..g", "http://a/b/c/..g"},
      {"http://a/b/c/d;p?q", "./../g", "http://a/b/g"},
      {"http://a/b/c/d;p?q", "./g/.", "http://a/b/c/g/"},
      {"http://a/b/c/d;p?q", "g/./h", "http://a/b/c/g/h"},
      {"http://a/b/c/d;p?q", "g/../h", "http://a/b/c/h"},
      {"http://a/b/c/d;p?q", "g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"http://a/b/c/d;p?q", "g;x=1/../y", "http://a/b/c/y"},
      {"http://a/b/c/d;p?q", "g?y/./x", "http://a/b/c/g?y/./x"},
      {"http://a/b/c/d;p?q", "g?y/../x", "http://a/b/c/g?y/../x"},
      {"http://a/b/c/d;p?q", "g#s/./x", "http://a/b/c/g#s/./x"},
      {"http://a/b/c/d;p?q", "g#s/../x", "http://a/b/c/g#s/../x"},
      // Query and fragment inheritance.
      {"https://a/b/c/d;p#s", "?y", "https://a/b/c/d;p?y"},
      {"https://a/b/c/d;p?q#s", "?", "https://a/b/c/d;p?"},
      {"https://a/b/c/d;p?q#s", "", "https://a/b/c/d;p?q#s"},
  };
  URL opaque;
  opaque.Scheme = "scheme";
  opaque.Opaque = "opaque";
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.base + " + " + tc.ref);
    URL base = MustParse(tc.base);
    EXPECT_EQ(base.ResolveReference(MustParse(tc.ref)).String(), tc.want);
    auto via_parse = base.Parse(tc.ref);
    ASSERT_TRUE(via_parse.has_value());
    EXPECT_EQ(via_parse->String(), tc.want);
    EXPECT_EQ(base.ResolveReference(opaque), opaque);
  }
  EXPECT_FALSE(MustParse("http://a/").Parse("%zz").has_value());
}

TEST(URLJoinPath, JoinsAndCleans) {
  struct Case {
    std::string base;
    std::vector<std::string> elems;
    std::string want;
  } cases[] = {
      {"https://go.example", {"a", "b"}, "https://go.example/a/b"},
      {"https://go.example/a/b", {"../c"}, "https://go.example/a/c"},
      {"https://go.example/", {"../../../x"}, "https://go.example/x"},
      {"https://go.example/a", {"b/"}, "https://go.example/a/b/"},
      {"https://go.example/a/", {}, "https://go.example/a/"},
      {"https://go.example", {"a%2Fb"}, "https://go.example/a%2Fb"},
      {"rel", {"../x"}, "x"},
  };
  for (const Case& tc : cases) {
    auto got = JoinPath(tc.base, tc.elems);
    ASSERT_TRUE(got.has_value()) << tc.base;
    EXPECT_EQ(*got, tc.want) << tc.base;
  }
  EXPECT_FALSE(JoinPath("https://go.example", {"%zz"}).has_value());
}

}  // namespace
}  // namespace kestrova::base::url
