#pragma once
// Test support for the built-in recipe set, which otherwise only grows for
// the life of the process.
namespace kestrova::apply::testing {

// Empties the built-in set, as a fresh process has it.
void resetBundled();

}  // namespace kestrova::apply::testing
