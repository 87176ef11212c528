#pragma once
// A stored crash report sent to the backend's crash intake: POST
// <base>/v1/crash with the report as compact JSON, at most 256 KiB.
//
// The base address is the backend's (its setting, with the public service as
// default, lives with the backend client); tests point it at loopback. The
// request carries one header, Content-Type, and never credentials: a login
// part in the base address is dropped rather than sent as authorisation.
//
// Deciding when to upload is the caller's: it marks a record uploaded when
// Upload succeeds or fails with a Permanent UploadError, and retries later
// on any other failure.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/errors.h"
#include "crashreport/report.h"
#include "platform/http/client.h"

namespace kestrova::crash {

inline constexpr size_t kMaxUploadBody = 262144;

// The failure of an answered upload (read with base::As<crash::UploadError>).
struct UploadError {
  int64_t Code = 0;  // the HTTP status
  std::string Msg;   // the answer's "error" member, "" when it had none

  // "crash upload: HTTP %d: %s", or "crash upload: HTTP %d" without a message.
  std::string Error() const;
  // The intake will never take this report as it is (400, 413, 422).
  bool Permanent() const;
};

// The JSON body: the report, made smaller step by step while it is over
// 256 KiB (oldest log lines first, then the stack down to 1 KiB, then the
// message); returned oversized when nothing is left to shrink.
base::Result<std::string> Body(const crashreport::Report& report);

// Sends the report. Ok on a 2xx answer; an UploadError for any other
// answer; a body or transport failure as it is. Retries nothing.
base::Status Upload(const base::Context& ctx, http::Client& client, std::string_view base_url,
                    const crashreport::Report& report);

}  // namespace kestrova::crash
