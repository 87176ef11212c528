#pragma once
// Go-style formatting: Sprintf and Errorf with the verbs of Go's fmt package
// (%v %s %q %x %X %d %b %o %O %c %U %t %e %E %f %F %g %G %T %w %%), widths and
// precisions (also '*' and %[n] argument indexes) and the flags '-' '0' '+'
// ' ' '#'. Output matches what Go prints for the same values.
//
// Message formats are always literals; outside text is only ever an
// argument, never a format. Arguments are type-checked at compile time by
// FormatArg's constructors (a pointer other than const char* is refused); a
// verb without an argument prints "%!v(MISSING)" (with the verb letter),
// extra arguments "%!(EXTRA type=value, ...)", and a verb that does not fit
// its argument "%!d(string=abc)", as Go does. Go's type names are used: a
// signed integer is "int", an unsigned one "uint", a list "[]string" or
// "[]int"; an Error is "error" and a String() value "fmt.Stringer", each
// shown by its text ("%!d(error=disk full)").
//
// %w takes an Error: it prints the error's text and, in Errorf, keeps the error
// in the result's chain so Is() still finds it (several %w keep several). In
// Sprintf, %w prints the text too, where Go would print "%!w(...)". Any type
// with a `std::string String() const` member (Duration, Time, ...) prints
// with it under %v %s %q %x %X; so does an Error, with its Message(). %v of a
// float is Go's shortest %g (1e+06, 0.1, 3.14); lists print as [a b c].
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/errors.h"

namespace kestrova::base {

template <typename T>
concept HasStringMethod = requires(const T& t) {
  { t.String() } -> std::convertible_to<std::string>;
};

// One type-erased argument. Holds references: it must not outlive the call.
class FormatArg {
 public:
  enum class Kind { kBool, kInt, kUint, kFloat, kString, kError, kStrings, kInts, kPointer };

  FormatArg(bool v) : kind_(Kind::kBool), b_(v) {}
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  FormatArg(T v) {
    if constexpr (std::is_signed_v<T>) {
      kind_ = Kind::kInt;
      i_ = static_cast<int64_t>(v);
    } else {
      kind_ = Kind::kUint;
      u_ = static_cast<uint64_t>(v);
    }
  }
  FormatArg(char v) : kind_(Kind::kInt), i_(static_cast<unsigned char>(v)) {}
  FormatArg(double v) : kind_(Kind::kFloat), f_(v) {}
  FormatArg(float v) : kind_(Kind::kFloat), f32_(true), f_(static_cast<double>(v)) {}
  FormatArg(std::string_view v) : kind_(Kind::kString), s_(v) {}
  FormatArg(const std::string& v) : kind_(Kind::kString), s_(v) {}
  FormatArg(const char* v) : kind_(Kind::kString), s_(v ? std::string_view(v) : std::string_view()) {}
  // Any other pointer would silently turn into a bool: refuse it.
  template <typename T>
  FormatArg(const T*) = delete;
  FormatArg(const Error& e) : kind_(Kind::kError), s_(e.Message()), err_(&e) {}
  FormatArg(const std::vector<std::string>& v) : kind_(Kind::kStrings), strings_(&v) {}
  FormatArg(const std::vector<int64_t>& v) : kind_(Kind::kInts), ints_(&v) {}
  template <typename T>
    requires(HasStringMethod<T> && !std::same_as<T, std::string> && !std::same_as<T, Error>)
  FormatArg(const T& v) : kind_(Kind::kString), stringer_(true), owned_(v.String()) {
    s_ = owned_;
  }
  FormatArg(const FormatArg& o) { *this = o; }
  FormatArg& operator=(const FormatArg& o);

  Kind kind() const { return kind_; }
  bool as_bool() const { return b_; }
  int64_t as_int() const { return i_; }
  uint64_t as_uint() const { return u_; }
  double as_float() const { return f_; }
  bool is_float32() const { return f32_; }
  std::string_view as_string() const { return s_; }
  const Error* as_error() const { return err_; }
  const std::vector<std::string>* as_strings() const { return strings_; }
  const std::vector<int64_t>* as_ints() const { return ints_; }
  // True for values formatted through a String() method.
  bool is_stringer() const { return stringer_; }
  // Go's type name for the %!verb(type=value) forms: "string", "int", ...
  std::string_view type_name() const;

 private:
  Kind kind_ = Kind::kString;
  bool b_ = false;
  bool f32_ = false;
  bool stringer_ = false;
  int64_t i_ = 0;
  uint64_t u_ = 0;
  double f_ = 0;
  std::string_view s_;
  std::string owned_;
  const Error* err_ = nullptr;
  const std::vector<std::string>* strings_ = nullptr;
  const std::vector<int64_t>* ints_ = nullptr;
};

// The workers behind the templates; also for callers that hold a span of
// arguments already (the bilingual formatter).
std::string SprintfArgs(std::string_view format, std::span<const FormatArg> args);
Error ErrorfArgs(std::string_view format, std::span<const FormatArg> args);

template <typename... A>
std::string Sprintf(std::string_view format, const A&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(std::string_view())};
  return SprintfArgs(format, std::span<const FormatArg>(list, sizeof...(A)));
}

// An error with the formatted text; every %w argument stays in its chain.
template <typename... A>
Error Errorf(std::string_view format, const A&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(std::string_view())};
  return ErrorfArgs(format, std::span<const FormatArg>(list, sizeof...(A)));
}

// Wrap with a formatted prefix: Wrapf(err, "job %s", id) == "job <id>: <err>".
template <typename... A>
Error Wrapf(const Error& cause, std::string_view format, const A&... args) {
  return Wrap(cause, Sprintf(format, args...));
}

// Go's strconv.Quote: double-quoted, with \" \\ \a \b \f \n \r \t \v escapes,
// \xNN for invalid UTF-8 bytes, \uNNNN / \UNNNNNNNN for non-printable code
// points; printable Unicode kept as is.
std::string Quote(std::string_view s);

}  // namespace kestrova::base
