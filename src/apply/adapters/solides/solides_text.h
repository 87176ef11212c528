#pragma once
// The texts the Sólides filler reads from answers, profiles and jobs: the
// vacancy an application opens, the Brazilian number formats its masked
// inputs take, the curriculum's months, skill labels and multi-select
// answers. None of them needs a page.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/regex.h"
#include "jobs/job.h"

namespace kestrova::apply {

// A vacancy's path on the public portal, "/vaga/<id>" (the id is the first
// group).
const base::Regex& solidesVacancyPath();

// The vacancy an application opens and the source the curriculum is told.
struct solidesVacancyRef {
  std::string ID;
  std::string Source;
};
solidesVacancyRef solidesVacancy(const jobs::Job& job);

// Brazilian phone: digits, with "55" in front of a 10- or 11-digit number
// that was not written with its own "+" country code.
std::string brPhone(std::string_view text);
// "yyyy-mm-dd" as "dd/mm/yyyy"; anything else trimmed and unchanged.
std::string brDate(std::string_view text);
// A Brazilian money text in cents: "R$ 5.000,50" is 500050; ",5" is 50
// cents. None for anything that is not digits with an optional one- or
// two-digit decimal part.
std::optional<int64_t> brAmount(std::string_view text);

// The skill a level question asks about, from the label the page's
// preparation gives a skills group; empty for any other label.
std::string solidesSkill(std::string_view label);

// The options a multi-select answer picks, by index in `labels`: the
// option names the answer lists, else its letters read one by one as the
// options' own letter labels ("AC" for A and C); nothing when a letter
// labels no option.
std::vector<int64_t> multiPick(std::string_view answer, const std::vector<std::string>& labels);

// "mm/yyyy" of a profile date ("2021", "2021-06", "2021-06-15"), the
// default month for a year alone; empty for anything else.
std::string solidesMonth(std::string_view date, std::string_view defaultMonth);

}  // namespace kestrova::apply
