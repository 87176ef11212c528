// How the sign-in callback listener answers one request: its pages, its
// routing and the byte-by-byte reader of a request.
#include "auth/callback.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>
#include <utility>

#include "auth/loopback.h"
#include "base/format.h"
#include "base/hash.h"
#include "base/html.h"
#include "base/url.h"
#include "i18n/i18n.h"

namespace kestrova::auth {

namespace {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;

// The policy hash and the page body both take the script from this constant. They must match byte
// for byte, or the browser refuses to run it.
constexpr std::string_view kCloseScript = "setTimeout(function(){window.close()},600)";

// ---------------------------------------------------------------- pages

const std::string& ScriptHashSource() {
  // Computed once and then reused. The single quotes belong to the Content-Security-Policy syntax
  // for a hash source.
  static const std::string kSource = [] {
    base::Sha256Digest d = base::Sha256(kCloseScript);
    std::string_view bytes(reinterpret_cast<const char*>(d.data()), d.size());
    return "'sha256-" + base::Base64Encode(bytes, base::Base64Encoding::kStd) + "'";
  }();
  return kSource;
}

constexpr std::string_view kStyle =
    "body{margin:0;font:16px/1.5 system-ui,sans-serif;color:#16181d}"
    "main{max-width:32rem;margin:15vh auto;padding:0 16px}"
    "@media (prefers-color-scheme:dark){body{background:#111317;color:#e8eaee}}";

// One self-contained page: inline style only, and no script but the one
// given, which the policy allows by its hash alone.
Page render(int status, std::string_view title, std::string_view message, bool with_script) {
  // Title, message and language are escaped on their way into the markup. Style and script go in
  // as they are, being constants of this code; escaping the script could change the bytes its hash
  // was taken from.
  Page p;
  p.status = status;
  p.content_type = "text/html; charset=utf-8";
  // 'none' as the default blocks every kind of resource not named afterwards, so anything added to
  // the page, such as an image, also needs its own entry here.
  p.csp = "default-src 'none'; style-src 'unsafe-inline'";
  if (with_script) p.csp += "; script-src " + ScriptHashSource();

  const std::string& lang = i18n::Current();
  std::string& b = p.body;
  b += "<!DOCTYPE html>\n<html lang=\"";
  b += base::EscapeHTML(lang);
  b += "\">\n<head>\n<meta charset=\"utf-8\">\n"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  b += base::EscapeHTML(title);
  b += " · Kestrova</title>\n<style>";
  b += kStyle;
  b += "</style>\n</head>\n<body>\n<main>\n<h1>";
  b += base::EscapeHTML(title);
  b += "</h1>\n<p>";
  b += base::EscapeHTML(message);
  b += "</p>\n</main>\n";
  if (with_script) {
    b += "<script>";
    b += kCloseScript;
    b += "</script>\n";
  }
  b += "</body>\n</html>\n";
  return p;
}

Page OutOfDatePage() {
  return render(400, i18n::T("This sign-in link is out of date", "Este link de login está desatualizado"),
                i18n::T("Go back to Kestrova and press Sign in again.",
                        "Volte à Kestrova e clique em Entrar de novo."),
                false);
}

// The caller picks the status: 200 when the provider reported an error, 400 when the request
// brought neither code nor error.
Page NotFinishedPage(int status) {
  return render(status, i18n::T("Sign-in didn't finish", "O login não foi concluído"),
                i18n::T("Go back to Kestrova to try again.", "Volte à Kestrova para tentar de novo."),
                false);
}

// The one page rendered with the script, so only a successful sign-in tries to close its tab.
Page DonePage() {
  return render(200, i18n::T("You're signed in", "Você entrou"),
                i18n::T("All set! Kestrova is signed in to your account. You can close this tab.",
                        "Pronto! A Kestrova já entrou na sua conta. Pode fechar esta aba."),
                true);
}

// The router's own answers (as a standard HTTP router words them).
Page PlainPage(int status, std::string body) {
  Page p;
  p.status = status;
  p.content_type = "text/plain; charset=utf-8";
  p.body = std::move(body);
  return p;
}

// The callback handler: GET "/callback?state=...&(code=...|error=...)".
Page HandleCallback(std::string_view raw_query, const std::string& state, Slots& slots) {
  base::url::Values query;
  // Malformed pairs are dropped; what parsed still counts.
  (void)base::url::ParseQueryInto(raw_query, query);
  // The state is checked before anything else is read, and a mismatch returns without touching
  // slots, so an old link delivers no result. Has rejects a missing state by itself. The
  // comparison takes constant time so that its duration does not tell how much of the value
  // matched.
  if (!query.Has("state") || !base::ConstantTimeEqual(query.Get("state"), state)) {
    return OutOfDatePage();
  }
  // The error is tested before the code, so a request with both counts as refused. An empty
  // "error=" is treated as absent.
  if (std::string err = query.Get("error"); !err.empty()) {
    // Wrapping ErrSignInRefused keeps the kind of failure recognizable beside the provider's own
    // text.
    slots.OfferCallback(base::Fail(base::Error::WithWrapped(
        base::Sprintf("sign-in refused: %s", err), {ErrSignInRefused})));
    return NotFinishedPage(200);
  }
  if (std::string code = query.Get("code"); !code.empty()) {
    slots.OfferCallback(std::move(code));
    return DonePage();
  }
  // The state was right but nothing usable came with it; the waiting side still gets a result, in
  // the form of ErrNoCode.
  slots.OfferCallback(base::Fail(ErrNoCode));
  return NotFinishedPage(400);
}

}  // namespace

Page Route(std::string_view method, std::string_view target, const std::string& state,
           Slots& slots) {
  // Without a "?" q is npos: substr(0, q) then yields the whole target as the path, and the query
  // is empty.
  size_t q = target.find('?');
  std::string_view path = target.substr(0, q);
  std::string_view query = q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
  // The path is matched exactly and before the method: POST to another path gives 404, POST to
  // "/callback" gives 405 with the Allow value.
  if (path != "/callback") return PlainPage(404, "404 page not found\n");
  if (method != "GET") {
    Page p = PlainPage(405, "Method Not Allowed\n");
    p.allow = "GET";
    return p;
  }
  return HandleCallback(query, state, slots);
}

// Parses raw bytes as one HTTP request and routes it, keeping only the status of the page and
// whatever was put in the callback slot. Bytes that do not form a whole valid request within the
// limits give a default CallbackAnswer.
CallbackAnswer AnswerRequest(std::string_view raw, const std::string& state) {
  bhttp::request_parser<bhttp::string_body> parser;
  parser.header_limit(kHeaderLimit);
  parser.body_limit(kBodyLimit);
  // Lets one put call go on into the body after the header instead of stopping between them.
  parser.eager(true);
  boost::system::error_code ec;
  asio::const_buffer rest(raw.data(), raw.size());
  // Bytes after a whole request are never read by the listener.
  while (!parser.is_done() && rest.size() > 0) {
    size_t n = parser.put(rest, ec);
    // need_more only says that the parser wants further input, so it is cleared. If it also
    // consumed nothing, the n == 0 check ends the loop, which would otherwise repeat with the same
    // bytes.
    if (ec == bhttp::error::need_more) ec = {};
    if (ec || n == 0) break;
    rest += n;
  }
  // A request cut short reads as the listener sees the peer close.
  if (!ec && !parser.is_done()) parser.put_eof(ec);
  // Reached with an error when, for example, the body is shorter than its Content-Length; nothing
  // is routed then.
  if (ec || !parser.is_done()) return {};
  // Fresh for each call, so the answer can hold only what this request delivered.
  Slots slots;
  const auto& req = parser.get();
  // The views point into the request owned by parser, which lives until the function returns.
  Page page = Route(std::string_view(req.method_string().data(), req.method_string().size()),
                    std::string_view(req.target().data(), req.target().size()), state, slots);
  return {page.status, std::move(slots.callback)};
}

}  // namespace kestrova::auth
