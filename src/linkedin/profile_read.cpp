// Reading the user's own profile pages: waiting for LinkedIn's main area to
// show the profile, scrolling through it at a human pace, and the block
// checks run between the pages.
#include "base/format.h"
#include "base/text.h"
#include "base/url.h"
#include "linkedin/assist.h"
#include "linkedin/import.h"
#include "linkedin/readers.h"
#include "linkedin/reader_scripts.h"

namespace kestrova::linkedin {
namespace {

bool ended(const base::Context& ctx) { return ctx.Done(); }

// Works on one byte and expects a lower-case ASCII letter, as the detail names passed in have: 'e'
// (101) - 97 + 65 = 69, 'E'.
std::string titled(std::string_view page) {
  std::string t(page);
  if (!t.empty()) t[0] = static_cast<char>(t[0] - 'a' + 'A');
  return t;
}

}  // namespace

// Gives the kind of block and what matched it. An empty kind stands both for no block found and
// for a probe that failed or gave an unusable answer.
std::pair<std::string, std::string> probeBlock(const cdp::Page& page) {
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 3 * base::Second);
  atExit c{cancel};
  auto v = page.CallFunction(ctx, scripts::probe(), {specJSON(readSpec({Domain()}))});
  if (!v) return {"", ""};
  probeResult r;
  if (!json::Unmarshal(v->dump(), r)) return {"", ""};
  return {r.Block, r.BlockHit};
}

// The address is tested first, as it needs no script in the page; about: pages skip that test and
// go straight to the probe. If the target's info cannot be had, no block is reported.
base::Status pageBlock(const cdp::Page& page) {
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 3 * base::Second);
  auto info = cdp::Browser(page.conn()).GetTargetInfo(ctx, page.TargetID());
  cancel();
  if (!info) return base::Ok();
  if (!info->URL.starts_with("about:")) {
    if (auto u = base::url::Parse(info->URL)) {
      std::string kind = pathBlock(u->Path);
      if (!kind.empty()) return base::Fail(blockError(kind, scrubPath(info->URL)));
    }
  }
  auto [kind, hit] = probeBlock(page);
  if (!kind.empty()) return base::Fail(blockError(kind, hit));
  return base::Ok();
}

base::Result<std::string> readMain(const base::Context& parent, const cdp::Page& page, const BlockCheck& check,
                                   const PauseRange& scroll) {
  // The 60 seconds cover the whole read: loading, waiting for the text and scrolling.
  auto [ctx, cancel] = base::WithTimeout(parent, 60 * base::Second);
  atExit c{cancel};
  auto run_check = [&]() -> base::Status { return check ? check() : base::Ok(); };
  // The load: the document finishes loading, or the page's time runs out.
  for (;;) {
    auto state = page.Evaluate(ctx, "document.readyState");
    if (state && state->is_string() && state->get<std::string>() == "complete") break;
    // A failed evaluation is tried again until the context ends.
    if (!state && ended(ctx)) return base::Fail(state.error());
    TRY(base::SleepFor(ctx, 100 * base::Millisecond));
  }
  // Both limits start once the document has loaded. Without a main area the read fails after 20
  // seconds; with one, text that is not ready is accepted after 10. A main area that first shows
  // at 12 seconds is thus taken at once.
  const base::Time no_main_by = base::Now().Add(20 * base::Second);
  const base::Time unready_by = base::Now().Add(10 * base::Second);
  for (;;) {
    TRY(run_check());
    TRY_ASSIGN(json::Value v, page.CallFunction(ctx, readerScripts::mainText()));
    bool has_main = v.is_object() && v.value("main", false);
    if (has_main) {
      if (readyText(v.value("text", std::string())) || base::Now().After(unready_by)) break;
    } else if (base::Now().After(no_main_by)) {
      return base::Fail(base::Error::New("the page has no main content"));
    }
    TRY(sleep(ctx, 250 * base::Millisecond));
  }
  int bottoms = 0;
  // Two true answers in a row end the scrolling, and a false one resets the count, as content
  // loaded late can make the page longer: true, false, true, true stops after four steps. The cap
  // of 25 ends it on a page that keeps growing.
  for (int step = 0; step < 25 && bottoms < 2; step++) {
    TRY_ASSIGN(json::Value at, page.CallFunction(ctx, readerScripts::scrollStep()));
    TRY(humanPause(ctx, scroll));
    bottoms = at.is_boolean() && at.get<bool>() ? bottoms + 1 : 0;
  }
  // A block can appear during the scrolling, so the check runs again before the text is taken.
  TRY(run_check());
  TRY_ASSIGN(json::Value v, page.CallFunction(ctx, readerScripts::mainText()));
  std::string text = v.is_object() ? v.value("text", std::string()) : "";
  return CleanText(cutChrome(text));
}

// The page must already show the main profile, as this reads it without navigating. A failure
// there ends the import, while a detail page that cannot be read may be left out.
base::Result<std::pair<std::string, std::string>> readSections(const base::Context& ctx, const cdp::Page& page,
                                                               const std::string& site, const std::string& name,
                                                               const Options& opts) {
  if (opts.Status) opts.Status("reading_profile");
  const std::string profile = ProfileURL(name);
  TRY(pageBlock(page));
  BlockCheck check = [&page] { return pageBlock(page); };
  auto main = readMain(ctx, page, check, opts.ScrollPause);
  if (!main) return base::Fail(base::Errorf("read profile: %w", main.error()));
  std::vector<Section> sections = {{"Profile", *main}};
  for (const char* detail : {"experience", "education", "skills"}) {
    TRY(humanPause(ctx, opts.SectionPause));
    std::string address = site + "/in/" + base::url::PathEscape(name) + "/details/" + detail + "/";
    if (auto nav = page.Navigate(ctx, address); !nav) {
      return base::Fail(base::Errorf("open %s: %w", detail, nav.error()));
    }
    auto text = readMain(ctx, page, check, opts.ScrollPause);
    if (text) {
      sections.push_back({titled(detail), *text});
      continue;
    }
    if (base::As<NeedsYouError>(text.error()) || base::As<BlockedError>(text.error())) {
      return base::Fail(text.error());
    }
    // This looks at the caller's context, not at readMain's own 60 seconds: a detail page that
    // runs out of its time is skipped, but a cancelled import stops.
    if (ended(ctx)) return base::Fail(ctx.Err().error());
    // Any other failure leaves this page out of the document.
  }
  return std::pair{profile, BuildDocument(profile, sections)};
}

}  // namespace kestrova::linkedin
