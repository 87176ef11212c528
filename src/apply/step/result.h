#pragma once
// What one run reports: every field it filled, the required ones it left
// blank, the adapter that served it, what the send guard blocked and how the
// send ended.
#include <string>
#include <string_view>
#include <vector>

#include "apply/answers/records.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"

namespace kestrova::apply {

// A count of nanoseconds, written to JSON as that integer.
struct nanoseconds {
  base::Duration D;
  base::Result<std::string> MarshalJSON() const;
  base::Status UnmarshalJSON(std::string_view raw);
  bool empty() const { return false; }
};

// The outcome of one run.
struct Result {
  std::string JobID;
  std::string URL;   // what the adapter reports, else the address the run opened
  std::string Mode;  // "dry_run" or "submit"
  std::vector<FieldResult> Fields;
  std::vector<FieldResult> Unfilled;  // required fields left blank
  bool Submitted = false;
  std::string AdapterID;
  std::string AdapterVersion;
  std::string AdapterDigest;
  std::string AdapterVariant;
  std::string AdapterPolicy;
  std::string AdapterOrigin;  // "bundled", "verified" or "downloaded"
  bool AdapterAutoSubmit = false;
  bool Clicked = false;
  std::vector<std::string> Blocked;  // requests the send guard blocked
  std::string Confirmation;
  std::string ScreenshotPNG;  // never written to JSON
  // Never written to JSON: names the tab this dry run left open for review,
  // so that its stored run can be tied to it (Engine::BindKept); empty when
  // no tab was kept.
  std::string KeptTab;
  nanoseconds Duration;       // from the start of the run to the end of the fill

  // Some field needs review, or some required field was left blank.
  bool NeedsReview() const;
};
KESTROVA_JSON(Result,
    M("jobId", &Self::JobID),
    M("url", &Self::URL),
    M("mode", &Self::Mode),
    M("fields", &Self::Fields),
    M("unfilled", &Self::Unfilled),
    M("submitted", &Self::Submitted),
    M("adapterId", &Self::AdapterID, OmitEmpty),
    M("adapterVersion", &Self::AdapterVersion, OmitEmpty),
    M("adapterDigest", &Self::AdapterDigest, OmitEmpty),
    M("adapterVariant", &Self::AdapterVariant, OmitEmpty),
    M("adapterPolicy", &Self::AdapterPolicy, OmitEmpty),
    M("adapterOrigin", &Self::AdapterOrigin, OmitEmpty),
    M("adapterAutoSubmit", &Self::AdapterAutoSubmit, OmitEmpty),
    M("clicked", &Self::Clicked),
    M("blocked", &Self::Blocked, OmitEmpty),
    M("confirmation", &Self::Confirmation, OmitEmpty),
    M("duration", &Self::Duration))

}  // namespace kestrova::apply
