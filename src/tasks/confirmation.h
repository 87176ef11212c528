#pragma once
// The backend task that reads the page shown after an application was
// sent and says whether it went through.
#include <string>

#include "base/json.h"

namespace kestrova::tasks {

struct ClassifyConfirmationRequest {
  std::string PageText;     // the page's text after sending
  std::string Before;       // the page's text before sending
  bool URLChanged = false;  // the page's address changed on sending
};
KESTROVA_JSON(ClassifyConfirmationRequest,
    M("pageText", &Self::PageText),
    M("before", &Self::Before),
    M("urlChanged", &Self::URLChanged))

struct ClassifyConfirmationResponse {
  std::string Verdict;     // the backend's verdict; its vocabulary is the backend's
  double Probability = 0;  // the confidence of the verdict
};
KESTROVA_JSON(ClassifyConfirmationResponse,
    M("verdict", &Self::Verdict),
    M("probability", &Self::Probability))

}  // namespace kestrova::tasks
