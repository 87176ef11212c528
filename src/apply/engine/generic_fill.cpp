#include "apply/engine/generic.h"

namespace kestrova::apply {

Filled Generic::Fill(const base::Context&, const cdp::Page&, const Applicant&, Answerer*, apply::Mode) {
  return Filled{{}, base::Fail(base::Error::New("apply: the form run is not built"))};
}

}  // namespace kestrova::apply
