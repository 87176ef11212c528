// The strict JSON decoder (unknown members and duplicate keys refused) and
// the member-table decoder of records, with the postings' own record: what
// decodes into a record encodes, and its encoding decodes to the same.
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "fuzz.h"
#include "jobs/job.h"

using namespace kestrova;
using kestrova::fuzz::Check;

namespace {

template <class T>
void Record(std::string_view text, const base::json::Options& opts) {
  T v{};
  if (!base::json::Unmarshal(text, v, opts)) return;
  auto once = base::json::Marshal(v);
  if (!once) return;  // a value the encoder refuses (e.g. a time past year 9999)
  T again{};
  Check(base::json::Unmarshal(*once, again, opts).has_value(), "a record's encoding decodes");
  auto twice = base::json::Marshal(again);
  Check(twice.has_value() && *twice == *once, "decode(encode(record)) encodes as the record");
}

}  // namespace

KESTROVA_FUZZ_TARGET {
  std::string_view text = fuzz::Text(data, size);
  const auto strict = base::json::Options::Strict();

  base::json::Value v;
  if (base::json::Unmarshal(text, v, strict)) {
    Check(base::json::Unmarshal(text, v).has_value(), "strictly valid is leniently valid");
    auto once = base::json::Marshal(v);
    Check(once.has_value(), "a strictly decoded value encodes");
    base::json::Value again;
    Check(base::json::Unmarshal(*once, again, strict).has_value(),
          "an encoding decodes strictly");
  }
  Record<jobs::Job>(text, {});
  Record<jobs::Job>(text, strict);
  Record<std::vector<jobs::Job>>(text, {});
  Record<jobs::Board>(text, strict);
  return 0;
}
