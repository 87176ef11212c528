#include "base/json_edit.h"

#include "base/json.h"

namespace kestrova::base::json {
namespace {

struct member {
  size_t key_begin = 0;
  size_t value_begin = 0;
  size_t value_end = 0;
  std::string key;
};

struct object {
  size_t open = 0;  // the '{'
  std::vector<member> members;
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t skipSpace(std::string_view text, size_t i) {
  while (i < text.size() && isSpace(text[i])) ++i;
  return i;
}

// The end of the value that starts at i, without the white space after it.
Result<size_t> valueEnd(std::string_view text, size_t i) {
  TRY_ASSIGN(size_t len, FirstValueLength(text.substr(i)));
  size_t end = i + len;
  while (end > i && isSpace(text[end - 1])) --end;
  return end;
}

// The members of the object whose '{' is at open, in text already checked
// as valid JSON.
Result<object> readObject(std::string_view text, size_t open) {
  object obj;
  obj.open = open;
  size_t i = skipSpace(text, open + 1);
  if (i < text.size() && text[i] == '}') return obj;
  for (;;) {
    member m;
    m.key_begin = i;
    TRY_ASSIGN(size_t key_end, valueEnd(text, i));
    TRY(Unmarshal(text.substr(i, key_end - i), m.key));
    i = skipSpace(text, key_end);
    if (i >= text.size() || text[i] != ':') return Fail(Error::New("json: member without a colon"));
    m.value_begin = skipSpace(text, i + 1);
    TRY_ASSIGN(m.value_end, valueEnd(text, m.value_begin));
    obj.members.push_back(std::move(m));
    i = skipSpace(text, obj.members.back().value_end);
    if (i < text.size() && text[i] == ',') {
      i = skipSpace(text, i + 1);
      continue;
    }
    if (i < text.size() && text[i] == '}') return obj;
    return Fail(Error::New("json: unterminated object"));
  }
}

const member* lastWith(const object& obj, std::string_view key) {
  const member* found = nullptr;
  for (const member& m : obj.members) {
    if (m.key == key) found = &m;
  }
  return found;
}

Result<object> topObject(std::string_view text) {
  TRY(Valid(text));
  size_t open = skipSpace(text, 0);
  if (text[open] != '{') return Fail(Error::New("json: the text is not an object"));
  return readObject(text, open);
}

// The object that holds the path's last key, or none when the way there is
// cut short.
Result<std::optional<object>> holder(std::string_view text, const std::vector<std::string>& path) {
  TRY_ASSIGN(object obj, topObject(text));
  for (size_t k = 0; k + 1 < path.size(); ++k) {
    const member* m = lastWith(obj, path[k]);
    if (!m || text[m->value_begin] != '{') return std::optional<object>();
    TRY_ASSIGN(obj, readObject(text, m->value_begin));
  }
  return std::optional<object>(std::move(obj));
}

// The value for path[from..] held in objects: {"b":{"c":value}}.
std::string nested(const std::vector<std::string>& path, size_t from, std::string_view value) {
  std::string out;
  for (size_t k = from; k < path.size(); ++k) out += "{" + QuoteString(path[k]) + ":";
  out += value;
  out.append(path.size() - from, '}');
  return out;
}

}  // namespace

std::optional<std::string_view> MemberText(std::string_view text, const std::vector<std::string>& path) {
  if (path.empty()) return std::nullopt;
  auto obj = holder(text, path);
  if (!obj || !*obj) return std::nullopt;
  const member* m = lastWith(**obj, path.back());
  if (!m) return std::nullopt;
  return text.substr(m->value_begin, m->value_end - m->value_begin);
}

Result<std::string> SetMember(std::string_view text, const std::vector<std::string>& path, std::string_view value) {
  if (path.empty()) return Fail(Error::New("json: an empty member path"));
  TRY_ASSIGN(object obj, topObject(text));
  std::string out(text);
  for (size_t k = 0; k < path.size(); ++k) {
    const member* m = lastWith(obj, path[k]);
    bool last = k + 1 == path.size();
    if (m && !last && text[m->value_begin] == '{') {
      TRY_ASSIGN(obj, readObject(text, m->value_begin));
      continue;
    }
    std::string put = last ? std::string(value) : nested(path, k + 1, value);
    if (m) return out.replace(m->value_begin, m->value_end - m->value_begin, put);
    std::string pair = QuoteString(path[k]) + ":" + put;
    if (obj.members.empty()) return out.insert(obj.open + 1, pair);
    return out.insert(obj.members.back().value_end, "," + pair);
  }
  return out;  // not reached: the last key always returns
}

Result<std::string> RemoveMember(std::string_view text, const std::vector<std::string>& path) {
  if (path.empty()) return Fail(Error::New("json: an empty member path"));
  std::string out(text);
  for (;;) {
    TRY_ASSIGN(std::optional<object> obj, holder(out, path));
    if (!obj) return out;
    const std::vector<member>& ms = obj->members;
    size_t k = 0;
    while (k < ms.size() && ms[k].key != path.back()) ++k;
    if (k == ms.size()) return out;
    if (k + 1 < ms.size()) {
      out.erase(ms[k].key_begin, ms[k + 1].key_begin - ms[k].key_begin);
    } else if (k > 0) {
      out.erase(ms[k - 1].value_end, ms[k].value_end - ms[k - 1].value_end);
    } else {
      out.erase(ms[k].key_begin, ms[k].value_end - ms[k].key_begin);
    }
  }
}

}  // namespace kestrova::base::json
