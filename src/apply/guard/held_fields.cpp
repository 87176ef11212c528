/*
 * Reads the form fields out of one recorded request and compares them with the values held for the
 * confirmed form. postedFields picks the source by method and content type and hands the text to
 * one of three parsers, which all give the same shape: a map from name to values in the order
 * sent. carriesHeld and heldDifferences take that map, so the caller unwraps the optional first.
 * Nullopt means the request gave nothing to compare, while an empty map is a readable form without
 * fields.
 */
#include "apply/guard/held_fields.h"

#include <algorithm>

#include "base/hash.h"
#include "base/text.h"
#include "base/url.h"

namespace kestrova::apply {
namespace {

namespace json = base::json;

// Names match in any letter case, and the first match that holds a string wins. No headers, no
// match and a value that is not a string all come back as "", which postedFields then treats as a
// type that is not form data.
std::string headerOf(const json::Value& request, std::string_view name) {
  const json::Value* h = request.is_object() && request.contains("headers") ? &request["headers"] : nullptr;
  if (h == nullptr || !h->is_object()) return "";
  for (const auto& [k, v] : h->items()) {
    if (base::EqualFold(k, name) && v.is_string()) return v.get<std::string>();
  }
  return "";
}

// The body as the browser gives it: its data entries joined (a file's
// bytes are not among them), else the post data.
std::optional<std::string> bodyOf(const json::Value& request) {
  if (!request.is_object()) return std::nullopt;
  // Once the entries are an array they alone decide: postData is not consulted even if the array
  // is empty, and the body is then "" rather than nullopt.
  if (request.contains("postDataEntries") && request["postDataEntries"].is_array()) {
    std::string body;
    for (const json::Value& e : request["postDataEntries"]) {
      if (!e.is_object() || !e.contains("bytes") || !e["bytes"].is_string()) continue;
      base::Result<std::string> bytes = base::Base64Decode(e["bytes"].get<std::string>());
      // One undecodable entry voids the whole body. Skipping it could drop a held name, and
      // heldDifferences passes over names that are absent.
      if (!bytes) return std::nullopt;
      body += *bytes;
    }
    return body;
  }
  if (request.contains("postData") && request["postData"].is_string()) return request["postData"].get<std::string>();
  return std::nullopt;
}

// A parameter of a header value ("boundary", "name"), unquoted.
std::optional<std::string> paramOf(std::string_view header, std::string_view name) {
  for (const std::string& raw : base::Split(header, ";")) {
    const std::string part = base::TrimSpace(raw);
    const size_t eq = part.find('=');
    // The leading token of a header value, such as "form-data" or the media type itself, has no
    // "=" and is passed over here.
    if (eq == std::string::npos || !base::EqualFold(base::TrimSpace(part.substr(0, eq)), name)) continue;
    std::string v = base::TrimSpace(part.substr(eq + 1));
    // The size test keeps a lone quote mark from being taken for both the opening and the closing
    // one.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return v;
  }
  return std::nullopt;
}

std::optional<std::map<std::string, std::vector<std::string>>> multipart(std::string_view body,
                                                                         std::string_view boundary) {
  if (boundary.empty()) return std::nullopt;
  const std::string delim = "--" + std::string(boundary);
  std::map<std::string, std::vector<std::string>> out;
  size_t at = body.find(delim);
  if (at == std::string_view::npos) return std::nullopt;
  for (;;) {
    // Each round starts with `at` on the first character of a delimiter, and this steps over it to
    // the part's text or to the closing "--".
    at += delim.size();
    if (body.substr(at, 2) == "--") break;  // the closing delimiter
    const size_t next = body.find(delim, at);
    // Without a closing delimiter the body was cut short, so the parts already read are dropped
    // too.
    if (next == std::string_view::npos) return std::nullopt;
    std::string_view part = body.substr(at, next - at);
    // The first CR LF ends the delimiter's own line and the last one belongs to the delimiter that
    // follows. Only one is taken from each end, so a value that itself ends in a line break keeps
    // it.
    if (part.starts_with("\r\n")) part.remove_prefix(2);
    if (part.ends_with("\r\n")) part.remove_suffix(2);
    const size_t split = part.find("\r\n\r\n");
    if (split == std::string_view::npos) return std::nullopt;
    std::string disposition;
    for (const std::string& line : base::Split(part.substr(0, split), "\r\n")) {
      const size_t colon = line.find(':');
      if (colon != std::string::npos && base::EqualFold(base::TrimSpace(line.substr(0, colon)),
                                                             "content-disposition")) {
        disposition = line.substr(colon + 1);
      }
    }
    // The presence of a filename parameter, even an empty one, marks a file part. A part with no
    // name is kept under "".
    if (!paramOf(disposition, "filename")) {
      out[paramOf(disposition, "name").value_or("")].emplace_back(part.substr(split + 4));
    }
    at = next;
  }
  return out;
}

std::optional<std::map<std::string, std::vector<std::string>>> urlencoded(std::string_view body) {
  std::map<std::string, std::vector<std::string>> out;
  for (const std::string& text : base::Split(body, "&")) {
    std::string_view pair = text;
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    // Splitting comes before unescaping, so an escaped "&" or "=" stays inside its name or value.
    // Without "=" the whole pair is the name and the value is "", the same as for "e=".
    base::Result<std::string> k = base::url::QueryUnescape(pair.substr(0, eq));
    base::Result<std::string> v =
        base::url::QueryUnescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    if (!k || !v) return std::nullopt;
    out[*k].push_back(std::move(*v));
  }
  return out;
}

// A text/plain body: one "name=value" line (CR LF) per entry, nothing
// escaped. A line without "=" goes on the value before it: a text area's
// line break. A value holding a line with "=" of its own reads as two
// entries, which then differ from the confirmed one: such a form is held,
// never let through on a guess.
std::map<std::string, std::vector<std::string>> plainText(std::string_view body) {
  std::map<std::string, std::vector<std::string>> out;
  // Points at the values of the latest entry. Adding keys to a std::map does not move its
  // elements, so the pointer stays good as `out` grows.
  std::vector<std::string>* last = nullptr;
  std::vector<std::string> lines = base::Split(body, "\r\n");
  // Left in, this empty line has no "=" and would add a stray CR LF to the last value.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();  // the last entry's line break
  for (const std::string& line : lines) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      // "why=line one", then "line two", becomes "line one\r\nline two" under "why". Before the
      // first entry there is no value to extend, so the line becomes a name with an empty value.
      if (last != nullptr) last->back() += "\r\n" + line;
      else out[line].emplace_back();
      continue;
    }
    last = &out[line.substr(0, eq)];
    last->push_back(line.substr(eq + 1));
  }
  return out;
}

// A form's post writes a text area's line breaks as CR LF.
std::string lines(std::string_view s) { return base::ReplaceAll(s, "\r\n", "\n"); }

}  // namespace

std::optional<std::map<std::string, std::vector<std::string>>> postedFields(const json::Value& request) {
  const json::Value* m = request.is_object() && request.contains("method") ? &request["method"] : nullptr;
  // A missing method gives "", which takes the body path below like a POST.
  const std::string method = m != nullptr && m->is_string() ? base::ToUpper(m->get<std::string>()) : "";
  if (method == "GET" || method == "HEAD") {
    // A form sent by GET carries its fields as the address's query, however
    // its encoding is set.
    const json::Value* u = request.contains("url") ? &request["url"] : nullptr;
    if (u == nullptr || !u->is_string()) return std::nullopt;
    base::Result<base::url::URL> parsed = base::url::Parse(u->get<std::string>());
    if (!parsed) return std::nullopt;
    return urlencoded(parsed->RawQuery);
  }
  const std::string type = headerOf(request, "content-type");
  const std::string media = base::TrimSpace(std::string_view(type).substr(0, type.find(';')));
  const bool multi = base::EqualFold(media, "multipart/form-data");
  const bool plain = base::EqualFold(media, "text/plain");
  if (!multi && !plain && !base::EqualFold(media, "application/x-www-form-urlencoded")) return std::nullopt;
  std::optional<std::string> body = bodyOf(request);
  if (!body) return std::nullopt;
  if (plain) return plainText(*body);
  return multi ? multipart(*body, paramOf(type, "boundary").value_or("")) : urlencoded(*body);
}

bool carriesHeld(const std::vector<heldField>& held, const std::map<std::string, std::vector<std::string>>& posted) {
  return std::any_of(held.begin(), held.end(), [&](const heldField& h) { return posted.contains(h.Name); });
}

std::vector<FormDifference> heldDifferences(const std::vector<heldField>& held,
                                            const std::map<std::string, std::vector<std::string>>& posted) {
  std::vector<FormDifference> out;
  for (const heldField& h : held) {
    auto it = posted.find(h.Name);
    if (it == posted.end()) continue;
    std::vector<std::string> want, have;
    for (const std::string& v : h.Values) want.push_back(lines(v));
    for (const std::string& v : it->second) have.push_back(lines(v));
    // Count and order matter as well as content: a, b against b, a is a difference, and so is one
    // value posted for a name held with none.
    if (want == have) continue;
    // Works on a copy, so the held field can be compared again with a later request. Have takes
    // the values as posted, before their line breaks are folded.
    FormDifference d = h.Shown;
    d.Have = base::Join(it->second, ", ");
    d.Reason = "rewritten";
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace kestrova::apply
