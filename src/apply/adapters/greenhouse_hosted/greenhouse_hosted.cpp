/*
 * Moves the tab from an employer's page that refers to a Greenhouse posting to the application's
 * own address, when the page itself does not show the form. greenhouseHosted polls the page
 * through readEmbed, which runs embedScript in the tab, until a form or an application frame
 * appears or the wait runs out. The last reading's addresses and the job then give the board from
 * which the address is built. Success means the run may go on with whatever the tab shows, moved
 * or not.
 */
#include "apply/adapters/greenhouse_hosted/greenhouse_hosted.h"

#include <optional>
#include <string>
#include <vector>

#include "apply/page/element.h"
#include "apply/page/errors.h"
#include "apply/run/adapters.h"
#include "apply/run/greenhouse.h"
#include "base/format.h"
#include "base/json.h"
#include "base/text.h"
#include "base/time.h"
#include "base/url.h"

namespace kestrova::apply {

namespace {

// Between two readings of the employer's page.
constexpr base::Duration kPoll = 250 * base::Millisecond;
// One reading of the page.
constexpr base::Duration kReadLimit = 5 * base::Second;
// Opening the application and its load.
constexpr base::Duration kOpenLimit = 30 * base::Second;
// The page's Greenhouse addresses read at most.
constexpr int64_t kMaxAddresses = 200;

// Reads what the employer's page shows. Addresses are the elements' own
// (src, href) properties, so relative ones come resolved against the page.
const std::string& embedScript() {
  // A selector the browser cannot parse throws, so each lookup has its own try and a bad one
  // counts as not found. The keys of out are the ones readEmbed unmarshals.
  static const std::string s = R"JS(function (frameSel, roots, domain, max) {
  var out = {iframe: "", urls: [], form: false, embed: false, ready: document.readyState === "complete"};
  var frame = null;
  try { frame = frameSel ? document.querySelector(frameSel) : null; } catch (e) { frame = null; }
  if (frame && frame.tagName === "IFRAME") out.iframe = String(frame.src || "");
  for (var i = 0; i < roots.length && !out.form; i++) {
    try { out.form = !!document.querySelector(roots[i]); } catch (e) {}
  }
  var needle = domain.toLowerCase() + "/";
  var els = document.querySelectorAll("script[src], iframe[src], a[href]");
  for (var j = 0; j < els.length && out.urls.length < max; j++) {
    var el = els[j];
    var u = String((el.tagName === "A" ? el.href : el.src) || "");
    if (u.toLowerCase().indexOf(needle) < 0) continue;
    out.urls.push(u);
    if (u.toLowerCase().indexOf("/embed/") >= 0) out.embed = true;
  }
  if (document.getElementById("grnhse_app")) out.embed = true;
  return out;
})JS";
  return s;
}

std::optional<base::url::URL> addressOf(const std::string& text) {
  if (text.empty()) return std::nullopt;
  base::Result<base::url::URL> u = base::url::Parse(text);
  if (!u) return std::nullopt;
  return *std::move(u);
}

// An address that cannot be read or parsed does not count as gone.
bool showsGone(const base::Context& ctx, const cdp::Page& tab) {
  std::optional<base::url::URL> u = addressOf(tabAddress(ctx, tab));
  return u && greenhouseGone(*u);
}

// Joins the roots of all the recipe's forms; duplicates do no harm, since the script stops at the
// first root it finds.
std::vector<std::string> formRoots(const recipes::Recipe& recipe) {
  std::vector<std::string> roots;
  for (const recipes::recipeForm* f : recipes::recipeForms(recipe.File())) {
    roots.insert(roots.end(), f->Roots.begin(), f->Roots.end());
  }
  return roots;
}

// A failed or timed-out reading comes back empty instead of as an error, so the caller's loop
// simply reads again.
greenhouseEmbed readEmbed(const base::Context& ctx, const cdp::Page& tab, const std::string& frame,
                          const std::vector<std::string>& roots) {
  auto [c, cancel] = base::WithTimeout(ctx, kReadLimit);
  base::Result<base::json::Value> v =
      tab.CallFunction(c, embedScript(), {frame, roots, std::string(kGreenhouseDomain), kMaxAddresses});
  cancel();
  greenhouseEmbed e;
  if (!v) return e;
  // A reading the page made up (or broke) counts as one that shows nothing.
  if (!base::json::Unmarshal(v->dump(), e)) return greenhouseEmbed{};
  // The script already stops at the limit, but its answer comes from the page, so the size is
  // enforced here too.
  if (e.URLs.size() > static_cast<size_t>(kMaxAddresses)) e.URLs.resize(kMaxAddresses);
  return e;
}

// The address without its query and fragment, as refusals print it.
std::string cut(const std::string& address) {
  // Without ? or # the search gives npos and substr keeps the whole address.
  return address.substr(0, address.find_first_of("?#"));
}

}  // namespace

base::Status greenhouseHosted(const base::Context& ctx, const cdp::Page& tab, const recipes::Recipe& recipe,
                              bool strict, const jobs::Job& job, const greenhouseHostedWaits& waits) {
  std::optional<base::url::URL> page = addressOf(tabAddress(ctx, tab));
  if (!page) return base::Ok();
  if (greenhouseGone(*page)) return base::Fail(ErrPostingGone);
  const std::string number = page->Query().Get("gh_jid");
  const std::string& frame = recipe.File().Navigation.IFrame;
  // Greenhouse's own pages, pages without a usable job number and recipes without a frame selector
  // are left as they are.
  if (hostIs(*page, kGreenhouseDomain) || !greenhouseJobNumber(number) || frame.empty()) return base::Ok();

  // True when the job alone, without any address from the page, already gives the board; only then
  // may the loop stop early.
  const bool named = !greenhouseBoard(number, {}, job).empty();
  const std::vector<std::string> roots = formRoots(recipe);
  const base::Time start = base::Now();
  greenhouseEmbed seen;
  // The page is read before the time is checked, so even a zero wait gets one reading.
  while (true) {
    seen = readEmbed(ctx, tab, frame, roots);
    if (seen.Form) return base::Ok();
    // A frame showing anything but the job list holds the application.
    if (!seen.Iframe.empty() && !greenhouseBoardList(seen.Iframe)) return base::Ok();
    const base::Duration waited = base::Now().Sub(start);
    if (waited >= waits.Embed) break;
    // The shorter wait needs a loaded page with no trace of an embed. With Named at 1 s, the
    // checks at about 0, 250, 500 and 750 ms go on and the next one stops; a trace of an embed
    // keeps the loop going up to waits.Embed.
    if (named && seen.Ready && !seen.Embed && waited >= waits.Named) break;
    TRY(base::SleepFor(ctx, kPoll));
  }

  const std::string board = greenhouseBoard(number, seen.URLs, job);
  if (board.empty()) return base::Ok();
  const std::string address = greenhouseApplication(greenhouseBoardsOf(ctx), board, number);
  // Checked before the tab moves, so a refused destination is never opened; an address that does
  // not parse is refused as well.
  if (strict) {
    std::optional<base::url::URL> u = addressOf(address);
    if (!u || !recipe.Authorizes(&*u)) {
      return base::Fail(base::Errorf("%w: navigation destination %s", ErrRecipeNotAuthorized, cut(address)));
    }
  }
  {
    // One deadline covers both the navigation and the load.
    auto [c, cancel] = base::WithTimeout(ctx, kOpenLimit);
    base::Status nav = tab.Navigate(c, address);
    if (nav) nav = waitLoaded(c, tab, kOpenLimit);
    cancel();
    // The caller's own context goes first, so a cancelled run reports that and not the navigation
    // error it caused.
    TRY(ctx.Err());
    TRY(nav);
  }
  // The load may have ended at another address than the one asked for, so the tab's address is
  // read afresh.
  if (showsGone(ctx, tab)) return base::Fail(ErrPostingGone);
  return base::Ok();
}

}  // namespace kestrova::apply
