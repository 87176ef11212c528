#pragma once
// The board-picks request built from the user's profile.
#include "ats/text/board_records.h"
#include "profile/profile.h"

namespace kestrova::ats {

// Target roles, headline and skills as stored; the titles of the first two
// experience entries (empty ones too); the countries of the preferred
// places (else of the home location) and whether the user works remotely.
// Searches and learned boards are the caller's to add, and Normalize the
// caller's to run before sending.
PicksRequest PicksRequestFor(const profile::Profile& p);

}  // namespace kestrova::ats
