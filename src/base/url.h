#pragma once
// URLs with the semantics of Go's net/url.
//
// Parse splits a URL reference into its parts the way Go does: the scheme is
// lower-cased, nothing else is (host names keep their case), the path is kept
// both unescaped (Path) and, when its escaping is not the default one, as
// written (RawPath); the same holds for the fragment. String() writes Go's
// normal form, so Parse(s)->String() round-trips what Go round-trips.
//
//   TRY_ASSIGN(url::URL u, url::Parse("https://Board.example:8443/a%2Fb?q=1#top"));
//   u.Hostname();       // "Board.example"
//   u.Port();           // "8443"
//   u.Path;             // "/a/b"   u.EscapedPath() == "/a%2Fb"
//   u.Query().Get("q"); // "1"
//
// Errors from Parse / ParseRequestURI carry Go's texts, e.g.
//   parse "http://a b": invalid character " " in host name
//   parse ":x": missing protocol scheme
//   parse "1:x": first path segment in URL cannot contain colon
//   parse "%zz": invalid URL escape "%zz"
// Hosts are checked as current Go checks them: for http and https only the
// port's ':' may appear outside brackets, and brackets must hold an IPv6
// address (with an optional "%25zone").
//
// The detail record url::Error (Op, URL, Err text), read with
// base::As<url::Error>(err). Escape failures from the *Unescape functions
// read `invalid URL escape "%zz"`.
//
// Values is a query: an ordered (by key) map of key -> list of values.
// Encode() writes keys sorted, each value escaped with QueryEscape, as Go.
//
// All functions are pure and thread-safe; URL and Values are plain values.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"

namespace kestrova::base::url {

// Detail of every error Parse / ParseRequestURI return (Go's *url.Error).
// The error text is: Op + " " + Quote(URL) + ": " + Err.
struct Error {
  std::string Op;   // "parse"
  std::string URL;  // the text given
  std::string Err;  // the cause's text, e.g. "missing protocol scheme"
};

// Detail of the *Unescape errors (Go's url.EscapeError): the bad escape,
// e.g. "%zz" or "%4" (text: `invalid URL escape "%zz"`).
struct EscapeError {
  std::string Escape;
};

// Detail of a bad host (Go's url.InvalidHostError): the offending character
// (text: `invalid character " " in host name`).
struct InvalidHostError {
  std::string Char;
};

// User name and optional password (Go's *url.Userinfo). Stored unescaped.
class Userinfo {
 public:
  Userinfo() = default;
  static Userinfo User(std::string username);
  static Userinfo UserPassword(std::string username, std::string password);

  const std::string& Username() const { return username_; }
  // The password and whether one is set ("u:@h" sets an empty one).
  std::pair<std::string, bool> Password() const { return {password_, password_set_}; }
  // "user" or "user:password", escaped as Go escapes user info.
  std::string String() const;

  friend bool operator==(const Userinfo&, const Userinfo&) = default;

 private:
  std::string username_;
  std::string password_;
  bool password_set_ = false;
};

class Values {
 public:
  using Map = std::map<std::string, std::vector<std::string>>;

  Values() = default;
  Values(std::initializer_list<std::pair<const std::string, std::vector<std::string>>> init)
      : m_(init) {}

  // The first value for key, or "" when there is none.
  std::string Get(std::string_view key) const;
  // Replaces every value of key with `value`.
  void Set(std::string_view key, std::string value);
  // Appends `value` to key's list.
  void Add(std::string_view key, std::string value);
  void Del(std::string_view key);
  bool Has(std::string_view key) const;
  // "a=1&a=2&b=x+y": keys sorted, values in insertion order, QueryEscape'd.
  // "" for no values.
  std::string Encode() const;

  // Direct access (key -> every value, in order).
  const Map& map() const { return m_; }
  Map& map() { return m_; }
  std::vector<std::string>& operator[](const std::string& key) { return m_[key]; }
  bool empty() const { return m_.empty(); }
  size_t size() const { return m_.size(); }
  Map::const_iterator begin() const { return m_.begin(); }
  Map::const_iterator end() const { return m_.end(); }

  friend bool operator==(const Values&, const Values&) = default;

 private:
  Map m_;
};

// scheme:opaque?query#fragment  or  scheme://userinfo@host/path?query#fragment
struct URL {
  std::string Scheme;
  std::string Opaque;                // encoded opaque data ("mailto:x@y" -> "x@y")
  std::optional<Userinfo> User;      // unset when the URL has no "user@" part
  std::string Host;                  // host or host:port; "[::1%25en0]:80" as written
  std::string Path;                  // unescaped path ("/a/b" for "/a%2Fb")
  std::string RawPath;               // escaped form when not the default; see EscapedPath
  bool OmitHost = false;             // "file:/x": no empty authority written back
  bool ForceQuery = false;           // a trailing "?" with an empty query
  std::string RawQuery;              // encoded query, without '?'
  std::string Fragment;              // unescaped fragment, without '#'
  std::string RawFragment;           // escaped form when not the default

  // Go's normal form; see url.URL.String.
  std::string String() const;
  // String() with the password, when set, replaced by "xxxxx". Use this
  // whenever a URL may reach a log or a message.
  std::string Redacted() const;
  // Host without the port and without the brackets of an IPv6 literal.
  std::string Hostname() const;
  // The port after the last ':' of Host, or "" (also when not numeric).
  std::string Port() const;
  // The escaped path: RawPath when it is a valid encoding of Path, else
  // Path escaped the default way.
  std::string EscapedPath() const;
  // The escaped fragment, the same rule as EscapedPath.
  std::string EscapedFragment() const;
  // ParseQuery(RawQuery) with malformed pairs dropped (as Go's Query()).
  Values Query() const;
  // True when a scheme is set.
  bool IsAbs() const;
  // ref resolved against this URL as a base (RFC 3986 section 5.2, with dot
  // segments removed, exactly as Go's ResolveReference).
  URL ResolveReference(const URL& ref) const;
  // Parses ref and resolves it against this URL (Go's URL.Parse).
  Result<URL> Parse(std::string_view ref) const;
  // The path?query (or opaque?query) sent in an HTTP request line; "/" when
  // empty.
  std::string RequestURI() const;
  // Sets Path and RawPath from an escaped path (Go's URL.SetPath).
  Status SetPath(std::string_view escaped);
  // Sets Fragment and RawFragment from an escaped fragment.
  Status SetFragment(std::string_view escaped);

  friend bool operator==(const URL&, const URL&) = default;
};

// Parses a URL reference (absolute or relative, with an optional #fragment).
Result<URL> Parse(std::string_view raw);
// Parses a URL as received in an HTTP request: absolute URL or absolute path,
// no fragment (a '#' is part of the path or query).
Result<URL> ParseRequestURI(std::string_view raw);

// Escaping of one path segment ("/" escaped, space as "%20").
std::string PathEscape(std::string_view s);
Result<std::string> PathUnescape(std::string_view s);
// Escaping for a query component (space as "+", "/" escaped).
std::string QueryEscape(std::string_view s);
// Reverse of QueryEscape: "+" becomes space; fails on a bad "%" escape.
Result<std::string> QueryUnescape(std::string_view s);

// Parses "a=1&b=2". Like Go: every well-formed pair is kept, and the first
// error is reported — a ';' in a pair ("invalid semicolon separator in
// query") or a bad escape. ParseQuery returns only the error in that case;
// ParseQueryInto fills `out` with everything that parsed and also returns the
// first error, for callers that want both.
Result<Values> ParseQuery(std::string_view query);
Status ParseQueryInto(std::string_view query, Values& out);

// Go's url.JoinPath: base parsed, elements joined to its path and cleaned.
Result<std::string> JoinPath(std::string_view base, const std::vector<std::string>& elems);

}  // namespace kestrova::base::url
