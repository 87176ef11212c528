#pragma once
// Guards for the boundaries where an unexpected failure must stop: every UI
// call, every background thread, the entry point.
//
//   // A background thread that never takes the process down:
//   std::jthread t(crash::Guarded("scheduler", [this](std::stop_token st) { loop(st); }));
//
//   // One guarded step; on a failure the result is the type's empty value:
//   base::Status s = crash::Recover("pipeline.background", [&] { return step(); });
//
//   // The entry point: the failure is stored, then still ends the process.
//   int main() { return crash::RecoverRepanic("main", [] { return run(); }); }
//
// A C++ exception that reaches a guard is the unexpected failure (errors
// are values here; no exception crosses a package boundary on purpose). The
// guard records it through the default reporter (`Report`) with its context
// label and the dump of the thread at the guard. Faults such as SIGSEGV
// cannot be stopped: they end the run and are found at the next start.
#include <cxxabi.h>

#include <concepts>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "crash/panic.h"
#include "crash/reporter.h"

namespace kestrova::crash {

// Records a caught failure through the default reporter; without one, logs
// "panic in <context>: <value>\n<stack>".
void Report(std::string_view context, const PanicValue& value, std::string_view stack);

namespace detail {
// Reports the exception being handled with this thread's stack. Never throws.
void reportCurrent(std::string_view context) noexcept;
// Stops the crash output from reaching the session log when a default
// reporter exists (the failure is stored as a "panic" already).
void disarmForRepanic() noexcept;
}  // namespace detail

// Runs fn. An exception escaping it is recorded and stopped here, and the
// result is the empty value of fn's result type (for a Status or Result,
// the default, successful one, as a zero result would be).
template <class Fn>
std::invoke_result_t<Fn&&> Recover(std::string_view context, Fn&& fn) {
  using R = std::invoke_result_t<Fn&&>;
  static_assert(std::is_void_v<R> || std::is_default_constructible_v<R>,
                "a guarded function's result needs an empty value");
  try {
    return std::forward<Fn>(fn)();
  } catch (abi::__forced_unwind&) {
    throw;  // thread cancellation must unwind on
  } catch (...) {
    detail::reportCurrent(context);
  }
  if constexpr (!std::is_void_v<R>) return R{};
}

// As Recover, but after recording the same failure goes on (and, at the
// entry point, ends the process); it then leaves no second, "fatal" record.
template <class Fn>
std::invoke_result_t<Fn&&> RecoverRepanic(std::string_view context, Fn&& fn) {
  try {
    return std::forward<Fn>(fn)();
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
    detail::reportCurrent(context);
    detail::disarmForRepanic();
    throw;
  }
}

// fn wrapped for a thread of its own: runs under Recover(context), taking
// whatever arguments fn takes (a std::jthread's stop token included).
template <class Fn>
auto Guarded(std::string context, Fn fn) {
  return [context = std::move(context), fn = std::move(fn)]<class... A>(A&&... args) mutable
           requires std::invocable<Fn&, A...>
  { return Recover(context, [&]() -> decltype(auto) { return fn(std::forward<A>(args)...); }); };
}

}  // namespace kestrova::crash
