/*
 * Formats text by the rules of Go's fmt package. Printer::Run walks the format once, reads flags,
 * argument index, width and precision into f_, and hands the argument to PrintArg, which picks a
 * routine by the argument's kind; all of them append to buf_. Mistakes in the format or its
 * arguments do not stop the run but appear in the output as "%!..." notes. SprintfArgs and
 * ErrorfArgs build a new Printer for each call, because Run moves the buffer out and leaves the
 * argument position where it ended. ErrorfArgs also collects the errors named by %w so they can be
 * wrapped.
 */
#include "base/format.h"


#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/format_internal.h"
#include "base/text.h"

namespace kestrova::base {

// owned_ has to be assigned before s_, since the assignment can change the buffer that s_ will
// view. For other text, s_ still views the same outside characters as the source, so a copy does
// not make them live longer.
FormatArg& FormatArg::operator=(const FormatArg& o) {
  if (this == &o) return *this;
  kind_ = o.kind_;
  b_ = o.b_;
  f32_ = o.f32_;
  stringer_ = o.stringer_;
  i_ = o.i_;
  u_ = o.u_;
  f_ = o.f_;
  err_ = o.err_;
  strings_ = o.strings_;
  ints_ = o.ints_;
  owned_ = o.owned_;
  // A String() text lives in the argument itself: point at our own copy,
  // never at the other argument's buffer.
  s_ = o.stringer_ ? std::string_view(owned_) : o.s_;
  return *this;
}

// These are Go's type names, as they appear under %T and in notes such as "%!d(string=hi)".
std::string_view FormatArg::type_name() const {
  switch (kind_) {
    case Kind::kBool: return "bool";
    case Kind::kInt: return "int";
    case Kind::kUint: return "uint";
    case Kind::kFloat: return f32_ ? "float32" : "float64";
    case Kind::kString: return stringer_ ? "fmt.Stringer" : "string";
    case Kind::kError: return "error";
    case Kind::kStrings: return "[]string";
    case Kind::kInts: return "[]int";
    case Kind::kPointer: return "unsafe.Pointer";
  }
  return "?";
}

namespace {

// Index 16 holds the letter of the 0x or 0X prefix, so a single table pointer selects the case of
// both digits and prefix.
constexpr const char* kLowerHex = "0123456789abcdefx";
constexpr const char* kUpperHex = "0123456789ABCDEFX";

void AppendEscapedRune(std::string& out, char32_t r, char quote, bool ascii_only) {
  // The quote and the backslash come first because both are printable and would otherwise be
  // written bare. Only the quote in use is escaped: a single quote inside double quotes stays as
  // it is.
  if (r == static_cast<char32_t>(quote) || r == '\\') {
    out.push_back('\\');
    out.push_back(static_cast<char>(r));
    return;
  }
  if (ascii_only) {
    if (r < 0x80 && IsPrint(r)) {
      out.push_back(static_cast<char>(r));
      return;
    }
  } else if (IsPrint(r)) {
    AppendRune(out, r);
    return;
  }
  switch (r) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: break;
  }
  // Writes a fixed number of digits, highest first: 0xE9 with 4 digits gives 00e9.
  auto hex = [&](uint32_t v, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kLowerHex[(v >> shift) & 0xF]);
  };
  if (r < ' ' || r == 0x7F) {
    out += "\\x";
    hex(r, 2);
    return;
  }
  // A value that is not a valid rune is written as the replacement character. Runes from 0x10000
  // up need the eight-digit form, so U+1F600 becomes \U0001f600.
  if (!ValidRune(r)) r = kRuneError;
  if (r < 0x10000) {
    out += "\\u";
    hex(r, 4);
  } else {
    out += "\\U";
    hex(r, 8);
  }
}

void AppendQuoted(std::string& out, std::string_view s, bool ascii_only) {
  out.push_back('"');
  for (size_t i = 0; i < s.size();) {
    const DecodedRune d = DecodeRune(s, i);
    // Size 1 together with kRuneError marks a byte that is not valid UTF-8. It is kept as its own
    // value, 0xFF as \xff, while a real U+FFFD in the text takes three bytes and goes to the other
    // branch.
    if (d.size == 1 && d.rune == kRuneError) {
      const auto c = static_cast<unsigned char>(s[i]);
      out += "\\x";
      out.push_back(kLowerHex[c >> 4]);
      out.push_back(kLowerHex[c & 0xF]);
    } else {
      AppendEscapedRune(out, d.rune, '"', ascii_only);
    }
    i += d.size;
  }
  out.push_back('"');
}

void AppendQuotedRune(std::string& out, char32_t r, bool ascii_only) {
  if (!ValidRune(r)) r = kRuneError;
  out.push_back('\'');
  AppendEscapedRune(out, r, '\'', ascii_only);
  out.push_back('\'');
}

// Go's strconv.CanBackquote.
bool CanBackquote(std::string_view s) {
  // A raw string has no escapes, so text qualifies only if it can stand between backquotes
  // unchanged. Newlines are refused too; tab is the one control character let through.
  for (size_t i = 0; i < s.size();) {
    const DecodedRune d = DecodeRune(s, i);
    i += d.size;
    if (d.size > 1) {
      // The byte order mark is invisible, so it must be shown as an escape.
      if (d.rune == 0xFEFF) return false;
      continue;
    }
    if (d.rune == kRuneError) return false;
    if ((d.rune < ' ' && d.rune != '\t') || d.rune == '`' || d.rune == 0x7F) return false;
  }
  return true;
}

// Bounds width, precision and argument index. The digit loops test this before multiplying, so a
// number can reach at most 1000000 * 10 + 9, which fits an int.
bool TooLarge(int64_t x) { return x > 1000000 || x < -1000000; }

// State of one verb, reset by Run for each '%'. When wid_present is false wid is 0, so code may
// pass wid to WritePadding without testing. sharp_v is the '#' of %#v, kept apart from sharp so
// that it does not switch on number prefixes or backquotes.
struct Flags {
  bool sharp = false, zero = false, plus = false, minus = false, space = false;
  bool sharp_v = false, plus_v = false;
  bool wid_present = false, prec_present = false;
  int wid = 0, prec = 0;
};

// Good for a single Run. It only views the arguments, which must outlive it, and arg_ points at
// the argument being printed so that BadVerb can name its type.
class Printer {
 public:
  Printer(std::span<const FormatArg> args, std::vector<Error>* wrapped)
      : args_(args), wrapped_(wrapped) {}

  std::string Run(std::string_view format);

 private:
  void WritePadding(int n) {
    // The count is negative when the text is already wider than its field; the text is then
    // written whole.
    if (n <= 0) return;
    buf_.append(static_cast<size_t>(n), f_.zero ? '0' : ' ');
  }
  void Pad(std::string_view s) {
    if (!f_.wid_present || f_.wid == 0) {
      buf_.append(s);
      return;
    }
    // Width counts runes, not bytes: a two-byte character in a field of 4 gets 3 spaces.
    const int width = f_.wid - static_cast<int>(RuneCount(s));
    if (!f_.minus) {
      WritePadding(width);
      buf_.append(s);
    } else {
      buf_.append(s);
      WritePadding(width);
    }
  }
  // Pads without the zero flag (numbers handle their zeros themselves).
  void PadSpaces(std::string_view s) {
    // The flag is put back because the same f_ serves the remaining elements of a list.
    const bool old = f_.zero;
    f_.zero = false;
    Pad(s);
    f_.zero = old;
  }
  // Precision counts runes here and the cut falls between them: "%.2s" of "héllo" keeps "hé",
  // which is 3 bytes. The result views the input.
  std::string_view Truncate(std::string_view s) const {
    if (f_.prec_present) {
      size_t i = 0;
      for (int n = 0; i < s.size(); ++n) {
        if (n == f_.prec) return s.substr(0, i);
        i += DecodeRune(s, i).size;
      }
    }
    return s;
  }

  void FmtInteger(uint64_t u, int base, bool is_signed, char32_t verb, const char* digits);
  void FmtUnicode(uint64_t u);
  void FmtFloat(double v, bool f32, char verb, int prec);
  void FmtSx(std::string_view s, const char* digits);
  void FmtQ(std::string_view s);

  void PrintBool(bool v, char32_t verb);
  void PrintInteger(uint64_t v, bool is_signed, char32_t verb);
  void PrintFloat(double v, bool f32, char32_t verb);
  void PrintString(std::string_view s, char32_t verb);
  void PrintArg(const FormatArg& a, char32_t verb);
  void BadVerb(char32_t verb);
  void WriteVerbError(char32_t verb, std::string_view what) {
    buf_ += "%!";
    AppendRune(buf_, verb);
    buf_.push_back('(');
    buf_ += what;
    buf_.push_back(')');
  }

  // Reads "[n]" at format[i]; Go's argNumber.
  size_t ArgNumber(std::string_view format, size_t i, bool& found);
  bool IntFromArg(int& out);

  std::span<const FormatArg> args_;
  std::vector<Error>* wrapped_;  // null in Sprintf
  std::string buf_;
  Flags f_;
  const FormatArg* arg_ = nullptr;
  size_t arg_num_ = 0;
  bool reordered_ = false;
  bool good_arg_num_ = true;
};

void Printer::FmtInteger(uint64_t u, int base, bool is_signed, char32_t verb, const char* digits) {
  const bool negative = is_signed && static_cast<int64_t>(u) < 0;
  // Negating in unsigned arithmetic also works for the smallest int64, whose magnitude 2^63 does
  // not fit in a signed value.
  if (negative) u = ~u + 1;
  int prec = 0;
  if (f_.prec_present) {
    prec = f_.prec;
    // An explicit precision of 0 prints no digits for the value 0, only the field's width in
    // spaces.
    if (prec == 0 && u == 0) {
      const bool old = f_.zero;
      f_.zero = false;
      WritePadding(f_.wid);
      f_.zero = old;
      return;
    }
  } else if (f_.zero && !f_.minus && f_.wid_present) {
    // Zero padding is turned into a minimum digit count so the sign ends up before the zeros. For
    // "%06d" of -42 this gives 6 - 1 = 5 digits, hence "-00042".
    prec = f_.wid;
    if (negative || f_.plus || f_.space) --prec;
  }
  std::string rev;  // digits right to left
  const auto b = static_cast<uint64_t>(base);
  // The body runs at least once, so 0 still yields a digit.
  do {
    rev.push_back(digits[u % b]);
    u /= b;
  } while (u != 0);
  while (static_cast<int>(rev.size()) < prec) rev.push_back('0');
  // Prefixes are appended backwards because the string is reversed afterwards. They come on top of
  // the zero-filled width: "%#06x" of 255 gives 0x0000ff, 8 characters.
  if (f_.sharp) {
    if (base == 2) {
      rev += "b0";
    } else if (base == 8) {
      // The last character of rev is the leading digit. Octal 8 becomes 010, while 0 already
      // starts with a zero and stays "0".
      if (rev.back() != '0') rev.push_back('0');
    } else if (base == 16) {
      rev.push_back(digits[16]);
      rev.push_back('0');
    }
  }
  if (verb == 'O') rev += "o0";
  if (negative) {
    rev.push_back('-');
  } else if (f_.plus) {
    rev.push_back('+');
  } else if (f_.space) {
    rev.push_back(' ');
  }
  std::string s(rev.rbegin(), rev.rend());
  // Zeros asked for are already among the digits; padding with more here would put them in front
  // of the sign.
  PadSpaces(s);
}

void Printer::FmtUnicode(uint64_t u) {
  std::string s = "U+";
  std::string hex;
  uint64_t v = u;
  do {
    hex.insert(hex.begin(), kUpperHex[v & 0xF]);
    v >>= 4;
  } while (v != 0);
  // Four digits are the minimum and a smaller precision is ignored, so 0x41 gives U+0041.
  int prec = 4;
  if (f_.prec_present && f_.prec > 4) prec = f_.prec;
  if (static_cast<int>(hex.size()) < prec) s.append(static_cast<size_t>(prec) - hex.size(), '0');
  s += hex;
  // The range is tested before the cast, which could otherwise cut a large value down to some
  // unrelated rune.
  if (f_.sharp && u <= kMaxRune && IsPrint(static_cast<char32_t>(u))) {
    s += " '";
    AppendRune(s, static_cast<char32_t>(u));
    s.push_back('\'');
  }
  PadSpaces(s);
}

// num keeps a sign at index 0 and the body from index 1 until the end, where a '+' nobody asked
// for is dropped. prec is the verb's default and gives way to a precision in the format.
void Printer::FmtFloat(double v, bool f32, char verb, int prec) {
  if (f_.prec_present) prec = f_.prec;
  std::string num(1, std::signbit(v) ? '-' : '+');
  if (std::isnan(v)) {
    // The sign is overwritten, so a NaN with its sign bit set prints like the others.
    num = "+NaN";
  } else if (std::isinf(v)) {
    num += "Inf";
  } else {
    format_internal::AppendFloatBody(num, v, f32, verb, prec);
  }
  if (f_.space && num[0] == '+' && !f_.plus) num[0] = ' ';
  // Infinity and NaN are padded with spaces even under the zero flag. NaN loses its '+' unless a
  // sign or space was asked for, while positive infinity keeps it and prints "+Inf".
  if (num[1] == 'I' || num[1] == 'N') {
    std::string_view n = num;
    if (num[1] == 'N' && !f_.space && !f_.plus) n.remove_prefix(1);
    PadSpaces(n);
    return;
  }
  if (f_.sharp && verb != 'b') {
    int digits = 0;
    if (verb == 'v' || verb == 'g' || verb == 'G' || verb == 'x') {
      // digits counts the significant digits still owed. From a body of "1.5" with the default of
      // 6, two are used up and four zeros follow: "1.50000". For the verbs not listed it stays 0,
      // and only a missing point is added.
      digits = prec;
      if (digits == -1) digits = 6;
    }
    std::string tail;
    bool has_point = false;
    bool saw_nonzero = false;
    for (size_t i = 1; i < num.size(); ++i) {
      const char c = num[i];
      if (c == '.') {
        has_point = true;
        continue;
      }
      // The exponent is set aside so that the zeros go before it: "1e+06" becomes "1.00000e+06".
      // Under the hexadecimal verbs 'e' is a digit and only 'p' starts an exponent.
      if (c == 'p' || c == 'P' || ((c == 'e' || c == 'E') && verb != 'x' && verb != 'X')) {
        tail = num.substr(i);
        num.resize(i);
        break;
      }
      // Leading zeros are not significant, so counting starts at the first other digit.
      if (c != '0') saw_nonzero = true;
      if (saw_nonzero) --digits;
    }
    if (!has_point) {
      // A lone 0 still counts as one digit, giving "0.00000" and not one zero more.
      if (num.size() == 2 && num[1] == '0') --digits;
      num.push_back('.');
    }
    for (; digits > 0; --digits) num.push_back('0');
    num += tail;
  }
  if (f_.plus || num[0] != '+') {
    // The sign is written before the zeros: "%08.2f" of a body "-3.14" has 5 characters, so '-' is
    // followed by 3 zeros and gives "-0003.14".
    if (f_.zero && !f_.minus && f_.wid_present && f_.wid > static_cast<int>(num.size())) {
      buf_.push_back(num[0]);
      WritePadding(f_.wid - static_cast<int>(num.size()));
      buf_.append(num, 1);
      return;
    }
    Pad(num);
    return;
  }
  Pad(std::string_view(num).substr(1));
}

// Works out the final width first so that padding can go straight into buf_. Precision counts
// bytes here, not runes.
void Printer::FmtSx(std::string_view s, const char* digits) {
  int length = static_cast<int>(s.size());
  if (f_.prec_present && f_.prec < length) length = f_.prec;
  int width = 2 * length;
  if (width > 0) {
    // With both space and '#', each byte has its own prefix: 2 bytes make 4 digits, doubled to 8,
    // plus 1 space, so "hi" gives "0x68 0x69", 9 characters.
    if (f_.space) {
      if (f_.sharp) width *= 2;
      width += length - 1;
    } else if (f_.sharp) {
      width += 2;
    }
  } else {
    if (f_.wid_present) WritePadding(f_.wid);
    return;
  }
  if (f_.wid_present && f_.wid > width && !f_.minus) WritePadding(f_.wid - width);
  if (f_.sharp) {
    buf_.push_back('0');
    buf_.push_back(digits[16]);
  }
  for (int i = 0; i < length; ++i) {
    if (f_.space && i > 0) {
      buf_.push_back(' ');
      if (f_.sharp) {
        buf_.push_back('0');
        buf_.push_back(digits[16]);
      }
    }
    const auto c = static_cast<unsigned char>(s[static_cast<size_t>(i)]);
    buf_.push_back(digits[c >> 4]);
    buf_.push_back(digits[c & 0xF]);
  }
  if (f_.wid_present && f_.wid > width && f_.minus) WritePadding(f_.wid - width);
}

void Printer::FmtQ(std::string_view s) {
  // Cutting before quoting makes precision count the runes of the source, not quotes or escapes:
  // "%.2q" of "hello" gives "he" in quotes.
  s = Truncate(s);
  if (f_.sharp && CanBackquote(s)) {
    std::string q = "`";
    q.append(s).push_back('`');
    Pad(q);
    return;
  }
  std::string q;
  AppendQuoted(q, s, f_.plus);
  Pad(q);
}

// Prints the type and value, for example "%!d(string=hi)". Every kind accepts 'v', so the nested
// PrintArg does not come back here.
void Printer::BadVerb(char32_t verb) {
  buf_ += "%!";
  AppendRune(buf_, verb);
  buf_.push_back('(');
  if (arg_ != nullptr) {
    buf_ += arg_->type_name();
    buf_.push_back('=');
    PrintArg(*arg_, 'v');
  } else {
    buf_ += "<nil>";
  }
  buf_.push_back(')');
}

void Printer::PrintBool(bool v, char32_t verb) {
  if (verb == 't' || verb == 'v') {
    Pad(v ? "true" : "false");
  } else {
    BadVerb(verb);
  }
}

void Printer::PrintInteger(uint64_t v, bool is_signed, char32_t verb) {
  switch (verb) {
    case 'v':
      // Unsigned values print as 0x hexadecimal under %#v, 255 as 0xff. Run has cleared sharp for
      // 'v', so it is switched on just for this call.
      if (f_.sharp_v && !is_signed) {
        const bool old = f_.sharp;
        f_.sharp = true;
        FmtInteger(v, 16, false, verb, kLowerHex);
        f_.sharp = old;
      } else {
        FmtInteger(v, 10, is_signed, verb, kLowerHex);
      }
      return;
    case 'd': FmtInteger(v, 10, is_signed, verb, kLowerHex); return;
    case 'b': FmtInteger(v, 2, is_signed, verb, kLowerHex); return;
    case 'o':
    case 'O': FmtInteger(v, 8, is_signed, verb, kLowerHex); return;
    case 'x': FmtInteger(v, 16, is_signed, verb, kLowerHex); return;
    case 'X': FmtInteger(v, 16, is_signed, verb, kUpperHex); return;
    case 'c': {
      std::string s;
      // A negative integer arrives as a huge unsigned value, so this one test catches it as well
      // as values above the last rune.
      AppendRune(s, v > kMaxRune ? kRuneError : static_cast<char32_t>(v));
      Pad(s);
      return;
    }
    case 'q': {
      std::string s;
      AppendQuotedRune(s, v > kMaxRune ? kRuneError : static_cast<char32_t>(v), f_.plus);
      Pad(s);
      return;
    }
    case 'U': FmtUnicode(v); return;
    default: BadVerb(verb);
  }
}

// The last argument is the default precision: 6 for the fixed and exponent verbs, -1 for the
// others.
void Printer::PrintFloat(double v, bool f32, char32_t verb) {
  switch (verb) {
    case 'v': FmtFloat(v, f32, 'g', -1); return;
    case 'b':
    case 'g':
    case 'G':
    case 'x':
    case 'X': FmtFloat(v, f32, static_cast<char>(verb), -1); return;
    case 'f':
    case 'e':
    case 'E': FmtFloat(v, f32, static_cast<char>(verb), 6); return;
    case 'F': FmtFloat(v, f32, 'f', 6); return;
    default: BadVerb(verb);
  }
}

void Printer::PrintString(std::string_view s, char32_t verb) {
  switch (verb) {
    case 'v':
      if (f_.sharp_v) {
        FmtQ(s);
      } else {
        Pad(Truncate(s));
      }
      return;
    case 's': Pad(Truncate(s)); return;
    case 'x': FmtSx(s, kLowerHex); return;
    case 'X': FmtSx(s, kUpperHex); return;
    case 'q': FmtQ(s); return;
    default: BadVerb(verb);
  }
}

// Calls itself for list elements and through BadVerb, so arg_ is saved and restored on both ways
// out. Without that it would be left pointing at a temporary element that is gone.
void Printer::PrintArg(const FormatArg& a, char32_t verb) {
  const FormatArg* saved = arg_;
  arg_ = &a;
  if (verb == 'T') {
    Pad(a.type_name());
    arg_ = saved;
    return;
  }
  using K = FormatArg::Kind;
  switch (a.kind()) {
    case K::kBool: PrintBool(a.as_bool(), verb); break;
    // The bits pass through unchanged, and the flag tells FmtInteger to read them as signed again.
    case K::kInt: PrintInteger(static_cast<uint64_t>(a.as_int()), true, verb); break;
    case K::kUint: PrintInteger(a.as_uint(), false, verb); break;
    case K::kFloat: PrintFloat(a.as_float(), a.is_float32(), verb); break;
    case K::kString:
    case K::kError:
      // Errors and String() values print their text under the text verbs
      // only, as Go's fmt does; other verbs report the mismatch.
      if (a.kind() == K::kString && !a.is_stringer()) {
        PrintString(a.as_string(), verb);
      } else if (verb == 'v' || verb == 's' || verb == 'x' || verb == 'X' || verb == 'q') {
        PrintString(a.as_string(), verb);
      } else {
        // Inside the %!verb(type=value) form the value is its text.
        buf_ += "%!";
        AppendRune(buf_, verb);
        buf_.push_back('(');
        buf_ += a.type_name();
        buf_.push_back('=');
        Pad(a.as_string());
        buf_.push_back(')');
      }
      break;
    case K::kStrings:
    case K::kInts: {
      const size_t n = a.kind() == K::kStrings ? a.as_strings()->size() : a.as_ints()->size();
      if (f_.sharp_v) {
        buf_ += a.type_name();
        buf_.push_back('{');
      } else {
        buf_.push_back('[');
      }
      for (size_t i = 0; i < n; ++i) {
        // Width and flags apply to each element, not to the list: "%3d" of 1 and 2 gives "[  1
        // 2]". Under %#v the list reads "[]int{1, 2}".
        if (i > 0) buf_ += f_.sharp_v ? ", " : " ";
        if (a.kind() == K::kStrings) {
          PrintArg(FormatArg((*a.as_strings())[i]), verb);
        } else {
          PrintArg(FormatArg((*a.as_ints())[i]), verb);
        }
      }
      buf_.push_back(f_.sharp_v ? '}' : ']');
      break;
    }
    case K::kPointer:
      if (verb == 'p' || verb == 'v') {
        const bool old = f_.sharp;
        // The meaning of '#' is reversed for pointers: %p has the 0x prefix and %#p leaves it out.
        f_.sharp = !f_.sharp;
        FmtInteger(a.as_uint(), 16, false, 'v', kLowerHex);
        f_.sharp = old;
      } else {
        PrintInteger(a.as_uint(), false, verb);
      }
      break;
  }
  arg_ = saved;
}

// Returns the position after the index, or i unchanged when there is none. found reports that a
// number was read, even one out of range; good_arg_num_ then makes Run print BADINDEX.
size_t Printer::ArgNumber(std::string_view format, size_t i, bool& found) {
  found = false;
  if (i >= format.size() || format[i] != '[') return i;
  // Set even for a malformed index, and kept for the rest of the run, which turns off the check
  // for unused arguments.
  reordered_ = true;
  // Go's parseArgNumber: "[n]" with 1 <= n <= len(args).
  std::string_view rest = format.substr(i);
  if (rest.size() >= 3) {
    for (size_t j = 1; j < rest.size(); ++j) {
      // The first ']' decides: each path below this line returns.
      if (rest[j] != ']') continue;
      int64_t n = 0;
      size_t k = 1;
      for (; k < j && rest[k] >= '0' && rest[k] <= '9'; ++k) {
        if (TooLarge(n)) break;
        n = n * 10 + (rest[k] - '0');
      }
      if (k == j && j > 1 && !TooLarge(n)) {
        if (n >= 1 && static_cast<size_t>(n) <= args_.size()) {
          // Indexes in the format start at 1, so "[2]" selects args_[1]. Later verbs carry on from
          // there.
          arg_num_ = static_cast<size_t>(n - 1);
          found = true;
          return i + j + 1;
        }
        good_arg_num_ = false;
        found = true;
        return i + j + 1;
      }
      good_arg_num_ = false;
      return i + j + 1;
    }
  }
  // Without a closing bracket only the '[' is skipped, so "%[d" still finds its verb and prints
  // "%!d(BADINDEX)".
  good_arg_num_ = false;
  return i + 1;
}

bool Printer::IntFromArg(int& out) {
  out = 0;
  if (arg_num_ >= args_.size()) return false;
  // The argument is used up even if it is of the wrong kind: "%*d" with "x" and 5 prints
  // "%!(BADWIDTH)5".
  const FormatArg& a = args_[arg_num_++];
  int64_t n = 0;
  if (a.kind() == FormatArg::Kind::kInt) {
    n = a.as_int();
  } else if (a.kind() == FormatArg::Kind::kUint && a.as_uint() <= 1000000) {
    n = static_cast<int64_t>(a.as_uint());
  } else {
    return false;
  }
  if (TooLarge(n)) return false;
  out = static_cast<int>(n);
  return true;
}

std::string Printer::Run(std::string_view format) {
  const size_t end = format.size();
  // Go's parsenum: digits at i; a huge number swallows the rest of the format.
  auto parse_num = [&](size_t& i, int& num) {
    num = 0;
    bool is_num = false;
    while (i < end && format[i] >= '0' && format[i] <= '9') {
      if (TooLarge(num)) {
        i = end;
        num = 0;
        return false;
      }
      num = num * 10 + (format[i] - '0');
      is_num = true;
      ++i;
    }
    return is_num;
  };
  for (size_t i = 0; i < end;) {
    // Reset for each verb, so one bad index does not spoil the next, whereas arg_num_ carries
    // over.
    good_arg_num_ = true;
    const size_t lasti = i;
    while (i < end && format[i] != '%') ++i;
    if (i > lasti) buf_.append(format.substr(lasti, i - lasti));
    if (i >= end) break;
    ++i;  // the '%'
    f_ = Flags{};
    for (; i < end; ++i) {
      const char c = format[i];
      if (c == '#') {
        f_.sharp = true;
      } else if (c == '0') {
        f_.zero = !f_.minus;  // zeros only pad on the left
      } else if (c == '+') {
        f_.plus = true;
      } else if (c == '-') {
        f_.minus = true;
        f_.zero = false;
      } else if (c == ' ') {
        f_.space = true;
      } else {
        break;
      }
    }
    bool after_index = false;
    i = ArgNumber(format, i, after_index);
    if (i < end && format[i] == '*') {
      ++i;
      f_.wid_present = IntFromArg(f_.wid);
      if (!f_.wid_present) buf_ += "%!(BADWIDTH)";
      // A negative width from an argument means left alignment: -5 and 42 under "%*d" give "42"
      // and three spaces.
      if (f_.wid < 0) {
        f_.wid = -f_.wid;
        f_.minus = true;
        f_.zero = false;
      }
      after_index = false;
    } else {
      f_.wid_present = parse_num(i, f_.wid);
      // An index must stand directly before '*' or the verb, so "%[3]2d" is reported as a bad
      // index.
      if (after_index && f_.wid_present) good_arg_num_ = false;
    }
    if (i + 1 < end && format[i] == '.') {
      ++i;
      if (after_index) good_arg_num_ = false;
      i = ArgNumber(format, i, after_index);
      if (i < end && format[i] == '*') {
        ++i;
        f_.prec_present = IntFromArg(f_.prec);
        if (f_.prec < 0) {
          f_.prec = 0;
          f_.prec_present = false;
        }
        if (!f_.prec_present) buf_ += "%!(BADPREC)";
        after_index = false;
      } else {
        f_.prec_present = parse_num(i, f_.prec);
        // A point without digits means precision 0, which differs from no precision at all.
        if (!f_.prec_present) {
          f_.prec = 0;
          f_.prec_present = true;
        }
      }
    }
    // Skipped when an index is still waiting for its verb, since only one may apply.
    if (!after_index) i = ArgNumber(format, i, after_index);
    if (i >= end) {
      buf_ += "%!(NOVERB)";
      break;
    }
    char32_t verb = static_cast<unsigned char>(format[i]);
    size_t size = 1;
    // A verb outside ASCII is decoded whole, so the error note shows the character and not its
    // first byte.
    if (verb >= 0x80) {
      const DecodedRune d = DecodeRune(format, i);
      verb = d.rune;
      size = d.size;
    }
    i += size;

    if (verb == '%') {
      buf_.push_back('%');  // takes no argument, ignores width and precision
    } else if (!good_arg_num_) {
      WriteVerbError(verb, "BADINDEX");
    } else if (arg_num_ >= args_.size()) {
      WriteVerbError(verb, "MISSING");
    } else {
      const FormatArg& a = args_[arg_num_++];
      if (verb == 'w') {
        if (a.kind() != FormatArg::Kind::kError) {
          // BadVerb reads arg_, which PrintArg normally sets, so it is set by hand around this
          // call.
          arg_ = &a;
          BadVerb(verb);
          arg_ = nullptr;
          continue;
        }
        // Go refuses %w outside Errorf ("%!w(...)"); here it prints the
        // error's text in Sprintf too, which is what every caller wants.
        if (wrapped_ != nullptr) wrapped_->push_back(*a.as_error());
        verb = 'v';
      }
      if (verb == 'v') {
        // Moving the flags keeps "%+v" of 5 as plain "5" and makes "%#v" of a string use double
        // quotes, not backquotes.
        f_.sharp_v = f_.sharp;
        f_.sharp = false;
        f_.plus_v = f_.plus;
        f_.plus = false;
      }
      PrintArg(a, verb);
    }
  }
  // Unused arguments are listed only if no index was seen: "%d" with 1 and 2 gives "1%!(EXTRA
  // int=2)". The flags are cleared first so the last verb's width does not apply.
  if (!reordered_ && arg_num_ < args_.size()) {
    f_ = Flags{};
    buf_ += "%!(EXTRA ";
    for (size_t k = arg_num_; k < args_.size(); ++k) {
      if (k > arg_num_) buf_ += ", ";
      buf_ += args_[k].type_name();
      buf_.push_back('=');
      PrintArg(args_[k], 'v');
    }
    buf_.push_back(')');
  }
  return std::move(buf_);
}

}  // namespace

std::string SprintfArgs(std::string_view format, std::span<const FormatArg> args) {
  return Printer(args, nullptr).Run(format);
}

Error ErrorfArgs(std::string_view format, std::span<const FormatArg> args) {
  std::vector<Error> wrapped;
  std::string text = Printer(args, &wrapped).Run(format);
  // Without any %w the result is a plain error that wraps nothing.
  if (wrapped.empty()) return Error::New(std::move(text));
  // With argument indexes the same error can be named twice: keep it once.
  std::vector<Error> unique;
  for (Error& e : wrapped) {
    bool seen = false;
    // Compared before the error is moved, keeping first-use order, so "%[1]w %[1]w" wraps one
    // error.
    for (const Error& u : unique) seen = seen || u == e;
    if (!seen) unique.push_back(std::move(e));
  }
  return Error::WithWrapped(std::move(text), std::move(unique));
}

std::string Quote(std::string_view s) {
  std::string out;
  // Room for the text and its two quotes; escapes may make the string grow further.
  out.reserve(s.size() + 2);
  AppendQuoted(out, s, false);
  return out;
}

}  // namespace kestrova::base
