#pragma once
// Errors are values.
//
// An Error is a cheap, immutable, shareable value: the full message text (what
// the user or the log reads) plus the chain of errors it wraps. Identity, not
// text, decides what an error "is": every Error made by New() is a distinct
// identity, and copies of it compare identical with Is(). Wrapping keeps the
// wrapped errors reachable, so Is() and As<T>() look through any number of
// "prefix: cause" layers and through joined lists.
//
//   inline const base::Error ErrNotFound = base::Error::New("store: not found");
//   base::Status s = base::Wrap(ErrNotFound, "job 42");   // "job 42: store: not found"
//   base::Is(s.error(), ErrNotFound);                     // true
//
// Functions that can fail return Result<T> (std::expected<T, Error>) or Status.
// Use TRY / TRY_ASSIGN to propagate without nesting.
#include <expected>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace kestrova::base {

class Error;

// The shared, immutable body of an Error. Subclass it to make an error whose
// message is computed when read (the bilingual errors do this); the message
// reference must stay valid for the node's lifetime.
class ErrorNode {
 public:
  virtual ~ErrorNode() = default;
  virtual const std::string& Message() const = 0;
  // Errors this one wraps, outermost first (one for Wrap, several for Join).
  virtual std::span<const Error> Wrapped() const = 0;
  // A typed detail record, if this node carries one (see Error::Typed / As).
  virtual const void* Detail(std::type_index) const { return nullptr; }
};

class Error {
 public:
  // An Error always holds a node; the default one has an empty message and
  // its own identity. Prefer New() for anything callers will test.
  Error();
  explicit Error(std::shared_ptr<const ErrorNode> node);
  Error(const Error&) = default;
  Error& operator=(const Error&) = default;
  // A moved-from Error still holds a node (a shared empty one), so reading
  // it never dereferences null.
  Error(Error&& o) noexcept;
  Error& operator=(Error&& o) noexcept;

  // A new identity with a fixed text (Go's errors.New).
  static Error New(std::string text);
  // A new error with `text` as its whole message that wraps `wrapped`
  // (Go's fmt.Errorf with %w: the caller has already composed the text).
  static Error WithWrapped(std::string text, std::vector<Error> wrapped);
  // An error carrying a typed detail, read back with As<T>(). The detail is
  // copied into the error; `wrapped` stays matchable by Is().
  template <typename T>
  static Error Typed(T detail, std::string text, std::vector<Error> wrapped = {});

  // The full message text.
  const std::string& Message() const { return node_->Message(); }
  std::span<const Error> Wrapped() const { return node_->Wrapped(); }
  const ErrorNode* node() const { return node_.get(); }

  // Same identity (not same text).
  friend bool operator==(const Error& a, const Error& b) { return a.node_ == b.node_; }

 private:
  std::shared_ptr<const ErrorNode> node_;
};

// Status and Result are std::expected under a name the compiler will not let
// a caller drop: an ignored failure is a lost error. Where ignoring one is
// right, say so with a (void) cast and a comment.
template <typename T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  Result() = default;
  Result(std::expected<T, Error> e) : std::expected<T, Error>(std::move(e)) {}
};
using Status = Result<void>;

inline Status Ok() { return {}; }
inline std::unexpected<Error> Fail(Error e) { return std::unexpected<Error>(std::move(e)); }

// True when `err` or any error it wraps (depth first, as Go's errors.Is) is
// `target`.
bool Is(const Error& err, const Error& target);
template <typename T>
bool Is(const Result<T>& r, const Error& target) {
  return !r.has_value() && Is(r.error(), target);
}

// The first typed detail of type T in the chain, or nullptr.
template <typename T>
const T* As(const Error& err);

// "prefix: " + cause's text, wrapping cause. For a formatted prefix use
// Wrapf (base/format.h): Wrapf(err, "job %s", id).
Error Wrap(const Error& cause, std::string_view prefix);

// Errors one per line (Go's errors.Join); each stays matchable. Returns the
// sole error unchanged when only one is given. Call with at least one.
Error Join(std::vector<Error> errs);

// Walks the chain depth first; stops when fn returns true. Returns whether it
// stopped early.
template <typename Fn>
bool Walk(const Error& err, Fn&& fn);

// ---- implementation details ----
namespace detail {
class TextNode : public ErrorNode {
 public:
  TextNode(std::string text, std::vector<Error> wrapped)
      : text_(std::move(text)), wrapped_(std::move(wrapped)) {}
  const std::string& Message() const override { return text_; }
  std::span<const Error> Wrapped() const override { return wrapped_; }

 private:
  std::string text_;
  std::vector<Error> wrapped_;
};

template <typename T>
class TypedNode final : public TextNode {
 public:
  TypedNode(T detail, std::string text, std::vector<Error> wrapped)
      : TextNode(std::move(text), std::move(wrapped)), detail_(std::move(detail)) {}
  const void* Detail(std::type_index t) const override {
    return t == std::type_index(typeid(T)) ? &detail_ : nullptr;
  }

 private:
  T detail_;
};
}  // namespace detail

template <typename T>
Error Error::Typed(T detail, std::string text, std::vector<Error> wrapped) {
  return Error(std::make_shared<detail::TypedNode<T>>(std::move(detail), std::move(text),
                                                      std::move(wrapped)));
}

template <typename Fn>
bool Walk(const Error& err, Fn&& fn) {
  if (fn(err)) return true;
  for (const Error& w : err.Wrapped()) {
    if (Walk(w, fn)) return true;
  }
  return false;
}

template <typename T>
const T* As(const Error& err) {
  const T* found = nullptr;
  Walk(err, [&](const Error& e) {
    found = static_cast<const T*>(e.node()->Detail(std::type_index(typeid(T))));
    return found != nullptr;
  });
  return found;
}

}  // namespace kestrova::base

// Propagation without ladders.
//   TRY(DoThing());                       // returns the error from the caller
//   TRY_ASSIGN(auto v, ParseThing(s));    // binds the value or returns the error
// Both work in functions returning Status or any Result<U>. TRY on a named
// Status or Result copies its error; it never moves out of the variable.
#define KESTROVA_CONCAT_INNER(a, b) a##b
#define KESTROVA_CONCAT(a, b) KESTROVA_CONCAT_INNER(a, b)
#define TRY(expr)                                                    \
  do {                                                               \
    auto&& kestrova_try_r_ = (expr);                                 \
    if (!kestrova_try_r_.has_value())                                \
      return ::std::unexpected(                                      \
          std::forward<decltype(kestrova_try_r_)>(kestrova_try_r_)   \
              .error());                                             \
  } while (0)
#define KESTROVA_TRY_ASSIGN_IMPL(tmp, decl, expr)      \
  auto tmp = (expr);                                   \
  if (!tmp.has_value())                                \
    return ::std::unexpected(std::move(tmp).error());  \
  decl = std::move(tmp).value()
#define TRY_ASSIGN(decl, expr) \
  KESTROVA_TRY_ASSIGN_IMPL(KESTROVA_CONCAT(kestrova_try_v_, __LINE__), decl, expr)
