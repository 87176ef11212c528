#pragma once
// LinkedIn profile items: a short list of things the user adds to the
// LinkedIn profile one at a time, each prepared from the user's own profile
// and filled as an assist step in the user's LinkedIn window, where the user
// saves it. An item LinkedIn confirmed is recorded in the applied set
// "profile-items" so the page can tick it off. The bindings are members of
// App (linkedin_items.cpp).
//
// Items by kind and what each one records when done:
//   "location"           the profile's city          "location"
//   "language"           the next language not done  "language:" + name
//   "project"            the name and description    "project:" + name
//                        the user types
//   "open_to_work"       the first target role       "open_to_work"
//   "internal_mobility"  hides the internal-jobs     "internal_mobility"
//                        card; nothing to fill
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace kestrova::app {

inline constexpr std::string_view kProfileItemsSet = "profile-items";

// What the user types for the item "project"; the other items ignore it.
struct ProfileItemInput {
  std::string Name;
  std::string Description;
};
KESTROVA_JSON(ProfileItemInput,
              M("name", &Self::Name),
              M("description", &Self::Description))

// The hint of the item "open_to_work": what the user still picks on
// LinkedIn's form (the other roles, the locations, the work mode unless it
// is empty or "any"), ending with the "Recruiters only" choice; in the
// current interface language.
std::string openToWorkHint(const std::vector<std::string>& roles, const std::vector<std::string>& locations,
                           std::string_view work_mode);

}  // namespace kestrova::app
