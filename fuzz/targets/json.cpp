// The lenient JSON decoder (as the board answers are read: the first value,
// whatever follows it ignored) and the encoder: a value that decodes must
// encode, and decoding its encoding must give the same encoding again.
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "fuzz.h"

using namespace kestrova;
using kestrova::fuzz::Check;

namespace {

void RoundTrip(std::string_view text, const base::json::Options& opts) {
  base::json::Value v;
  if (!base::json::Unmarshal(text, v, opts)) return;
  auto once = base::json::Marshal(v);
  Check(once.has_value(), "a decoded value encodes");
  base::json::Value again;
  Check(base::json::Unmarshal(*once, again).has_value(), "an encoding decodes");
  auto twice = base::json::Marshal(again);
  Check(twice.has_value() && *twice == *once, "decode(encode(v)) encodes as v");
  Check(base::json::Valid(*once).has_value(), "an encoding is valid JSON");
}

}  // namespace

KESTROVA_FUZZ_TARGET {
  std::string_view text = fuzz::Text(data, size);
  RoundTrip(text, {});
  base::json::Options first;
  first.first_value_only = true;
  RoundTrip(text, first);

  // Compact and Indent agree with the validator.
  bool valid = base::json::Valid(text).has_value();
  auto compact = base::json::Compact(text);
  Check(compact.has_value() == valid, "Compact succeeds exactly on valid JSON");
  if (compact) {
    Check(base::json::Valid(*compact).has_value(), "compacted JSON is valid");
    Check(base::json::Valid(base::json::Indent(*compact)).has_value(), "indented JSON is valid");
  }
  if (auto n = base::json::FirstValueLength(text, first)) {
    Check(*n <= text.size(), "the first value lies inside the text");
  }
  return 0;
}
