// Checking and compacting JSON text without building it: the syntax pass
// every read starts with (Go's texts for syntax errors, depth limit,
// duplicate keys in strict mode).
#include <set>

#include "base/format.h"
#include "base/json.h"
#include "base/json_internal.h"

namespace kestrova::base::json {
namespace {

using namespace internal;

// The character as Go's scanner quotes it in its messages.
std::string QuoteChar(unsigned char c) {
  if (c == '\'') return "'\\''";
  if (c == '"') return "'\"'";
  std::string utf8;
  AppendUTF8(utf8, c);
  std::string q = Quote(utf8);
  return "'" + q.substr(1, q.size() - 2) + "'";
}

Error SyntaxFail(std::string msg, size_t offset) {
  SyntaxError detail{msg, static_cast<int64_t>(offset)};
  return Error::Typed(std::move(detail), std::move(msg), {ErrSyntax});
}

// Checks one JSON text without recursion; optionally refuses duplicate keys.
class Scanner {
 public:
  Scanner(std::string_view s, const Options& opts, bool first_only = false)
      : s_(s), opts_(opts), first_only_(first_only) {}
  size_t pos() const { return pos_; }

  Status Run() {
    SkipSpace();
    enum class Ctx : char { kArray, kObject };
    std::vector<Ctx> stack;
    std::vector<std::set<std::string>> keys;
    for (;;) {
      // A value starts here.
      if (AtEnd()) return Eof();
      char c = s_[pos_];
      if (c == '{' || c == '[') {
        if (static_cast<int>(stack.size()) >= opts_.max_depth) return Fail(SyntaxFail("exceeded max depth", pos_));
        ++pos_;
        SkipSpace();
        if (c == '[') {
          stack.push_back(Ctx::kArray);
          if (!AtEnd() && s_[pos_] == ']') {
            ++pos_;
            stack.pop_back();
          } else {
            continue;
          }
        } else {
          stack.push_back(Ctx::kObject);
          if (opts_.disallow_duplicate_keys) keys.emplace_back();
          if (!AtEnd() && s_[pos_] == '}') {
            ++pos_;
            stack.pop_back();
            if (opts_.disallow_duplicate_keys) keys.pop_back();
          } else {
            TRY(Key(keys));
            continue;
          }
        }
      } else if (c == '"') {
        TRY(String(nullptr));
      } else if (c == '-' || IsDigit(c)) {
        TRY(Number());
      } else if (c == 't') {
        TRY(Literal("true"));
      } else if (c == 'f') {
        TRY(Literal("false"));
      } else if (c == 'n') {
        TRY(Literal("null"));
      } else {
        std::unexpected<Error> bad = Bad("looking for beginning of value");
        // Markup where data should be: callers tell a web page from broken data.
        if (c == '<') return Fail(Error::WithWrapped(bad.error().Message(), {bad.error(), ErrMarkup}));
        return bad;
      }
      // After a value: close containers or move to the next element.
      for (;;) {
        SkipSpace();
        if (stack.empty()) {
          if (first_only_) return Ok();
          if (!AtEnd()) return Bad("after top-level value");
          return Ok();
        }
        if (AtEnd()) return Eof();
        char d = s_[pos_];
        if (stack.back() == Ctx::kArray) {
          if (d == ',') {
            ++pos_;
            SkipSpace();
            break;
          }
          if (d != ']') return Bad("after array element");
        } else {
          if (d == ',') {
            ++pos_;
            SkipSpace();
            TRY(Key(keys));
            break;
          }
          if (d != '}') return Bad("after object key:value pair");
          if (opts_.disallow_duplicate_keys) keys.pop_back();
        }
        ++pos_;
        stack.pop_back();
      }
    }
  }

 private:
  bool AtEnd() const { return pos_ >= s_.size(); }
  void SkipSpace() {
    while (!AtEnd() && IsSpace(s_[pos_])) ++pos_;
  }
  std::unexpected<Error> Eof() { return Fail(SyntaxFail("unexpected end of JSON input", s_.size())); }
  std::unexpected<Error> Bad(std::string_view context) {
    return Fail(SyntaxFail("invalid character " + QuoteChar(s_[pos_]) + " " + std::string(context), pos_));
  }

  // A member name and its colon; leaves pos_ at the value.
  Status Key(std::vector<std::set<std::string>>& keys) {
    if (AtEnd()) return Eof();
    if (s_[pos_] != '"') return Bad("looking for beginning of object key string");
    size_t start = pos_;
    TRY(String(nullptr));
    if (opts_.disallow_duplicate_keys) {
      std::string key;
      detail::Decoder d(s_.substr(start, pos_ - start), opts_, "");
      key = d.ReadString();
      if (!keys.back().insert(key).second) {
        return Fail(Error::WithWrapped(Sprintf("json: duplicate key %q", key), {ErrDuplicateKey}));
      }
    }
    SkipSpace();
    if (AtEnd()) return Eof();
    if (s_[pos_] != ':') return Bad("after object key");
    ++pos_;
    SkipSpace();
    return Ok();
  }

  Status String(std::string*) {
    ++pos_;  // the opening quote
    for (;;) {
      // Plain bytes, most of any string, are passed over in a tight loop.
      while (pos_ < s_.size()) {
        unsigned char p = s_[pos_];
        if (p == '"' || p == '\\' || p < 0x20) break;
        ++pos_;
      }
      if (AtEnd()) return Eof();
      unsigned char c = s_[pos_];
      if (c == '"') {
        ++pos_;
        return Ok();
      }
      if (c < 0x20) return Bad("in string literal");
      if (c == '\\') {
        ++pos_;
        if (AtEnd()) return Eof();
        char e = s_[pos_];
        if (e == 'u') {
          for (int k = 0; k < 4; ++k) {
            ++pos_;
            if (AtEnd()) return Eof();
            if (HexValue(s_[pos_]) < 0) return Bad("in \\u hexadecimal character escape");
          }
        } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
          return Bad("in string escape code");
        }
      }
      ++pos_;
    }
  }

  Status Number() {
    if (s_[pos_] == '-') {
      ++pos_;
      if (AtEnd()) return Eof();
      if (!IsDigit(s_[pos_])) return Bad("in numeric literal");
    }
    if (s_[pos_] == '0') {
      ++pos_;
    } else {
      while (!AtEnd() && IsDigit(s_[pos_])) ++pos_;
    }
    if (!AtEnd() && s_[pos_] == '.') {
      ++pos_;
      if (AtEnd()) return Eof();
      if (!IsDigit(s_[pos_])) return Bad("after decimal point in numeric literal");
      while (!AtEnd() && IsDigit(s_[pos_])) ++pos_;
    }
    if (!AtEnd() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      if (!AtEnd() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (AtEnd()) return Eof();
      if (!IsDigit(s_[pos_])) return Bad("in exponent of numeric literal");
      while (!AtEnd() && IsDigit(s_[pos_])) ++pos_;
    }
    return Ok();
  }

  Status Literal(std::string_view word) {
    for (size_t k = 1; k < word.size(); ++k) {
      ++pos_;
      if (AtEnd()) return Eof();
      if (s_[pos_] != word[k]) {
        return Bad(Sprintf("in literal %s (expecting %s)", word, QuoteChar(word[k])));
      }
    }
    ++pos_;
    return Ok();
  }

  std::string_view s_;
  const Options& opts_;
  bool first_only_ = false;
  size_t pos_ = 0;
};

}  // namespace

Status Valid(std::string_view text, const Options& opts) { return Scanner(text, opts).Run(); }

Result<size_t> FirstValueLength(std::string_view text, const Options& opts) {
  Scanner scan(text, opts, true);
  TRY(scan.Run());
  return scan.pos();
}

Result<std::string> Compact(std::string_view text) {
  TRY(Valid(text));
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = text[i];
    if (!in_string && IsSpace(c)) continue;
    if (c == '"') in_string = !in_string;
    if (in_string && c == '\\') {
      out += text[i];
      out += text[++i];
      continue;
    }
    if (c == '<' || c == '>' || c == '&') {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      continue;
    }
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) & ~1) == 0xA8) {
      out += "\\u202";
      out += kHex[static_cast<unsigned char>(text[i + 2]) & 0xF];
      i += 2;
      continue;
    }
    out += static_cast<char>(c);
  }
  return out;
}

std::string Indent(std::string_view compact) {
  std::string out;
  int depth = 0;
  bool in_string = false;
  auto newline = [&] {
    out += '\n';
    out.append(static_cast<size_t>(depth) * 2, ' ');
  };
  for (size_t i = 0; i < compact.size(); ++i) {
    char c = compact[i];
    if (in_string) {
      out += c;
      if (c == '\\' && i + 1 < compact.size()) {
        out += compact[++i];
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        out += c;
        break;
      case '{':
      case '[': {
        char close = c == '{' ? '}' : ']';
        out += c;
        if (i + 1 < compact.size() && compact[i + 1] == close) {
          out += close;
          ++i;
        } else {
          ++depth;
          newline();
        }
        break;
      }
      case '}':
      case ']':
        --depth;
        newline();
        out += c;
        break;
      case ',':
        out += c;
        newline();
        break;
      case ':':
        out += ": ";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace kestrova::base::json
