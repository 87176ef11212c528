// URL and query parsing, as board links, redirects and the sign-in callback
// bring them. A parsed query written back with Encode parses to the same
// query; escaping and unescaping are inverse.
#include "base/url.h"
#include "fuzz.h"

using namespace kestrova;
using kestrova::fuzz::Check;

KESTROVA_FUZZ_TARGET {
  std::string_view text = fuzz::Text(data, size);
  namespace url = base::url;

  if (auto u = url::Parse(text)) {
    (void)u->String();
    (void)u->Redacted();
    (void)u->Hostname();
    (void)u->Port();
    (void)u->EscapedPath();
    (void)u->EscapedFragment();
    (void)u->Query();
  }
  if (auto u = url::ParseRequestURI(text)) (void)u->String();

  if (auto q = url::ParseQuery(text)) {
    auto again = url::ParseQuery(q->Encode());
    Check(again.has_value(), "an encoded query parses");
    Check(again->map() == q->map(), "parse(encode(query)) is the query");
  }
  url::Values partial;
  (void)url::ParseQueryInto(text, partial);  // the pairs that parsed are what counts here

  auto qe = url::QueryUnescape(url::QueryEscape(text));
  Check(qe.has_value() && *qe == text, "QueryUnescape(QueryEscape(s)) is s");
  auto pe = url::PathUnescape(url::PathEscape(text));
  Check(pe.has_value() && *pe == text, "PathUnescape(PathEscape(s)) is s");
  (void)url::QueryUnescape(text);
  (void)url::PathUnescape(text);
  (void)url::JoinPath("https://example.test/a/", {std::string(text)});
  return 0;
}
