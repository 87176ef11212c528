/*
 * Turns a PanicValue into one message: an error is looked at first, then an exception, and the
 * plain text is used only when neither is set.
 */
#include "crash/panic.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace kestrova::crash {
namespace {

std::string typeName(const std::type_info* type) {
  if (type == nullptr) return "unknown";
  int status = 0;
  char* readable = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
  std::string out = status == 0 && readable != nullptr ? readable : type->name();
  // The demangler allocates its result with malloc, so it goes back through free, which also
  // accepts null.
  std::free(readable);
  return out;
}

}  // namespace

std::string panicMessage(const PanicValue& value) {
  if (value.has_error_) return value.error_.Message();
  if (!value.exception_) return value.text_;
  try {
    std::rethrow_exception(value.exception_);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const base::Error& e) {
    return e.Message();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s != nullptr ? s : "";
  } catch (...) {
    // The current exception type can be asked for only while the handler runs.
    return "exception of type " + typeName(abi::__cxa_current_exception_type());
  }
}

}  // namespace kestrova::crash
