/*
 * Writes JSON text in the form Go's encoder gives it and reads JSON through a cursor. Writing
 * functions append to the Writer's out; a value that cannot be written is recorded with Fail and
 * null takes its place, so the surrounding text keeps its shape. The Decoder moves pos_ over in_:
 * Peek names the next value without consuming it, and the matching read steps past it. Containers
 * are walked with BeginObject and NextKey, or BeginArray and NextElement, and each value must be
 * consumed before the next call. Type mismatches are handed to Save with the field path.
 */
#include "base/json.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "base/format.h"
#include "base/json_internal.h"

namespace kestrova::base::json {
using namespace internal;
namespace {
// Standard base64 with padding, as Go writes []byte.
void AppendBase64(std::string& out, const std::vector<uint8_t>& v) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  size_t i = 0;
  for (; i + 3 <= v.size(); i += 3) {
    // Three bytes form one 24-bit number that is cut into four 6-bit indexes, so foo becomes Zm9v.
    uint32_t n = (v[i] << 16) | (v[i + 1] << 8) | v[i + 2];
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  if (size_t rest = v.size() - i; rest > 0) {
    // One or two bytes remain, and the missing ones count as zero bits. One byte gives two symbols
    // and two '=', two bytes give three symbols and one '=': f becomes Zg== and fo becomes Zm8=.
    uint32_t n = v[i] << 16;
    if (rest == 2) n |= v[i + 1] << 8;
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
}

// Gives the 6-bit value of a symbol, or -1 for anything else. That includes '=', which the caller
// has to handle first.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Go's base64.StdEncoding.DecodeString: padding required, CR and LF ignored.
Result<std::vector<uint8_t>> DecodeBase64(std::string_view s) {
  std::string clean;
  std::vector<size_t> at;  // offset in s of each byte of clean
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' || s[i] == '\n') continue;
    clean += s[i];
    at.push_back(i);
  }
  // Takes an index into clean and reports the matching offset in s, so skipped line breaks still
  // count. An index past the last kept byte reports the length of s.
  auto bad = [&](size_t k) {
    return Fail(Errorf("illegal base64 data at input byte %d", static_cast<int64_t>(k < at.size() ? at[k] : s.size())));
  };
  // Must come before the loop, which reads clean four bytes at a time without checking the end.
  if (clean.size() % 4 != 0) return bad(clean.size() - clean.size() % 4 + (clean.size() % 4 == 1 ? 0 : clean.size() % 4));
  std::vector<uint8_t> out;
  for (size_t g = 0; g < clean.size(); g += 4) {
    bool last = g + 4 == clean.size();
    int v[4];
    int pads = 0;
    for (int k = 0; k < 4; ++k) {
      char c = clean[g + k];
      // Padding is accepted only in the last group, as its fourth symbol or as its third when the
      // fourth is '=' too. Any other '=' falls through to Base64Value and is refused.
      if (c == '=' && last && k >= 2 && (k == 3 || clean[g + 3] == '=')) {
        v[k] = 0;
        ++pads;
        continue;
      }
      if (pads > 0) return bad(g + k);
      v[k] = Base64Value(c);
      if (v[k] < 0) return bad(g + k);
    }
    uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out.push_back(static_cast<uint8_t>(n >> 16));
    // Each '=' removes one byte from the end of the group: Zg== has two and yields just 0x66, the
    // letter f.
    if (pads < 2) out.push_back(static_cast<uint8_t>(n >> 8));
    if (pads < 1) out.push_back(static_cast<uint8_t>(n));
  }
  return out;
}

std::string_view KindName(detail::Kind k) {
  switch (k) {
    case detail::Kind::kNull: return "null";
    case detail::Kind::kBool: return "bool";
    case detail::Kind::kNumber: return "number";
    case detail::Kind::kString: return "string";
    case detail::Kind::kArray: return "array";
    case detail::Kind::kObject: return "object";
  }
  return "value";
}

}  // namespace

void AppendString(std::string& out, std::string_view s) {
  out += '"';
  size_t start = 0;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    if (c < 0x80) {
      if (c >= 0x20 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&') {
        ++i;
        continue;
      }
      out.append(s.substr(start, i - start));
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
      }
      start = ++i;
      continue;
    }
    Rune r = DecodeUTF8(s, i);
    // Invalid UTF-8 is written as the replacement character's escape. U+2028 and U+2029 are valid
    // in JSON but were line ends in older JavaScript string literals, so they are escaped as well.
    if (r.r == -1 || r.r == 0x2028 || r.r == 0x2029) {
      out.append(s.substr(start, i - start));
      out += r.r == -1 ? "\\ufffd" : (r.r == 0x2028 ? "\\u2028" : "\\u2029");
      i += r.n;
      start = i;
      continue;
    }
    i += r.n;
  }
  out.append(s.substr(start));
  out += '"';
}

std::string QuoteString(std::string_view s) {
  std::string out;
  AppendString(out, s);
  return out;
}

// Runs WriteFloat on a Writer of its own and turns a recorded failure into an error, so the null
// written for NaN or an infinity never reaches the caller.
Result<std::string> FormatFloat(double f, int bits) {
  detail::Writer w;
  detail::WriteFloat(w, f, bits);
  if (w.err) return Fail(*w.err);
  return std::move(w.out);
}

namespace detail {

void WriteFloat(Writer& w, double f, int bits) {
  if (std::isnan(f) || std::isinf(f)) {
    w.Fail(Error::WithWrapped(
        std::string("json: unsupported value: ") + (std::isnan(f) ? "NaN" : (f > 0 ? "+Inf" : "-Inf")),
        {ErrUnsupported}));
    w.out += "null";
    return;
  }
  double a = std::fabs(f);
  bool exp = false;
  // Zero is left out of the size test, as it would count as below 1e-6 and get an exponent. It is
  // written as 0, and negative zero as -0.
  if (a != 0) {
    // A 32-bit value is compared as float: 1e-6f is slightly less than the double 1e-6, so a
    // comparison in double would put it in exponent form.
    if (bits == 64) exp = a < 1e-6 || a >= 1e21;
    else exp = static_cast<float>(a) < 1e-6f || static_cast<float>(a) >= 1e21f;
  }
  // The shortest digits that read back the same, from the exponent form.
  char buf[64];
  std::to_chars_result r = bits == 32
                               ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(f), std::chars_format::scientific)
                               : std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
  std::string_view sci(buf, r.ptr - buf);
  if (exp) {
    // Go writes e-07 as e-7.
    size_t n = sci.size();
    // Only a negative exponent with a leading zero is shortened: 1.5e-07 becomes 1.5e-7, while
    // 1e-10 and 1e+21 stay as they are.
    if (n >= 4 && sci[n - 4] == 'e' && sci[n - 3] == '-' && sci[n - 2] == '0') {
      w.out.append(sci.substr(0, n - 2));
      w.out += sci[n - 1];
    } else {
      w.out.append(sci);
    }
    return;
  }
  // Plain notation from those digits: Go's 'f' format with the shortest digits.
  size_t e_at = sci.find('e');
  std::string_view mantissa = sci.substr(0, e_at);
  int exponent = 0;
  // from_chars takes a leading minus but not a plus, so the plus is stepped over.
  std::from_chars(sci.data() + e_at + 1 + (sci[e_at + 1] == '+'), sci.data() + sci.size(), exponent);
  if (!mantissa.empty() && mantissa[0] == '-') {
    w.out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  if (exponent >= 0) {
    // The exponent tells how many digits stand before the point. 1234.5 arrives as 1.2345e+03, so
    // four of the digits 12345 go before it. 100 arrives as 1e+02, and its one digit is padded
    // with two zeros.
    size_t int_len = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= int_len) {
      w.out += digits;
      w.out.append(int_len - digits.size(), '0');
    } else {
      w.out.append(digits, 0, int_len);
      w.out += '.';
      w.out.append(digits, int_len);
    }
  } else {
    w.out += "0.";
    // 0.00012 arrives as 1.2e-04, so three zeros come between the point and the digits 12.
    w.out.append(static_cast<size_t>(-exponent - 1), '0');
    w.out += digits;
  }
}

// Passes ready-made JSON text through Compact before appending it. If that fails, the recorded
// error wraps both ErrUnsupported and the cause, so Is can find either.
void WriteRaw(Writer& w, std::string_view raw, std::string_view what) {
  Result<std::string> c = Compact(raw);
  if (!c) {
    w.Fail(Error::WithWrapped(Sprintf("json: error writing %s: %s", what, c.error().Message()),
                              {ErrUnsupported, c.error()}));
    w.out += "null";
    return;
  }
  w.out += *c;
}

void WriteValue(Writer& w, const Value& v) {
  switch (v.type()) {
    case Value::value_t::null:
    case Value::value_t::discarded: w.out += "null"; return;
    case Value::value_t::boolean: w.out += v.get<bool>() ? "true" : "false"; return;
    case Value::value_t::number_integer: w.out += std::to_string(v.get<int64_t>()); return;
    // Kept apart from signed integers because values above the int64_t maximum would not survive
    // that type.
    case Value::value_t::number_unsigned: w.out += std::to_string(v.get<uint64_t>()); return;
    case Value::value_t::number_float: WriteFloat(w, v.get<double>(), 64); return;
    case Value::value_t::string: AppendString(w.out, v.get_ref<const std::string&>()); return;
    case Value::value_t::array: {
      w.out += '[';
      bool first = true;
      for (const Value& e : v) {
        if (!first) w.out += ',';
        first = false;
        WriteValue(w, e);
      }
      w.out += ']';
      return;
    }
    case Value::value_t::object: {
      w.out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) w.out += ',';
        first = false;
        AppendString(w.out, it.key());
        w.out += ':';
        WriteValue(w, it.value());
      }
      w.out += '}';
      return;
    }
    case Value::value_t::binary: {
      const auto& bin = v.get_binary();
      WriteBytes(w, std::vector<uint8_t>(bin.begin(), bin.end()));
      return;
    }
  }
}

// Adds the quotes directly: no base64 symbol needs escaping in a JSON string.
void WriteBytes(Writer& w, const std::vector<uint8_t>& v) {
  w.out += '"';
  AppendBase64(w.out, v);
  w.out += '"';
}

void WriteTime(Writer& w, const Time& t) {
  Result<std::string> text = MarshalTimeJSON(t);
  if (!text) {
    w.Fail(Error::WithWrapped(text.error().Message(), {ErrUnsupported, text.error()}));
    w.out += "null";
    return;
  }
  AppendString(w.out, *text);
}

// Compares an object key with a member name, either byte for byte or with case folded. The two
// sides advance separately, since a folded letter may take two or three bytes in the key but one
// in the name: a key spelled with a long s and then ize matches size.
bool KeyMatches(std::string_view key, std::string_view name, bool exact) {
  if (exact) return key == name;
  // Go folds member names as ToLower(ToUpper(r)); for the ASCII names records
  // use, that is ASCII case plus the four other code points that fold to an
  // ASCII letter: the Kelvin sign (k), long s (s), dotted I and dotless i (i).
  size_t i = 0, j = 0;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  while (i < key.size() && j < name.size()) {
    char n = lower(name[j]);
    if (key.compare(i, 3, "\xE2\x84\xAA") == 0 && n == 'k') {
      i += 3;
    } else if (key.compare(i, 2, "\xC5\xBF") == 0 && n == 's') {
      i += 2;
    } else if ((key.compare(i, 2, "\xC4\xB0") == 0 || key.compare(i, 2, "\xC4\xB1") == 0) && n == 'i') {
      i += 2;
    } else if (lower(key[i]) == n && static_cast<unsigned char>(key[i]) < 0x80) {
      ++i;
    } else if (key[i] == name[j]) {
      ++i;
    } else {
      return false;
    }
    ++j;
  }
  // Both sides must be used up, otherwise id would match ids.
  return i == key.size() && j == name.size();
}

// Reads a whole number literal into out and returns false if it is malformed or too large.
bool FloatFromLiteral(std::string_view lit, double& out, int bits) {
  const char* b = lit.data();
  const char* e = b + lit.size();
  std::from_chars_result r;
  if (bits == 32) {
    // Parsed straight into a float, so the decimal is rounded once; going through double could
    // round it twice.
    float f = 0;
    r = std::from_chars(b, e, f);
    out = f;
  } else {
    r = std::from_chars(b, e, out);
  }
  if (r.ptr != e) return false;
  if (r.ec == std::errc()) return true;
  if (r.ec != std::errc::result_out_of_range) return false;
  // Out of range is refused only for overflow; a value too small to hold
  // reads as zero, as Go's ParseFloat gives it.
  int64_t digits_before_point = 0;
  bool seen_nonzero = false;
  int64_t leading_zero_fraction = 0;
  // Reading lit[0] needs a non-empty literal. An empty one has already been refused above as an
  // invalid argument.
  size_t i = lit[0] == '-' ? 1 : 0;
  for (; i < lit.size() && IsDigit(lit[i]); ++i) {
    if (lit[i] != '0') seen_nonzero = true;
    if (seen_nonzero) ++digits_before_point;
  }
  if (i < lit.size() && lit[i] == '.') {
    for (++i; i < lit.size() && IsDigit(lit[i]); ++i) {
      if (lit[i] != '0') seen_nonzero = true;
      if (!seen_nonzero) ++leading_zero_fraction;
    }
  }
  int64_t exponent = 0;
  if (i < lit.size() && (lit[i] == 'e' || lit[i] == 'E')) {
    ++i;
    bool neg = lit[i] == '-';
    if (lit[i] == '+' || lit[i] == '-') ++i;
    for (; i < lit.size(); ++i) {
      exponent = exponent * 10 + (lit[i] - '0');
      // Stops before a very long exponent can overflow the integer. A value this size already lies
      // far outside the range of a double.
      if (exponent > 100000) break;
    }
    if (neg) exponent = -exponent;
  }
  // Estimates the power of ten to tell underflow from overflow, which from_chars reports alike.
  // 1e-400 gives 1 - 400 = -399 and reads as zero with its sign kept; 1e400 gives 401 and is
  // refused.
  int64_t magnitude = digits_before_point > 0 ? digits_before_point + exponent : exponent - leading_zero_fraction;
  if (magnitude < 0) {
    out = lit[0] == '-' ? -0.0 : 0.0;
    return true;
  }
  return false;
}

// Judges the next value by its first byte alone and leaves pos_ on that byte. The end of the input
// counts as null, and any byte not listed counts as a number.
Kind Decoder::Peek() {
  SkipSpace();
  if (pos_ >= in_.size()) return Kind::kNull;
  switch (in_[pos_]) {
    case 'n': return Kind::kNull;
    case 't':
    case 'f': return Kind::kBool;
    case '"': return Kind::kString;
    case '[': return Kind::kArray;
    case '{': return Kind::kObject;
    default: return Kind::kNumber;
  }
}

void Decoder::SkipSpace() {
  while (pos_ < in_.size() && IsSpace(in_[pos_])) ++pos_;
}

bool Decoder::AtEnd() {
  SkipSpace();
  return pos_ >= in_.size();
}

// Steps over four bytes without looking at them. Like the other reads here, it relies on the
// caller having peeked and on the text being well-formed.
void Decoder::ReadNull() {
  SkipSpace();
  pos_ += 4;
}

bool Decoder::ReadBool() {
  SkipSpace();
  bool v = in_[pos_] == 't';
  pos_ += v ? 4 : 5;
  return v;
}

// Takes the longest run of characters that can occur in a number and does not check their order;
// converting the literal is left to the caller.
std::string_view Decoder::ReadNumber() {
  SkipSpace();
  size_t start = pos_;
  while (pos_ < in_.size() && (IsDigit(in_[pos_]) || std::string_view("-+.eE").find(in_[pos_]) != std::string_view::npos))
    ++pos_;
  return in_.substr(start, pos_ - start);
}

// Decodes the string at the cursor and leaves pos_ after the closing quote. Escapes are read
// without checks on their form, so the text must already be valid JSON.
std::string Decoder::ReadString() {
  SkipSpace();
  std::string out;
  ++pos_;  // opening quote
  auto hex4 = [&](size_t at) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) v = (v << 4) | static_cast<uint32_t>(HexValue(in_[at + k]));
    return v;
  };
  while (pos_ < in_.size()) {
    unsigned char c = in_[pos_];
    if (c == '"') {
      ++pos_;
      break;
    }
    if (c == '\\') {
      char e = in_[pos_ + 1];
      pos_ += 2;
      switch (e) {
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t r = hex4(pos_);
          pos_ += 4;
          if (r >= 0xD800 && r < 0xDC00) {
            // A high surrogate pairs only with a following low one.
            if (pos_ + 6 <= in_.size() && in_[pos_] == '\\' && in_[pos_ + 1] == 'u') {
              uint32_t lo = hex4(pos_ + 2);
              if (lo >= 0xDC00 && lo < 0xE000) {
                pos_ += 6;
                AppendUTF8(out, 0x10000 + ((r - 0xD800) << 10) + (lo - 0xDC00));
                break;
              }
            }
            r = 0xFFFD;
          } else if (r >= 0xDC00 && r < 0xE000) {
            r = 0xFFFD;
          }
          AppendUTF8(out, r);
          break;
        }
        default: out += e;  // " \ /
      }
      continue;
    }
    if (c < 0x80) {
      // A run of plain ASCII bytes is copied at once: most of a posting's
      // text is such runs, and byte-by-byte appends were most of decoding it.
      size_t end = pos_ + 1;
      while (end < in_.size()) {
        unsigned char d = in_[end];
        if (d == '"' || d == '\\' || d >= 0x80) break;
        ++end;
      }
      out.append(in_.data() + pos_, end - pos_);
      pos_ = end;
      continue;
    }
    Rune r = DecodeUTF8(in_, pos_);
    if (r.r == -1) AppendUTF8(out, 0xFFFD);
    else out.append(in_.substr(pos_, r.n));
    pos_ += r.n;
  }
  return out;
}

// Returns the exact text of the next value, without leading space, by finding its end instead of
// decoding it.
std::string_view Decoder::RawValue() {
  SkipSpace();
  size_t start = pos_;
  if (pos_ >= in_.size()) return {};
  char c = in_[pos_];
  if (c == '"') {
    ++pos_;
    while (pos_ < in_.size() && in_[pos_] != '"') pos_ += in_[pos_] == '\\' ? 2 : 1;
    ++pos_;
  } else if (c == '{' || c == '[') {
    // One counter serves braces and brackets, since they nest properly in valid JSON. Strings are
    // stepped over whole, so the brace inside {"a":"}"} is not counted.
    int depth = 0;
    while (pos_ < in_.size()) {
      char d = in_[pos_];
      if (d == '"') {
        ++pos_;
        while (pos_ < in_.size() && in_[pos_] != '"') pos_ += in_[pos_] == '\\' ? 2 : 1;
      } else if (d == '{' || d == '[') {
        ++depth;
      } else if (d == '}' || d == ']') {
        if (--depth == 0) {
          ++pos_;
          break;
        }
      }
      ++pos_;
    }
  } else if (c == 'n' || c == 't') {
    pos_ += 4;
  } else if (c == 'f') {
    pos_ += 5;
  } else {
    ReadNumber();
  }
  return in_.substr(start, pos_ - start);
}

void Decoder::BeginObject() {
  SkipSpace();
  ++pos_;
}

// Moves to the next member and leaves pos_ after the colon, so the caller must read or skip the
// value before calling again. At the closing brace it consumes it and returns false; an empty
// object does so on the first call.
bool Decoder::NextKey(std::string& key) {
  SkipSpace();
  if (in_[pos_] == ',') {
    ++pos_;
    SkipSpace();
  }
  if (in_[pos_] == '}') {
    ++pos_;
    return false;
  }
  key = ReadString();
  SkipSpace();
  ++pos_;  // ':'
  return true;
}

void Decoder::BeginArray() {
  SkipSpace();
  ++pos_;
}

// Works like NextKey for arrays: true leaves pos_ on an element the caller must consume, and false
// means the closing bracket has been passed.
bool Decoder::NextElement() {
  SkipSpace();
  if (in_[pos_] == ',') {
    ++pos_;
    SkipSpace();
  }
  if (in_[pos_] == ']') {
    ++pos_;
    return false;
  }
  return true;
}

void Decoder::ReadAny(Value& out) {
  // Iterative, so deep documents cannot exhaust the stack.
  std::vector<Value*> stack;
  std::vector<std::string> keys;
  Value* target = &out;
  for (;;) {
    Kind k = Peek();
    // Peek has already skipped the space, so this is the offset of the value's first byte.
    size_t at = pos_;
    bool opened = false;
    switch (k) {
      case Kind::kNull: ReadNull(); *target = nullptr; break;
      case Kind::kBool: *target = ReadBool(); break;
      case Kind::kString: *target = ReadString(); break;
      case Kind::kNumber: {
        std::string_view lit = ReadNumber();
        int64_t i = 0;
        uint64_t u = 0;
        double f = 0;
        const char* e = lit.data() + lit.size();
        if (lit == "-0") {
          // An integer has no negative zero: kept as the float it writes
          // back as, so a value read from its own output is the same.
          *target = -0.0;
        } else if (auto r = std::from_chars(lit.data(), e, i); r.ec == std::errc() && r.ptr == e) {
          *target = i;
        } else if (auto r2 = std::from_chars(lit.data(), e, u); r2.ec == std::errc() && r2.ptr == e) {
          *target = u;
        } else if (FloatFromLiteral(lit, f, 64)) {
          *target = f;
        } else {
          *target = nullptr;
          MismatchNumber(lit, "float64", at);
        }
        break;
      }
      case Kind::kArray:
        BeginArray();
        *target = Value::array();
        stack.push_back(target);
        opened = true;
        break;
      case Kind::kObject:
        BeginObject();
        *target = Value::object();
        stack.push_back(target);
        opened = true;
        break;
    }
    (void)opened;
    // Find the next slot to fill, closing finished containers.
    for (;;) {
      // Reached once the outermost value is complete, which for a single scalar is at once.
      if (stack.empty()) return;
      Value* top = stack.back();
      if (top->is_array()) {
        if (NextElement()) {
          // The null is a placeholder that gives the next value a slot to be written into.
          top->push_back(nullptr);
          target = &top->back();
          break;
        }
      } else {
        std::string key;
        if (NextKey(key)) {
          // A repeated key finds its existing slot, so the last value wins: {"a":1,"a":2} ends
          // with a as 2.
          target = &(*top)[key];
          break;
        }
      }
      stack.pop_back();
    }
  }
}

// Expects a string at the cursor and does not check for one. On bad base64 it saves an error that
// carries the decoder's message, and v keeps its old content.
void Decoder::ReadBytes(std::vector<uint8_t>& v, std::string_view type) {
  size_t at = pos_;
  std::string s = ReadString();
  Result<std::vector<uint8_t>> r = DecodeBase64(s);
  if (!r) {
    UnmarshalTypeError detail{"string", std::string(type), Field(), static_cast<int64_t>(at)};
    Save(Error::Typed(detail, r.error().Message(), {ErrType}));
    return;
  }
  v = std::move(*r);
}

// Null is consumed and leaves t unchanged, as do a value of another kind and a string that does
// not parse as a time.
void Decoder::ReadTime(Time& t) {
  Kind k = Peek();
  if (k == Kind::kNull) return ReadNull();
  if (k != Kind::kString) return Mismatch(k, "Time");
  std::string s = ReadString();
  Result<Time> r = UnmarshalTimeJSON(s);
  if (!r) return Save(r.error());
  t = *r;
}

// Joins top_ and the path with dots: T with the path a, b gives T.a.b, and an empty top_ adds no
// leading dot.
std::string Decoder::Field() const {
  std::string f(top_);
  for (const std::string& p : path_) {
    if (!f.empty()) f += '.';
    f += p;
  }
  return f;
}

void Decoder::Mismatch(Kind got, std::string_view type) {
  size_t at = pos_;
  // The offset is taken first because this moves pos_. Skipping the value leaves the cursor where
  // the next NextKey or NextElement expects it.
  SkipValue();
  UnmarshalTypeError detail{std::string(KindName(got)), std::string(type), Field(), static_cast<int64_t>(at)};
  std::string text = path_.empty() ? Sprintf("json: cannot unmarshal %s into value of type %s", detail.value, type)
                                   : Sprintf("json: cannot unmarshal %s into field %s of type %s", detail.value,
                                             detail.field, type);
  // The text has to be built before this line, since it reads fields of detail that are moved away
  // here.
  Save(Error::Typed(std::move(detail), std::move(text), {ErrType}));
}

// The literal has already been consumed by the caller, so nothing is skipped here and its offset
// is passed in.
void Decoder::MismatchNumber(std::string_view literal, std::string_view type, size_t at) {
  UnmarshalTypeError detail{"number " + std::string(literal), std::string(type), Field(), static_cast<int64_t>(at)};
  std::string text = path_.empty() ? Sprintf("json: cannot unmarshal %s into value of type %s", detail.value, type)
                                   : Sprintf("json: cannot unmarshal %s into field %s of type %s", detail.value,
                                             detail.field, type);
  Save(Error::Typed(std::move(detail), std::move(text), {ErrType}));
}

// A mismatch raised inside a hook may not know where its value sits. If it names no field and this
// decoder has a path, it is rebuilt with that path and a new message; any other error is saved
// unchanged.
void Decoder::SaveFromHook(const Error& e) {
  const UnmarshalTypeError* inner = As<UnmarshalTypeError>(e);
  if (inner == nullptr || !inner->field.empty() || path_.empty()) return Save(e);
  UnmarshalTypeError detail = *inner;
  detail.field = Field();
  std::string text =
      Sprintf("json: cannot unmarshal %s into field %s of type %s", detail.value, detail.field, detail.type);
  Save(Error::Typed(std::move(detail), std::move(text), {ErrType}));
}

void Decoder::Unknown(std::string_view key) {
  // The value is skipped even when unknown fields are allowed, because NextKey must next find a
  // comma or the closing brace.
  SkipValue();
  if (opts_.disallow_unknown_fields) {
    Save(Error::WithWrapped(Sprintf("json: unknown field %q", key), {ErrUnknownField}));
  }
}

}  // namespace detail
}  // namespace kestrova::base::json
