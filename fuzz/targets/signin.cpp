// The sign-in callback listener's handling of one request from the browser:
// the HTTP reader, the routing and the callback's query.
#include "auth/loopback.h"
#include "fuzz.h"

using namespace kestrova;
using kestrova::fuzz::Check;

KESTROVA_FUZZ_TARGET {
  std::string_view raw = fuzz::Text(data, size);
  const std::string state = "s7Qx-state";
  auth::CallbackAnswer a = auth::AnswerRequest(raw, state);
  if (a.result) {
    Check(a.status == 200 || a.status == 400, "a callback answers 200 or 400");
  }
  Check(a.status == 0 || a.status == 200 || a.status == 400 || a.status == 404 ||
            a.status == 405,
        "the listener answers only its own statuses");
  return 0;
}
