#include "base/format_internal.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kestrova::base::format_internal {
namespace {

constexpr const char* kLowerHex = "0123456789abcdefx";
constexpr const char* kUpperHex = "0123456789ABCDEFX";

// Decimal digits of a float: value = 0.d × 10^dp, no trailing zeros; zero has
// no digits. `sig` < 0 asks for the shortest digits that read back exactly.
struct Digits {
  std::string d;
  int dp = 0;
};
Digits DecimalDigits(double v, bool f32, int sig) {
  Digits out;
  v = std::fabs(v);
  if (v == 0) return out;
  std::string buf(static_cast<size_t>(std::max(sig, 0)) + 40, '\0');
  char* first = buf.data();
  char* last = buf.data() + buf.size();
  std::to_chars_result r;
  if (sig < 0) {
    r = f32 ? std::to_chars(first, last, static_cast<float>(v), std::chars_format::scientific)
            : std::to_chars(first, last, v, std::chars_format::scientific);
  } else {
    r = std::to_chars(first, last, v, std::chars_format::scientific, std::max(sig, 1) - 1);
  }
  std::string_view text(first, static_cast<size_t>(r.ptr - first));
  const size_t e = text.find('e');
  for (char c : text.substr(0, e)) {
    if (c != '.') out.d.push_back(c);
  }
  int exp = 0;
  std::string_view es = text.substr(e + 1);
  if (!es.empty() && es.front() == '+') es.remove_prefix(1);
  std::from_chars(es.data(), es.data() + es.size(), exp);
  while (!out.d.empty() && out.d.back() == '0') out.d.pop_back();
  out.dp = exp + 1;
  if (out.d.empty()) out.dp = 0;
  return out;
}

void FmtE(std::string& out, const Digits& d, int prec, char e) {
  out.push_back(d.d.empty() ? '0' : d.d[0]);
  if (prec > 0) {
    out.push_back('.');
    int i = 1;
    const int m = std::min(static_cast<int>(d.d.size()), prec + 1);
    if (i < m) {
      out.append(d.d, 1, static_cast<size_t>(m - 1));
      i = m;
    }
    for (; i <= prec; ++i) out.push_back('0');
  }
  out.push_back(e);
  int exp = d.d.empty() ? 0 : d.dp - 1;
  out.push_back(exp < 0 ? '-' : '+');
  exp = std::abs(exp);
  if (exp < 10) out.push_back('0');
  out += std::to_string(exp);
}

void FmtF(std::string& out, const Digits& d, int prec) {
  const int nd = static_cast<int>(d.d.size());
  if (d.dp > 0) {
    int m = std::min(nd, d.dp);
    out.append(d.d, 0, static_cast<size_t>(m));
    for (; m < d.dp; ++m) out.push_back('0');
  } else {
    out.push_back('0');
  }
  if (prec > 0) {
    out.push_back('.');
    for (int i = 0; i < prec; ++i) {
      const int j = d.dp + i;
      out.push_back(0 <= j && j < nd ? d.d[static_cast<size_t>(j)] : '0');
    }
  }
}

// strconv.AppendFloat without the sign, for a finite value.
}  // namespace

void AppendFloatBody(std::string& out, double v, bool f32, char verb, int prec) {
  const uint64_t bits = f32 ? std::bit_cast<uint32_t>(static_cast<float>(v)) : std::bit_cast<uint64_t>(v);
  const int mantbits = f32 ? 23 : 52;
  const int expbits = f32 ? 8 : 11;
  const int bias = f32 ? -127 : -1023;
  int exp = static_cast<int>(bits >> mantbits) & ((1 << expbits) - 1);
  uint64_t mant = bits & ((uint64_t{1} << mantbits) - 1);
  if (exp == 0) {
    ++exp;
  } else {
    mant |= uint64_t{1} << mantbits;
  }
  exp += bias;

  if (verb == 'b') {
    out += std::to_string(mant);
    out.push_back('p');
    exp -= mantbits;
    if (exp >= 0) out.push_back('+');
    out += std::to_string(exp);
    return;
  }
  if (verb == 'x' || verb == 'X') {
    if (mant == 0) exp = 0;
    mant <<= 60 - mantbits;
    while (mant != 0 && (mant & (uint64_t{1} << 60)) == 0) {
      mant <<= 1;
      --exp;
    }
    if (prec >= 0 && prec < 15) {
      const unsigned shift = static_cast<unsigned>(prec * 4);
      const uint64_t extra = (mant << shift) & ((uint64_t{1} << 60) - 1);
      mant >>= 60 - shift;
      if ((extra | (mant & 1)) > (uint64_t{1} << 59)) ++mant;
      mant <<= 60 - shift;
      if (mant & (uint64_t{4} << 60)) {
        mant >>= 1;
        ++exp;
      }
    }
    const char* hex = verb == 'X' ? kUpperHex : kLowerHex;
    out.push_back('0');
    out.push_back(verb);
    out.push_back(static_cast<char>('0' + ((mant >> 60) & 1)));
    mant <<= 4;
    if (prec < 0 && mant != 0) {
      out.push_back('.');
      while (mant != 0) {
        out.push_back(hex[(mant >> 60) & 15]);
        mant <<= 4;
      }
    } else if (prec > 0) {
      out.push_back('.');
      for (int i = 0; i < prec; ++i) {
        out.push_back(hex[(mant >> 60) & 15]);
        mant <<= 4;
      }
    }
    out.push_back(verb == 'X' ? 'P' : 'p');
    out.push_back(exp < 0 ? '-' : '+');
    exp = std::abs(exp);
    if (exp < 10) out.push_back('0');
    out += std::to_string(exp);
    return;
  }
  if (verb == 'f') {
    char buf[400];
    // Precision is bounded by TooLarge; a huge one goes through a heap buffer.
    std::string big;
    char* first = buf;
    char* last = buf + sizeof buf;
    if (prec > 60) {
      big.resize(static_cast<size_t>(prec) + 400);
      first = big.data();
      last = big.data() + big.size();
    }
    auto r = std::to_chars(first, last, std::fabs(v), std::chars_format::fixed, prec);
    out.append(first, r.ptr);
    return;
  }
  const bool shortest = prec < 0;
  const char lower = static_cast<char>(verb | 0x20);
  int sig = prec;
  if (lower == 'e') sig = shortest ? -1 : prec + 1;
  if (lower == 'g' && !shortest && sig == 0) sig = 1;
  const Digits d = DecimalDigits(v, f32, sig);
  const int nd = static_cast<int>(d.d.size());
  if (lower == 'e') {
    FmtE(out, d, shortest ? std::max(nd - 1, 0) : prec, verb);
    return;
  }
  // %g: exponent form when the exponent is < -4 or >= the precision.
  if (shortest) {
    prec = nd;
  } else if (prec == 0) {
    prec = 1;
  }
  int eprec = prec;
  if (eprec > nd && nd >= d.dp) eprec = nd;
  if (shortest) eprec = 6;
  const int e = d.dp - 1;
  if (e < -4 || e >= eprec) {
    if (prec > nd) prec = nd;
    FmtE(out, d, std::max(prec - 1, 0), verb == 'G' ? 'E' : 'e');
    return;
  }
  if (prec > d.dp) prec = nd;
  FmtF(out, d, std::max(prec - d.dp, 0));
}


}  // namespace kestrova::base::format_internal
