#include "apply/guard/held_fields.h"

#include "base/hash.h"
#include "base/text.h"
#include "base/url.h"

namespace kestrova::apply {
namespace {

namespace json = base::json;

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
  if (request.contains("postDataEntries") && request["postDataEntries"].is_array()) {
    std::string body;
    for (const json::Value& e : request["postDataEntries"]) {
      if (!e.is_object() || !e.contains("bytes") || !e["bytes"].is_string()) continue;
      base::Result<std::string> bytes = base::Base64Decode(e["bytes"].get<std::string>());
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
    if (eq == std::string::npos || !base::EqualFold(base::TrimSpace(part.substr(0, eq)), name)) continue;
    std::string v = base::TrimSpace(part.substr(eq + 1));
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
    at += delim.size();
    if (body.substr(at, 2) == "--") break;  // the closing delimiter
    const size_t next = body.find(delim, at);
    if (next == std::string_view::npos) return std::nullopt;
    std::string_view part = body.substr(at, next - at);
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
    base::Result<std::string> k = base::url::QueryUnescape(pair.substr(0, eq));
    base::Result<std::string> v =
        base::url::QueryUnescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    if (!k || !v) return std::nullopt;
    out[*k].push_back(std::move(*v));
  }
  return out;
}

// A form's post writes a text area's line breaks as CR LF.
std::string lines(std::string_view s) { return base::ReplaceAll(s, "\r\n", "\n"); }

}  // namespace

std::optional<std::map<std::string, std::vector<std::string>>> postedFields(const json::Value& request) {
  const std::string type = headerOf(request, "content-type");
  const std::string media = base::TrimSpace(std::string_view(type).substr(0, type.find(';')));
  const bool multi = base::EqualFold(media, "multipart/form-data");
  if (!multi && !base::EqualFold(media, "application/x-www-form-urlencoded")) return std::nullopt;
  std::optional<std::string> body = bodyOf(request);
  if (!body) return std::nullopt;
  return multi ? multipart(*body, paramOf(type, "boundary").value_or("")) : urlencoded(*body);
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
    if (want == have) continue;
    FormDifference d = h.Shown;
    d.Have = base::Join(it->second, ", ");
    d.Reason = "rewritten";
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace kestrova::apply
