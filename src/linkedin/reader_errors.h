#pragma once
// The fixed refusals the LinkedIn page readers share (bilingual).
#include "base/errors.h"

namespace kestrova::linkedin {

// "the LinkedIn window shows a different page"
extern const base::Error ErrDifferentPage;
// "the LinkedIn window isn't open: click “Open LinkedIn” above"
extern const base::Error ErrWindowNotOpen;
// "couldn't find this company's LinkedIn id on the page"
extern const base::Error ErrCompanyIDNotFound;
// "LinkedIn is still loading the search results: ..."
extern const base::Error ErrResultsLoading;
// "the search results are open, but Kestrova couldn't read the people in them: ..."
extern const base::Error ErrPeopleUnreadable;

}  // namespace kestrova::linkedin
