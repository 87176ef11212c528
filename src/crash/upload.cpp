#include "crash/upload.h"

#include "base/format.h"
#include "base/json.h"
#include "base/text.h"
#include "base/url.h"

namespace kestrova::crash {
namespace {

constexpr size_t kStackFloor = 1024;
constexpr int64_t kMaxErrorBody = 4096;

struct errorAnswer {
  std::string Error;
};
KESTROVA_JSON(errorAnswer, M("error", &Self::Error))

// One step smaller; false when nothing is left to shrink.
bool shrink(crashreport::Report& r) {
  if (!r.Logs.empty()) {
    size_t n = r.Logs.size();
    size_t drop = n / 2 + 1;
    if (n - drop == 1) drop = n;
    r.Logs.erase(r.Logs.begin(), r.Logs.begin() + static_cast<std::ptrdiff_t>(drop));
    return true;
  }
  if (r.Stack.size() > kStackFloor) {
    r.Stack.resize(r.Stack.size() / 2);
    return true;
  }
  if (!r.Message.empty()) {
    r.Message.resize(r.Message.size() / 2);
    return true;
  }
  return false;
}

std::string crashURL(std::string_view base_url) {
  std::string base = base::TrimRight(base_url, "/");
  if (auto u = base::url::Parse(base); u && u->User) {
    u->User.reset();
    base = u->String();
  }
  return base + "/v1/crash";
}

}  // namespace

std::string UploadError::Error() const {
  if (Msg.empty()) return base::Sprintf("crash upload: HTTP %d", Code);
  return base::Sprintf("crash upload: HTTP %d: %s", Code, Msg);
}

bool UploadError::Permanent() const { return Code == 400 || Code == 413 || Code == 422; }

base::Result<std::string> Body(const crashreport::Report& report) {
  crashreport::Report r = report;
  r.OccurredAt = r.OccurredAt.UTC();
  while (true) {
    TRY_ASSIGN(std::string body, base::json::Marshal(r));
    if (body.size() <= kMaxUploadBody || !shrink(r)) return body;
    r.Truncate();
  }
}

base::Status Upload(const base::Context& ctx, http::Client& client, std::string_view base_url,
                    const crashreport::Report& report) {
  TRY_ASSIGN(std::string body, Body(report));
  http::Request req{.method = "POST", .url = crashURL(base_url)};
  req.header.Set("Content-Type", "application/json");
  req.body = std::move(body);
  req.max_body = kMaxErrorBody;
  req.truncate_body = true;
  TRY_ASSIGN(http::Response resp, client.Do(ctx, req));
  if (resp.status >= 200 && resp.status <= 299) return base::Ok();
  errorAnswer answer;
  if (!base::json::Unmarshal(resp.body, answer)) answer.Error.clear();
  UploadError err{.Code = resp.status, .Msg = answer.Error};
  std::string text = err.Error();
  return base::Fail(base::Error::Typed(std::move(err), std::move(text)));
}

}  // namespace kestrova::crash
