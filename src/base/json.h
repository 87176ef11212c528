#pragma once
// JSON with Go's encoding/json rules, for plain record structs.
//
// A record declares its members once, beside the struct, in a member table;
// Marshal and Unmarshal then read and write every record the same way:
//
//   struct Link { std::string Label; std::string URL; };
//   KESTROVA_JSON(Link, M("label", &Self::Label), M("url", &Self::URL))
//
//   struct Role {
//     std::string ID;
//     std::vector<std::string> Skills;
//     std::optional<std::vector<Link>> Links;  // never set -> null, empty -> []
//   };
//   KESTROVA_JSON(Role,
//       M("id", &Self::ID, OmitEmpty),
//       M("skills", &Self::Skills),
//       M("links", &Self::Links))
//
//   TRY_ASSIGN(std::string text, json::Marshal(role));
//   TRY(json::Unmarshal(text, role));
//
// KESTROVA_JSON goes at namespace scope, in the struct's own namespace (the
// table is found by argument-dependent lookup). `Self` names the struct;
// M(key, &Self::Member[, OmitEmpty]) lists a member; Embed(&Self::Inner)
// writes and reads the members of a nested record as if they were this one's
// (Go's embedded struct; keys must not collide).
//
// Member types: std::string, bool, every integer type, double, float,
// std::vector<T>, std::optional<T>, std::map<std::string, T>, records,
// std::vector<uint8_t> (base64 text), base::Time (RFC 3339 with nanoseconds),
// json::Raw (one value's exact bytes), json::Value (any JSON), and any type
// with its own JSON form through two member functions, as Go's Marshaler:
//   Result<std::string> MarshalJSON() const;   // one JSON value
//   Status UnmarshalJSON(std::string_view raw); // raw = the value's exact bytes,
//                                               // "null" included
// (a hook type with an empty() member is also "empty" for OmitEmpty).
//
// Writing (Go's Marshal): compact; members in declared order; map keys in
// byte order; a member marked OmitEmpty is left out when it is false, 0, "",
// an empty list or map, or an unset optional; every other member is always
// written. An unset optional (list) is written null, an empty vector []. In
// strings `"` `\` and controls are escaped (\n \r \t \b \f, others \u00XX),
// `<` `>` `&` U+2028 U+2029 become \u003c \u003e \u0026 \u2028 \u2029 and
// each invalid UTF-8 byte becomes \ufffd. Floats are the shortest text that
// reads back the same, in plain notation for 1e-6 <= |x| < 1e21 and in
// exponent notation otherwise ("1e+21", "1e-7"); NaN and infinities are an
// error ("json: unsupported value: NaN").
//
// Reading (Go's Unmarshal): the whole text is checked first, so a syntax
// error changes nothing (texts as Go's: "unexpected end of JSON input",
// "invalid character 'x' looking for beginning of value", ...; the offset is
// in the SyntaxError detail). Then: unknown members are ignored; keys match
// members exactly, else without regard to ASCII letter case; absent members
// keep their values; null leaves strings, numbers, flags and records as they
// were and empties vectors, maps and optionals; a present array replaces the
// vector; a map keeps entries the text does not name. A value of the wrong
// type is skipped and the first such error is returned once the rest is
// read ("json: cannot unmarshal string into field Profile.version of type
// int"); a number is checked before it becomes an integer (a fraction,
// exponent or out-of-range value is refused: "number 1.5"). Strings with
// invalid UTF-8 or lone surrogate escapes read with U+FFFD in their place.
// Options add strict reading: unknown members, duplicate keys refused.
// Nesting deeper than max_depth (10000 as Go) is refused.
//
// Errors: syntax errors wrap ErrSyntax and carry SyntaxError; type errors
// wrap ErrType and carry UnmarshalTypeError; strict refusals wrap
// ErrUnknownField / ErrDuplicateKey; writing failures wrap ErrUnsupported.
#include <charconv>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

// Only the declaration of json::Value: nearly every file includes this
// header, most of them only for the member tables, and parsing the whole
// of nlohmann/json.hpp took a few seconds of each compile. A file that
// makes, reads or holds a Value includes <nlohmann/json.hpp>, itself or
// through a header whose interface is made of Values (the DevTools client's).
#include <nlohmann/json_fwd.hpp>

#include "base/errors.h"
#include "base/time.h"

namespace kestrova::base::json {

// Any JSON value (objects keep keys sorted, as Go's map[string]any writes
// them). Numbers read as int64 when integral and in range, else uint64, else
// double.
using Value = nlohmann::json;

// The exact bytes of one JSON value, as read. Written back compacted (as Go
// writes a RawMessage); an empty Raw is written null.
struct Raw {
  std::string text;
  Raw() = default;
  explicit Raw(std::string t) : text(std::move(t)) {}
  bool empty() const { return text.empty(); }
  friend bool operator==(const Raw&, const Raw&) = default;
};

inline const Error ErrSyntax = Error::New("json: syntax error");
inline const Error ErrType = Error::New("json: cannot unmarshal");
// Also wrapped by the syntax error of a '<' where a value should begin: the
// text is markup (a web page), not broken data.
inline const Error ErrMarkup = Error::New("json: markup where a value should begin");
inline const Error ErrUnknownField = Error::New("json: unknown field");
inline const Error ErrDuplicateKey = Error::New("json: duplicate key");
inline const Error ErrUnsupported = Error::New("json: unsupported value");

struct SyntaxError {
  std::string msg;     // the error text
  int64_t offset = 0;  // bytes read before the error
};

struct UnmarshalTypeError {
  std::string value;   // "string", "number", "number 1.5", "array", "object", "bool"
  std::string type;    // the member's type: "int", "[]string", "Basics", ...
  std::string field;   // "Profile.basics.name", empty at the top level
  int64_t offset = 0;  // where the value starts
};

struct Options {
  bool disallow_unknown_fields = false;  // `json: unknown field "x"`
  bool disallow_duplicate_keys = false;  // `json: duplicate key "x"`
  int max_depth = 10000;                 // "exceeded max depth"
  // Read the first JSON value and ignore whatever follows it, as a stream
  // reader taking one value does (an answer with a comment or a second value
  // after its data still reads).
  bool first_value_only = false;
  // Both refusals on.
  static Options Strict() { return Options{true, true, 10000}; }
};

// ---- member tables ----

inline constexpr unsigned kOmitEmpty = 1;

template <class C, class T>
struct Member {
  std::string_view key;
  T C::*ptr;
  unsigned flags = 0;
};

template <class C, class E>
struct Embedded {
  E C::*ptr;
};

template <class... Ms>
struct Record {
  std::string_view name;
  std::tuple<Ms...> members;
};

template <class... Ms>
constexpr Record<Ms...> Members(std::string_view name, Ms... ms) {
  return Record<Ms...>{name, std::tuple<Ms...>(ms...)};
}

// The names used inside KESTROVA_JSON.
namespace declare {
inline constexpr unsigned OmitEmpty = kOmitEmpty;
template <class C, class T>
constexpr Member<C, T> M(std::string_view key, T C::*ptr, unsigned flags = 0) {
  return Member<C, T>{key, ptr, flags};
}
template <class C, class E>
constexpr Embedded<C, E> Embed(E C::*ptr) {
  return Embedded<C, E>{ptr};
}
}  // namespace declare

// The table is a function template although nothing varies: a plain
// function's deduced return type is worked out where it is defined, which
// built every table (a tuple type per record) in every file that includes
// the header; a template's body is built only where a file reads or writes
// the record.
#define KESTROVA_JSON(Type, ...)                                     \
  template <int = 0>                                                 \
  [[maybe_unused]] constexpr auto JsonMembers(const Type*) {         \
    using Self [[maybe_unused]] = Type;                              \
    using namespace ::kestrova::base::json::declare;                 \
    return ::kestrova::base::json::Members(#Type, __VA_ARGS__);      \
  }

// ---- low-level pieces (also for hook implementations) ----

// Appends s as a JSON string with Go's escaping.
void AppendString(std::string& out, std::string_view s);
std::string QuoteString(std::string_view s);
// Go's float text ("5", "0.1", "1e+21", "1e-7"); bits is 64 or 32.
Result<std::string> FormatFloat(double f, int bits = 64);
// Checks that text is one JSON value with nothing but white space around it.
Status Valid(std::string_view text, const Options& opts = {});
// The length of the text's first JSON value with the white space before it,
// checked as Valid checks (what follows is not looked at).
Result<size_t> FirstValueLength(std::string_view text, const Options& opts = {});
// The value without insignificant white space, with <, >, &, U+2028 and
// U+2029 inside strings escaped (what Go does to a RawMessage when writing).
Result<std::string> Compact(std::string_view text);
// Compact JSON laid out as Go's json.MarshalIndent(v, "", "  ") writes it:
// one member or element per line, two blanks per level, ": " after keys,
// empty objects and arrays kept as {} and [].
std::string Indent(std::string_view compact);

// ---- implementation ----
namespace detail {

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsStringMap : std::false_type {};
template <class T, class Cmp, class A>
struct IsStringMap<std::map<std::string, T, Cmp, A>> : std::true_type {};

template <class T>
concept RecordType = requires(const T* p) { JsonMembers(p); };
template <class T>
concept HookType = requires(const T& c, T& m, std::string_view raw) {
  { c.MarshalJSON() } -> std::same_as<Result<std::string>>;
  { m.UnmarshalJSON(raw) } -> std::same_as<Status>;
};
template <class T>
concept IntegerType = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                      !std::same_as<T, char8_t> && !std::same_as<T, char16_t> &&
                      !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>;

template <class T>
constexpr auto TableOf() {
  return JsonMembers(static_cast<const T*>(nullptr));
}

class Writer {
 public:
  std::string out;
  void Fail(Error e) {
    if (!err) err = std::move(e);
  }
  std::optional<Error> err;
};

void WriteFloat(Writer& w, double f, int bits);
void WriteRaw(Writer& w, std::string_view raw, std::string_view what);
void WriteValue(Writer& w, const Value& v);
void WriteBytes(Writer& w, const std::vector<uint8_t>& v);
void WriteTime(Writer& w, const Time& t);

enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

// Reads text already checked by Valid().
class Decoder {
 public:
  Decoder(std::string_view in, const Options& opts, std::string_view top) : in_(in), opts_(opts), top_(top) {}

  Kind Peek();
  void ReadNull();
  bool ReadBool();
  std::string_view ReadNumber();
  std::string ReadString();
  std::string_view RawValue();  // the exact bytes of the next value
  void SkipValue() { RawValue(); }
  void BeginObject();
  bool NextKey(std::string& key);  // false (and past the '}') at the end
  void BeginArray();
  bool NextElement();  // false (and past the ']') at the end
  void ReadAny(Value& v);
  void ReadBytes(std::vector<uint8_t>& v, std::string_view type);
  void ReadTime(Time& t);
  bool AtEnd();

  // Records a type mismatch of the next value and skips it.
  void Mismatch(Kind got, std::string_view type);
  void MismatchNumber(std::string_view literal, std::string_view type, size_t at);
  void Unknown(std::string_view key);
  // A hook's error; a type error from reading the raw value again gets the
  // member's place in this document, as Go adds it.
  void SaveFromHook(const Error& e);
  void Save(Error e) {
    if (!err_) err_ = std::move(e);
  }
  std::optional<Error>& err() { return err_; }
  size_t pos() const { return pos_; }
  void Push(std::string_view key) { path_.emplace_back(key); }
  void Pop() { path_.pop_back(); }

 private:
  void SkipSpace();
  std::string Field() const;

  std::string_view in_;
  size_t pos_ = 0;
  const Options& opts_;
  std::string_view top_;
  std::vector<std::string> path_;
  std::optional<Error> err_;
};

bool KeyMatches(std::string_view key, std::string_view name, bool exact);
bool FloatFromLiteral(std::string_view lit, double& out, int bits);

template <class T>
std::string TypeName() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::same_as<U, std::string>) return "string";
  else if constexpr (std::same_as<U, bool>) return "bool";
  else if constexpr (IntegerType<U>) {
    std::string n = std::is_signed_v<U> ? "int" : "uint";
    if (sizeof(U) != 8 || !std::is_signed_v<U>) n += std::to_string(sizeof(U) * 8);
    return n;
  } else if constexpr (std::same_as<U, double>) return "float64";
  else if constexpr (std::same_as<U, float>) return "float32";
  else if constexpr (std::same_as<U, Time>) return "Time";
  else if constexpr (IsOptional<U>::value) return TypeName<typename U::value_type>();
  else if constexpr (IsVector<U>::value) return "[]" + TypeName<typename U::value_type>();
  else if constexpr (IsStringMap<U>::value) return "map[string]" + TypeName<typename U::mapped_type>();
  else if constexpr (RecordType<U>) return std::string(TableOf<U>().name);
  else return "value";
}

template <class T>
bool IsEmpty(const T& v) {
  if constexpr (std::same_as<T, bool>) return !v;
  else if constexpr (IntegerType<T> || std::floating_point<T>) return v == 0;
  else if constexpr (std::same_as<T, std::string> || IsVector<T>::value || IsStringMap<T>::value ||
                     std::same_as<T, Raw>)
    return v.empty();
  else if constexpr (IsOptional<T>::value) return !v.has_value();
  else if constexpr (std::same_as<T, Value>) return v.is_null() || v.is_discarded();
  else if constexpr (HookType<T> && requires { v.empty(); }) return v.empty();
  else return false;  // records and times are never empty (Go's omitempty)
}

template <class T>
void Encode(Writer& w, const T& v);

template <class C, class T>
void EncodeMember(Writer& w, const C& obj, const Member<C, T>& m, bool& first) {
  const T& field = obj.*(m.ptr);
  if ((m.flags & kOmitEmpty) && IsEmpty(field)) return;
  if (!first) w.out += ',';
  first = false;
  AppendString(w.out, m.key);
  w.out += ':';
  Encode(w, field);
}

template <class C>
void EncodeMembers(Writer& w, const C& obj, bool& first);

template <class C, class E>
void EncodeMember(Writer& w, const C& obj, const Embedded<C, E>& m, bool& first) {
  EncodeMembers(w, obj.*(m.ptr), first);
}

template <class C>
void EncodeMembers(Writer& w, const C& obj, bool& first) {
  static constexpr auto table = TableOf<C>();
  std::apply([&](const auto&... m) { (EncodeMember(w, obj, m, first), ...); }, table.members);
}

template <class T>
void Encode(Writer& w, const T& v) {
  if constexpr (HookType<T>) {
    Result<std::string> r = v.MarshalJSON();
    if (!r) {
      w.Fail(r.error());
      w.out += "null";
    } else {
      WriteRaw(w, *r, TypeName<T>());
    }
  } else if constexpr (std::same_as<T, Raw>) {
    if (v.text.empty()) w.out += "null";
    else WriteRaw(w, v.text, "Raw");
  } else if constexpr (std::same_as<T, Value>) {
    WriteValue(w, v);
  } else if constexpr (std::same_as<T, std::string>) {
    AppendString(w.out, v);
  } else if constexpr (std::same_as<T, bool>) {
    w.out += v ? "true" : "false";
  } else if constexpr (IntegerType<T>) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    w.out.append(buf, res.ptr);
  } else if constexpr (std::floating_point<T>) {
    WriteFloat(w, static_cast<double>(v), sizeof(T) == 4 ? 32 : 64);
  } else if constexpr (std::same_as<T, Time>) {
    WriteTime(w, v);
  } else if constexpr (std::same_as<T, std::vector<uint8_t>>) {
    WriteBytes(w, v);
  } else if constexpr (IsVector<T>::value) {
    w.out += '[';
    bool first = true;
    for (const auto& e : v) {
      if (!first) w.out += ',';
      first = false;
      Encode(w, static_cast<const typename T::value_type&>(e));
    }
    w.out += ']';
  } else if constexpr (IsOptional<T>::value) {
    if (!v) w.out += "null";
    else Encode(w, *v);
  } else if constexpr (IsStringMap<T>::value) {
    w.out += '{';
    bool first = true;
    for (const auto& [k, e] : v) {
      if (!first) w.out += ',';
      first = false;
      AppendString(w.out, k);
      w.out += ':';
      Encode(w, e);
    }
    w.out += '}';
  } else if constexpr (RecordType<T>) {
    w.out += '{';
    bool first = true;
    EncodeMembers(w, v, first);
    w.out += '}';
  } else {
    static_assert(sizeof(T) == 0, "type has no JSON form: declare KESTROVA_JSON or hooks");
  }
}

template <class T>
void Decode(Decoder& d, T& v);

template <class C>
bool DecodeMembers(Decoder& d, C& obj, std::string_view key, bool exact);

template <class C, class T>
bool DecodeMember(Decoder& d, C& obj, const Member<C, T>& m, std::string_view key, bool exact) {
  if (!KeyMatches(key, m.key, exact)) return false;
  d.Push(m.key);
  Decode(d, obj.*(m.ptr));
  d.Pop();
  return true;
}

template <class C, class E>
bool DecodeMember(Decoder& d, C& obj, const Embedded<C, E>& m, std::string_view key, bool exact) {
  return DecodeMembers(d, obj.*(m.ptr), key, exact);
}

template <class C>
bool DecodeMembers(Decoder& d, C& obj, std::string_view key, bool exact) {
  static constexpr auto table = TableOf<C>();
  return std::apply([&](const auto&... m) { return (DecodeMember(d, obj, m, key, exact) || ...); },
                    table.members);
}

template <class T>
void DecodeInteger(Decoder& d, T& v) {
  size_t at = d.pos();
  std::string_view lit = d.ReadNumber();
  T out{};
  auto res = std::from_chars(lit.data(), lit.data() + lit.size(), out);
  if (res.ec != std::errc() || res.ptr != lit.data() + lit.size()) {
    d.MismatchNumber(lit, TypeName<T>(), at);
    return;
  }
  v = out;
}

template <class T>
void Decode(Decoder& d, T& v) {
  if constexpr (HookType<T>) {
    std::string_view raw = d.RawValue();
    Status s = v.UnmarshalJSON(raw);
    if (!s) d.SaveFromHook(s.error());
  } else if constexpr (std::same_as<T, Raw>) {
    v.text = std::string(d.RawValue());
  } else if constexpr (std::same_as<T, Value>) {
    d.ReadAny(v);
  } else if constexpr (IsOptional<T>::value) {
    if (d.Peek() == Kind::kNull) {
      d.ReadNull();
      v.reset();
      return;
    }
    if (!v) v.emplace();
    Decode(d, *v);
  } else if constexpr (std::same_as<T, Time>) {
    d.ReadTime(v);
  } else {
    Kind k = d.Peek();
    if (k == Kind::kNull) {
      d.ReadNull();
      if constexpr (IsVector<T>::value || IsStringMap<T>::value) v.clear();
      return;
    }
    if constexpr (std::same_as<T, std::string>) {
      if (k == Kind::kString) return void(v = d.ReadString());
    } else if constexpr (std::same_as<T, bool>) {
      if (k == Kind::kBool) return void(v = d.ReadBool());
    } else if constexpr (IntegerType<T>) {
      if (k == Kind::kNumber) return DecodeInteger(d, v);
    } else if constexpr (std::floating_point<T>) {
      if (k == Kind::kNumber) {
        size_t at = d.pos();
        std::string_view lit = d.ReadNumber();
        double f = 0;
        if (!FloatFromLiteral(lit, f, sizeof(T) == 4 ? 32 : 64)) return d.MismatchNumber(lit, TypeName<T>(), at);
        v = static_cast<T>(f);
        return;
      }
    } else if constexpr (std::same_as<T, std::vector<uint8_t>>) {
      if (k == Kind::kString) return d.ReadBytes(v, TypeName<T>());
      if (k == Kind::kArray) {
        v.clear();
        d.BeginArray();
        while (d.NextElement()) {
          uint8_t e = 0;
          Decode(d, e);
          v.push_back(e);
        }
        return;
      }
    } else if constexpr (IsVector<T>::value) {
      if (k == Kind::kArray) {
        v.clear();
        d.BeginArray();
        while (d.NextElement()) {
          typename T::value_type e{};
          Decode(d, e);
          v.push_back(std::move(e));
        }
        return;
      }
    } else if constexpr (IsStringMap<T>::value) {
      if (k == Kind::kObject) {
        d.BeginObject();
        std::string key;
        while (d.NextKey(key)) {
          typename T::mapped_type e{};
          d.Push(key);
          Decode(d, e);
          d.Pop();
          v.insert_or_assign(key, std::move(e));
        }
        return;
      }
    } else if constexpr (RecordType<T>) {
      if (k == Kind::kObject) {
        d.BeginObject();
        std::string key;
        while (d.NextKey(key)) {
          if (!DecodeMembers(d, v, key, true) && !DecodeMembers(d, v, key, false)) d.Unknown(key);
        }
        return;
      }
    } else {
      static_assert(sizeof(T) == 0, "type has no JSON form: declare KESTROVA_JSON or hooks");
    }
    d.Mismatch(k, TypeName<T>());
  }
}

}  // namespace detail

// Writes v as compact JSON.
template <class T>
Result<std::string> Marshal(const T& v) {
  detail::Writer w;
  detail::Encode(w, v);
  if (w.err) return Fail(*w.err);
  return std::move(w.out);
}

// Marshal laid out by Indent (Go's json.MarshalIndent(v, "", "  ")).
template <class T>
Result<std::string> MarshalIndent(const T& v) {
  TRY_ASSIGN(std::string compact, Marshal(v));
  return Indent(compact);
}

// Reads text into v (which keeps what the text does not set).
template <class T>
Status Unmarshal(std::string_view text, T& v, const Options& opts = {}) {
  if (opts.first_value_only) {
    TRY_ASSIGN(size_t n, FirstValueLength(text, opts));
    text = text.substr(0, n);
  } else {
    TRY(Valid(text, opts));
  }
  std::string_view top;
  if constexpr (detail::RecordType<T>) top = detail::TableOf<T>().name;
  detail::Decoder d(text, opts, top);
  detail::Decode(d, v);
  if (d.err()) return Fail(*d.err());
  return Ok();
}

}  // namespace kestrova::base::json
