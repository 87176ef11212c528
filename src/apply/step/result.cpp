/*
 * Reads and writes a run's duration as a bare JSON integer and tells whether the run leaves
 * anything for the user.
 */
#include "apply/step/result.h"

#include <charconv>
#include <string>

#include "base/format.h"

namespace kestrova::apply {

base::Result<std::string> nanoseconds::MarshalJSON() const { return std::to_string(D.Nanoseconds()); }

base::Status nanoseconds::UnmarshalJSON(std::string_view raw) {
  if (raw == "null") return base::Ok();
  int64_t n = 0;
  auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), n);
  // The whole text must be one integer: "1.5" stops at the dot and fails, leaving D unchanged.
  if (ec != std::errc() || end != raw.data() + raw.size()) {
    return base::Fail(base::Errorf("json: cannot unmarshal %s into a duration", std::string(raw)));
  }
  D = base::Duration(n);
  return base::Ok();
}

bool Result::NeedsReview() const {
  for (const FieldResult& f : Fields) {
    if (f.NeedsReview) return true;
  }
  return !Unfilled.empty();
}

}  // namespace kestrova::apply
