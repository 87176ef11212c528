// The texts the Sólides filler reads from answers, profiles and the page:
// money amounts, phone numbers, dates, curriculum months, skill labels,
// multi-select answers and vacancy addresses.
#include <string>
#include <vector>

#include "apply/adapters/solides/solides_text.h"
#include "fuzz.h"

using namespace kestrova;
using kestrova::fuzz::Check;

KESTROVA_FUZZ_TARGET {
  std::string_view text = fuzz::Text(data, size);
  if (std::optional<int64_t> cents = apply::brAmount(text)) Check(*cents >= 0, "an amount is not negative");
  for (char c : apply::brPhone(text)) Check(c >= '0' && c <= '9', "a phone is digits");
  (void)apply::brDate(text);
  const std::string month = apply::solidesMonth(text, "01");
  Check(month.empty() || month.size() == 7, "a month reads mm/yyyy");
  (void)apply::solidesSkill(text);
  const std::vector<std::string> labels = {"A", "B", "Manhã", "Tarde"};
  for (int64_t i : apply::multiPick(text, labels)) {
    Check(i >= 0 && i < static_cast<int64_t>(labels.size()), "a pick is an option");
  }
  jobs::Job j;
  j.ApplyURL = std::string(text);
  j.ExternalID = std::string(text);
  apply::solidesVacancyRef v = apply::solidesVacancy(j);
  for (char c : v.ID) Check(c >= '0' && c <= '9', "a vacancy id is digits");
  Check(!v.Source.empty() && v.Source.size() <= 40, "a source is a short word");
  return 0;
}
