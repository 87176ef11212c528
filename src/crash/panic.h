#pragma once
// The value of an unexpected failure caught at a boundary: the exception in
// flight, an error, or a plain text.
#include <exception>
#include <string>
#include <string_view>

#include "base/errors.h"

namespace kestrova::crash {

class PanicValue {
 public:
  PanicValue(std::exception_ptr exception) : exception_(std::move(exception)) {}
  PanicValue(const base::Error& error) : error_(error), has_error_(true) {}
  PanicValue(std::string_view text) : text_(text) {}
  PanicValue(const char* text) : text_(text != nullptr ? text : "") {}

  friend std::string panicMessage(const PanicValue& value);

 private:
  std::exception_ptr exception_;
  base::Error error_;
  bool has_error_ = false;
  std::string text_;
};

// The failure's message: a text as it is; an error's message; an exception's
// what() (a thrown error or text likewise); any other thrown value named by
// its type ("exception of type int").
std::string panicMessage(const PanicValue& value);

}  // namespace kestrova::crash
