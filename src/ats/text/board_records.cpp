#include "ats/text/board_records.h"

namespace kestrova::ats {

jobs::Board BoardReport::Board() const { return jobs::Board{Source, Slug, Company}; }

jobs::Board PickLearned::Board() const { return jobs::Board{Source, Slug, Company}; }

}  // namespace kestrova::ats
