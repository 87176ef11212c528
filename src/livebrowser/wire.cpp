// The wire format of the live view, the surface clamps and the endpoint's
// admission checks: pure functions, no I/O.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "base/hash.h"
#include "base/url.h"
#include "livebrowser/hub.h"

namespace kestrova::livebrowser {

namespace {

// The window's own page origin, its host and the front end's development
// port (the Vite default).
constexpr std::string_view kScheme = "kestrova";
constexpr std::string_view kHost = "app";
constexpr std::string_view kDevPort = "5173";

// Judges the text alone and looks no name up, so "localhost" is the one name accepted, in lower
// case as written. Everything else has to be an address literal.
bool loopbackHost(std::string_view host) {
  if (host == "localhost") return true;
  // IPv4 127.0.0.0/8 or IPv6 ::1, as literals.
  if (host == "::1" || host == "[::1]") return true;
  if (host.substr(0, 4) != "127.") return false;
  int parts = 0;
  size_t i = 0;
  // The bound includes host.size() so that a trailing dot is seen as an empty part: for "127.0.0."
  // the index reaches 8, the size, and the empty part is refused. After a normal last part the
  // index is size + 1 and the loop ends.
  while (i <= host.size()) {
    size_t j = host.find('.', i);
    if (j == std::string_view::npos) j = host.size();
    std::string_view part = host.substr(i, j - i);
    if (part.empty() || part.size() > 3) return false;
    int v = 0;
    auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
    // from_chars stops at the first character it cannot use and still reports success, so the end
    // pointer is what refuses a part such as "1x".
    if (ec != std::errc() || p != part.data() + part.size() || v > 255) return false;
    ++parts;
    i = j + 1;
  }
  // Short forms such as "127.1" have two parts and are refused.
  return parts == 4;
}

}  // namespace

// Limits the sides first, then lowers the ratio so that the surface holds about 6,000,000 device
// pixels. The sides are at least 1 by then, so the division below cannot meet a zero.
Surface SurfaceSize(int64_t width, int64_t height, double ratio) {
  // std::clamp would hand a NaN straight back. An infinite ratio also becomes 1 here, not the
  // upper limit of 3.
  if (!std::isfinite(ratio)) ratio = 1;
  width = std::clamp<int64_t>(width, 1, 3840);
  height = std::clamp<int64_t>(height, 1, 2160);
  ratio = std::clamp(ratio, 1.0, 3.0);
  double budget = std::sqrt(6000000.0 / (static_cast<double>(width) * static_cast<double>(height)));
  ratio = std::min(ratio, budget);
  // The budget can fall below 1: 3840 by 2160 gives about 0.85. The ratio is raised to 1 again, so
  // the largest surfaces exceed the pixel budget.
  ratio = std::max(ratio, 1.0);
  return Surface{width, height, ratio};
}

// Expects "host:port" without a scheme. Input that fails a check leaves the fixed list as it is,
// with no error reported.
std::vector<std::string> defaultOrigins(std::string_view dev_server) {
  std::string scheme(kScheme), host(kHost), port(kDevPort);
  std::vector<std::string> out = {
      scheme + "://" + host,
      scheme + "://" + host + ":" + port,
      "http://" + host,
      "http://localhost:" + port,
      "http://127.0.0.1:" + port,
  };
  if (dev_server.empty()) return out;
  // The last colon separates the port, because an IPv6 host has colons of its own: "[::1]:9000"
  // splits into "[::1]" and "9000".
  size_t colon = dev_server.rfind(':');
  if (colon == std::string_view::npos) return out;
  std::string_view h = dev_server.substr(0, colon);
  std::string_view p = dev_server.substr(colon + 1);
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  int n = 0;
  auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), n);
  if (p.empty() || ec != std::errc() || end != p.data() + p.size() || n <= 0 || n > 65535) return out;
  if (!loopbackHost(h)) return out;
  // The loopback host only decides admission; the origin added carries the window's own host with
  // this port.
  out.push_back(scheme + "://" + host + ":" + std::to_string(n));
  return out;
}

// Layout: four bytes of header length, highest byte first, then the JSON header, then the picture
// up to the end. A header of 300 bytes starts with 00 00 01 2c. Returns nullopt when the header
// cannot be encoded.
std::optional<std::string> packet(const frameMeta& meta, std::string_view jpeg) {
  auto header = base::json::Marshal(meta);
  if (!header) return std::nullopt;
  const size_t n = header->size();
  std::string out;
  out.resize(4 + n + jpeg.size());
  out[0] = static_cast<char>((n >> 24) & 0xff);
  out[1] = static_cast<char>((n >> 16) & 0xff);
  out[2] = static_cast<char>((n >> 8) & 0xff);
  out[3] = static_cast<char>(n & 0xff);
  std::memcpy(out.data() + 4, header->data(), n);
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!jpeg.empty()) std::memcpy(out.data() + 4 + n, jpeg.data(), jpeg.size());
  return out;
}

// Splices the id in as text without parsing the payload. The empty object is recognised only as
// exactly "{}", so the payload has to be compact JSON.
std::optional<std::string> tagged(std::string_view job_id, const std::string& payload_json) {
  if (payload_json.empty() || payload_json.front() != '{') return payload_json;
  std::string out = "{\"tab\":";
  base::json::AppendString(out, job_id);
  std::string_view rest = std::string_view(payload_json).substr(1);
  if (rest != "}") out += ',';
  out += rest;
  return out;
}

base::Result<input> decodeInput(std::string_view text) {
  input in;
  TRY(base::json::Unmarshal(text, in));
  return in;
}

bool tokenMatches(std::string_view raw_query, std::string_view token) {
  // Like Go's Query(): every well-formed pair counts, malformed ones are
  // dropped (the error is not what decides admission).
  base::url::Values v;
  (void)base::url::ParseQueryInto(raw_query, v);
  // Get yields the first "t", so a right token after a wrong one does not count.
  std::string got = v.Get("t");
  if (got.size() != token.size()) return false;
  return base::ConstantTimeEqual(got, token);
}

}  // namespace kestrova::livebrowser
