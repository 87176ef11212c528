#pragma once
// The methods and enumerations the page can reach.
//
// The page calls a bound method by name with a JSON array of arguments and
// gets a promise of the method's JSON result, or of its error text. Methods
// are registered with typed arguments and results; the JSON codec reads the
// arguments and writes the result:
//
//   shell::Bindings b;
//   b.Bind("ListJobs", std::function([&](JobFilter f) -> base::Result<std::vector<JobView>> {
//     return app.ListJobs(f);
//   }));
//
// A method may also return base::Status (the page receives null). A missing
// trailing argument reads as the type's zero value (JavaScript callers leave
// optional arguments out); extra arguments are refused.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/format.h"
#include "base/json.h"

namespace kestrova::shell {

// One value of a bound enumeration and the name the page sees it under.
struct EnumValue {
  std::string Value;
  std::string ScriptName;
};

// An enumeration visible to the page: window.kestrova.enums.<Name>.<ScriptName>
// is the value.
struct BoundEnum {
  std::string Name;
  std::vector<EnumValue> Values;
};

// A method's handler on raw JSON: the argument array in, one JSON value out.
using RawHandler = std::function<base::Result<std::string>(std::string_view args_json)>;

// A page message that could not be turned into a call (bad JSON, unknown
// method, unreadable arguments). Its text is what the page receives.
inline const base::Error ErrBadMessage = base::Error::New("shell: bad page message");

// A call as the page sends it: {"id": n, "name": "Method", "args": [...]}.
struct Call {
  std::string Name;
  std::string Args;  // the JSON array, "[]" when absent
};

// Reads one page message. Fails (wrapping ErrBadMessage) when it is not a
// JSON object with a method name and, if present, an argument array.
base::Result<Call> ParseCall(std::string_view message);

// The JSON form of a typed method: its arguments' types and its result's,
// as the JSON codec names them ("string", "int", "[]string", a record's
// name, "value" for any JSON), and each record's members in order: their
// keys, types and whether an empty one is left out.
struct MethodTypes {
  std::vector<std::string> Args;
  std::string Result;
};
struct FieldType {
  std::string Key;
  std::string Type;
  bool OmitEmpty = false;
};
using RecordTypes = std::map<std::string, std::vector<FieldType>, std::less<>>;

class Bindings {
 public:
  // Registers a handler on raw JSON. A second registration of a name
  // replaces the first.
  void BindRaw(std::string name, RawHandler handler);

  // Registers a typed method: R is the result type (void for Status), A the
  // argument types, each read with the JSON codec.
  template <typename R, typename... A>
  void Bind(std::string name, std::function<base::Result<R>(A...)> fn);

  // The registered names, sorted.
  std::vector<std::string> Names() const;
  // The JSON form of what each typed method reads and writes, and of every
  // record among those types; raw handlers have none. What a stand-in for
  // the program is checked against.
  const std::map<std::string, MethodTypes, std::less<>>& Types() const { return types_; }
  const RecordTypes& Records() const { return records_; }
  bool Has(std::string_view name) const;

  // Runs a method. An unknown name or unreadable arguments fail wrapping
  // ErrBadMessage; the method's own error is returned as it is.
  base::Result<std::string> Invoke(std::string_view name, std::string_view args_json) const;

 private:
  std::map<std::string, RawHandler, std::less<>> methods_;
  std::map<std::string, MethodTypes, std::less<>> types_;
  RecordTypes records_;
};

// The script the shell injects into its pages before any of theirs: it makes
// window.kestrova with call(name, args), on(name, fn), the bound methods
// under app.<Name>(...args) and the bound enumerations under enums.
std::string BridgeScript(const std::vector<std::string>& methods,
                         const std::vector<BoundEnum>& enums);

// The script that delivers one event to the page's listeners. payload_json
// must be one JSON value (checked by the caller).
std::string DispatchScript(std::string_view name, std::string_view payload_json);

// ---- implementation ----
namespace detail {

template <class T>
void DescribeType(RecordTypes& out);
template <class T>
void DescribeMembers(RecordTypes& out, std::vector<FieldType>& fields);

template <class C, class M>
void DescribeMember(RecordTypes& out, std::vector<FieldType>& fields, const base::json::Member<C, M>& m) {
  fields.push_back({std::string(m.key), base::json::detail::TypeName<M>(), (m.flags & base::json::kOmitEmpty) != 0});
  DescribeType<M>(out);
}

// An embedded record's members are written as the outer record's own.
template <class C, class E>
void DescribeMember(RecordTypes& out, std::vector<FieldType>& fields, const base::json::Embedded<C, E>&) {
  DescribeMembers<E>(out, fields);
}

template <class T>
void DescribeMembers(RecordTypes& out, std::vector<FieldType>& fields) {
  std::apply([&](const auto&... m) { (DescribeMember(out, fields, m), ...); },
             base::json::detail::TableOf<T>().members);
}

template <class T>
void DescribeType(RecordTypes& out) {
  namespace j = base::json::detail;
  using U = std::remove_cvref_t<T>;
  if constexpr (j::IsOptional<U>::value || j::IsVector<U>::value) {
    DescribeType<typename U::value_type>(out);
  } else if constexpr (j::IsStringMap<U>::value) {
    DescribeType<typename U::mapped_type>(out);
  } else if constexpr (j::RecordType<U>) {
    std::string name(j::TableOf<U>().name);
    if (out.contains(name)) return;
    out[name];  // taken, so a record that holds itself ends here
    std::vector<FieldType> fields;
    DescribeMembers<U>(out, fields);
    out[name] = std::move(fields);
  }
}

// The elements of a JSON array as their exact texts.
base::Result<std::vector<std::string>> SplitArgs(std::string_view name, std::string_view args_json);

template <typename T>
base::Status DecodeArg(std::string_view method, size_t index,
                       const std::vector<std::string>& args, T& out) {
  if (index >= args.size()) return base::Ok();  // left out: zero value
  base::Status s = base::json::Unmarshal(args[index], out);
  if (!s) {
    return base::Fail(base::Error::WithWrapped(
        base::Sprintf("%s: argument %d: %s", method, static_cast<int64_t>(index + 1),
                      s.error().Message()),
        {ErrBadMessage, s.error()}));
  }
  return base::Ok();
}

template <typename... A, size_t... I>
base::Result<std::tuple<std::decay_t<A>...>> DecodeArgs([[maybe_unused]] std::string_view method,
                                                       [[maybe_unused]] const std::vector<std::string>& args,
                                                       std::index_sequence<I...>) {
  std::tuple<std::decay_t<A>...> values;
  base::Status s = base::Ok();
  ((s ? (s = DecodeArg(method, I, args, std::get<I>(values)), 0) : 0), ...);
  if (!s) return base::Fail(s.error());
  return values;
}

}  // namespace detail

template <typename R, typename... A>
void Bindings::Bind(std::string name, std::function<base::Result<R>(A...)> fn) {
  std::string method = name;
  BindRaw(std::move(name), [method, fn = std::move(fn)](std::string_view args_json)
                               -> base::Result<std::string> {
    TRY_ASSIGN(std::vector<std::string> args, detail::SplitArgs(method, args_json));
    if (args.size() > sizeof...(A)) {
      return base::Fail(base::Error::WithWrapped(
          base::Sprintf("%s: takes %d arguments, got %d", method,
                        static_cast<int64_t>(sizeof...(A)), static_cast<int64_t>(args.size())),
          {ErrBadMessage}));
    }
    TRY_ASSIGN(auto values,
               detail::DecodeArgs<A...>(method, args, std::index_sequence_for<A...>{}));
    if constexpr (std::is_void_v<R>) {
      TRY(std::apply(fn, std::move(values)));
      return std::string("null");
    } else {
      TRY_ASSIGN(R result, std::apply(fn, std::move(values)));
      return base::json::Marshal(result);
    }
  });
  MethodTypes& types = types_[method];
  types.Args = {base::json::detail::TypeName<std::decay_t<A>>()...};
  (detail::DescribeType<std::decay_t<A>>(records_), ...);
  if constexpr (std::is_void_v<R>) {
    types.Result = "null";
  } else {
    types.Result = base::json::detail::TypeName<R>();
    detail::DescribeType<R>(records_);
  }
}

}  // namespace kestrova::shell
