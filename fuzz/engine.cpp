// Feeds g++'s coverage callbacks to AFL++'s runtime.
//
// g++ instruments with -fsanitize-coverage=trace-pc (one call per basic
// block) and trace-cmp (comparison operands). AFL++'s runtime records
// comparisons itself (its cmplog hooks) but counts edges only from its own
// compiler passes, so the blocks are turned into edges here the way AFL
// counts them: each block gets a position in the shared map from its
// address, and an edge is the previous position shifted, xor the current.
// This file is built without coverage or sanitizers; it runs on every block.
#include <cstdint>

extern "C" {
extern unsigned char* __afl_area_ptr;
extern unsigned int __afl_map_size;
}

namespace {
thread_local uintptr_t prev_loc = 0;
}

extern "C" __attribute__((no_sanitize_coverage, no_sanitize("address", "undefined")))
void __sanitizer_cov_trace_pc() {
  auto pc = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  // Fibonacci hashing spreads nearby block addresses over the map.
  uintptr_t mask = __afl_map_size - 1;
  uintptr_t cur = ((pc * 0x9E3779B97F4A7C15ULL) >> 32) & mask;
  __afl_area_ptr[(cur ^ prev_loc) & mask]++;
  prev_loc = cur >> 1;
}

// trace-cmp also reports floating-point comparisons, which AFL++ does not
// take; they carry nothing a byte mutator can use.
extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_cmpd(double, double) {}
