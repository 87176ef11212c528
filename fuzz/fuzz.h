#pragma once
// What every fuzz target shares: the input as text, and the check that turns
// a broken property into a crash the engine records.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#define KESTROVA_FUZZ_TARGET \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)

namespace kestrova::fuzz {

inline std::string_view Text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A property that must hold for every input; a failure aborts with the
// reason so the engine keeps the input.
inline void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

}  // namespace kestrova::fuzz
