#include "linkedin/page_reader.h"

#include <set>

#include "base/format.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "linkedin/assist.h"
#include "linkedin/host.h"
#include "linkedin/reader_scripts.h"
#include "linkedin/readers.h"

namespace kestrova::linkedin {

const base::Error ErrNoNumbers = i18n::E("couldn't find any of your numbers on LinkedIn's analytics page",
                                         "não encontramos nenhum dos seus números na página de análises do LinkedIn");

namespace {

size_t found(const Stats& s) { return statKeys().size() - s.missing().size(); }

// Fills the numbers of `into` that are still absent from `from`.
void fill(Stats& into, const Stats& from) {
  for (const std::string& k : statKeys()) {
    auto* dst = statOf(into, k);
    if (!dst->has_value()) *dst = *statOf(from, k);
  }
}

// A card's number wins over one read from the lines.
Stats parseAnswer(const rawLines& a) {
  Stats s = parseCards(a.cards);
  fill(s, parseStats(a.lines));
  return s;
}

// One evaluation of a page script, given at most 3 s.
base::Result<json::Value> evalPage(const base::Context& ctx, const cdp::Page& page, const std::string& script,
                                   const std::vector<json::Value>& args) {
  auto [c, cancel] = base::WithTimeout(ctx, 3 * base::Second);
  auto v = page.CallFunction(c, script, args);
  cancel();
  return v;
}

// The words a scrubbed statistics line may keep.
const std::vector<std::string>& statWords() {
  static const std::vector<std::string> words = {
      "profile views", "profile viewers", "search appearances", "post impressions", "impressions",
      "connections", "followers", "visualizacoes do perfil", "aparicoes em pesquisas", "impressoes",
      "conexoes", "seguidores", "analytics", "past 7 days", "past 90 days"};
  return words;
}

// Sets the diagnostic's outline of the page; a failed capture leaves it
// empty, so a later step may try again.
void capture(Diagnostic& d, const cdp::Page& page) {
  if (auto o = captureOutline(page, statWords())) {
    d.Path = o->Path;
    d.Outline = o->Nodes;
    d.Cut = o->Cut;
  }
}

bool hasOutline(const Diagnostic& d) { return d.Outline && !d.Outline->empty(); }

bool stops(const base::Error& err, const base::Context& ctx) {
  return base::As<NeedsYouError>(err) || base::As<BlockedError>(err) || ctx.Done();
}

}  // namespace

base::Status readStatsLines(const base::Context& ctx, const cdp::Page& page, const std::string& script,
                            const std::vector<json::Value>& args, statsRead& best, base::Duration limit,
                            base::Duration every, base::Duration settle) {
  const base::Time start = base::Now();
  const base::Time deadline = start.Add(limit);
  best = statsRead{};
  std::optional<base::Error> failure;
  int64_t last_count = -1;
  int64_t repeats = 0;
  bool scrolled = false;
  for (;;) {
    auto v = evalPage(ctx, page, script, args);
    const bool failed = !v;
    rawLines answer;
    if (failed) failure = v.error();
    else failure.reset();
    // An answer that is not a line list counts as an empty pass.
    if (!failed && json::Unmarshal(v->dump(), answer)) {
      Stats s = parseAnswer(answer);
      const auto n = static_cast<int64_t>(found(s));
      if (n >= static_cast<int64_t>(found(best.Stats))) best = statsRead{s, std::move(answer)};
      // Only a count that holds numbers can settle the read.
      if (n == last_count && n > 0) {
        repeats++;
      } else {
        repeats = 0;
        last_count = n;
      }
    }
    if (found(best.Stats) == statKeys().size()) return base::Ok();
    if (repeats > 2 && base::Now().Sub(start) > settle) return base::Ok();
    if (base::Now().After(deadline)) {
      if (best.Stats.Empty() && failed) return base::Fail(base::Errorf("read the page: %w", *failure));
      return base::Ok();
    }
    if (!scrolled && base::Now().Sub(start) > base::Second) {
      scrolled = true;
      (void)evalPage(ctx, page, readerScripts::scrollBy(), {0.8});  // a page that cannot scroll is read as it is
    }
    TRY(base::SleepFor(ctx, every));
  }
}

Reader::Reader(ReaderOptions opts) : opts_(std::move(opts)) {
  base_ = opts_.Base.empty() ? SiteURL() : base::TrimRight(opts_.Base, "/");
}

std::pair<parsedURL, bool> Reader::ours(std::string_view address) const {
  return onSite(opts_.Base, base_, address);
}

std::string Reader::readSession::url() {
  auto [c, cancel] = base::WithTimeout(ctx, 3 * base::Second);
  auto info = cdp::Browser(page.conn()).GetTargetInfo(c, page.TargetID());
  cancel();
  return info ? info->URL : "";
}

base::Status Reader::readSession::check() {
  std::string address = url();
  auto [u, ok] = r->ours(address);
  if (ok) {
    std::string kind = pathBlock(u.path);
    if (!kind.empty()) return base::Fail(blockError(kind, u.path));
  } else if (!address.empty() && !address.starts_with("about:")) {
    return base::Fail(base::Errorf("LinkedIn sent the browser to another site (%s)", scrubPath(address)));
  }
  auto [kind, hit] = probeBlock(page);
  if (!kind.empty()) return base::Fail(blockError(kind, hit));
  return base::Ok();
}

base::Status Reader::readSession::open(const std::string& path) {
  auto [c, cancel] = base::WithTimeout(ctx, 30 * base::Second);
  base::Status nav = page.Navigate(c, r->base_ + path);
  bool slow = c.Done() && !ctx.Done();
  cancel();
  // A page that does not finish loading in time is read as it is.
  if (!nav && !slow) return base::Fail(base::Errorf("open LinkedIn: %w", nav.error()));
  return check();
}

base::Status Reader::inTab(const base::Context& ctx, const cdp::Browser& b, bool metrics, bool background,
                           bool host, const ReadFunc& read, const std::function<HideFunc(const cdp::Page&)>& show) {
  TRY_ASSIGN(cdp::Page page, newReadPage(b, metrics, background));
  HideFunc hide;
  if (host && show) hide = show(page);
  // Hidden first, so the in-app view moves on before the tab goes away.
  atExit close{[&] {
    if (hide) hide();
    hostClose(page);
  }};
  readSession s{this, page, ctx, metrics, ""};
  {
    auto [c, cancel] = base::WithTimeout(ctx, 2 * base::Second);
    if (auto v = b.GetVersion(c)) s.browser = v->Product;
    cancel();
  }
  if (opts_.Base.empty()) {
    auto cookies = b.GetCookies(ctx);
    if (!cookies || !HasSessionCookie(*cookies)) return base::Fail(blockError("signed_out", "no session cookie"));
  }
  return read(ctx, s);
}

base::Status Reader::inOwn(const base::Context& ctx, const ReadFunc& read) {
  bool show = showWindow(opts_.UserDataDir);
  TRY_ASSIGN(Launched l, launchProfile(ctx, opts_.UserDataDir, show));
  atExit close{[&] {
    CloseGracefully(l.b, l.l.get());
    l.l->Kill();
  }};
  return inTab(ctx, l.b, !show, false, false, read);
}

base::Status Reader::run(const base::Context& ctx, const ReadFunc& read) {
  TRY_ASSIGN(base::Semaphore::Permit permit, turn_.AcquirePermit(ctx));
  if (opts_.Browser) return inTab(ctx, *opts_.Browser, false, true, false, read);
  if (auto host = hostFor(opts_.UserDataDir)) {
    TRY_ASSIGN(Borrowed borrowed, host->Browser(ctx));
    atExit done{borrowed.done};
    return inTab(ctx, borrowed.browser, true, false, true, read,
                 [&](const cdp::Page& page) { return host->Show(page, "read"); });
  }
  for (;;) {
    if (opts_.Share) {
      if (std::optional<cdp::Browser> b = opts_.Share()) return inTab(ctx, *b, false, true, false, read);
    }
    auto [release, taken] = tryAcquireProfile(opts_.UserDataDir);
    if (taken) {
      atExit freed{release};
      return inOwn(ctx, read);
    }
    TRY(sleep(ctx, 250 * base::Millisecond));
  }
}

base::Status Reader::Stats(const base::Context& ctx, StatsResult& out) {
  out = StatsResult{};
  base::Status st = run(ctx, [&](const base::Context& c, readSession& s) { return statsRead(c, s, out); });
  if (!out.Report.Missing) out.Report.Missing = out.Report.Stats.missing();
  return st;
}

void Reader::waitForSlug(const base::Context& ctx, readSession& s) {
  const base::Time until = base::Now().Add(15 * base::Second);
  while (base::Now().Before(until)) {
    auto [u, ok] = ours(s.url());
    std::vector<std::string> parts = base::Split(base::Trim(u.path, "/"), "/");
    if (ok && parts.size() >= 2 && parts[0] == "in" && !parts[1].empty() && parts[1] != "me") return;
    if (!base::SleepFor(ctx, 300 * base::Millisecond)) return;
  }
}

base::Status Reader::statsRead(const base::Context& ctx, readSession& s, StatsResult& out) {
  Diagnostic d;
  d.At = base::Now();
  d.What = "stats";
  d.Browser = s.browser;
  d.Headless = s.headless;
  if (auto st = s.open("/dashboard/"); !st) {
    if (stops(st.error(), ctx)) return st;
    d.Problem = "open";
    capture(d, s.page);
    out.Diag = d;
    return st;
  }
  // A failed read of the dashboard still leaves its best (maybe empty)
  // reading; only the context's end stops here.
  struct statsRead dash;
  if (auto st = readStatsLines(ctx, s.page, readerScripts::dashboard(), {}, dash, opts_.PollFor, opts_.PollEvery,
                               opts_.SettleAfter);
      !st && ctx.Done()) {
    return st;
  }
  TRY(s.check());
  linkedin::Stats numbers = dash.Stats;
  d.Lines = scrubLines(dash.Answer.lines);
  if (auto [u, ok] = ours(dash.Answer.url);
      ok && !u.path.starts_with("/dashboard") && !u.path.starts_with("/analytics")) {
    d.Problem = "redirected";
  }
  if (!numbers.ProfileViews || !numbers.SearchAppearances || !numbers.PostImpressions) capture(d, s.page);
  if (!numbers.Connections || !numbers.Followers) {
    TRY(humanPause(ctx, opts_.ProfilePause));
    base::Status opened = s.open("/in/me/");
    if (!opened && stops(opened.error(), ctx)) return opened;
    if (opened) {
      waitForSlug(ctx, s);
      struct statsRead prof;
      (void)readStatsLines(
          ctx, s.page, readerScripts::profileStats(),
          {json::Value(std::vector<std::string>{"main .pv-top-card", "main [data-view-name=\"profile-top-card\"]",
                                                "main section.artdeco-card:first-of-type", "main section:first-of-type"}),
           json::Value(std::vector<std::string>{"activity", "atividade", "actividad"})},
          prof, opts_.PollFor, opts_.PollEvery, opts_.SettleAfter);
      if (ctx.Done()) return base::Fail(ctx.Err().error());
      TRY(s.check());
      // Only these two are the profile page's to give.
      if (!numbers.Connections) numbers.Connections = prof.Stats.Connections;
      if (!numbers.Followers) numbers.Followers = prof.Stats.Followers;
      if (!hasOutline(d) && (!prof.Stats.Connections || !prof.Stats.Followers)) {
        if (!d.Lines) d.Lines.emplace();
        for (const std::string& l : scrubLines(prof.Answer.lines)) d.Lines->push_back(l);
        capture(d, s.page);
      }
    }
  }
  out.Report.Stats = numbers;
  std::vector<std::string> missing = numbers.missing();
  out.Report.Missing = missing;
  d.Missing = missing;
  d.Found.emplace();
  for (const std::string& k : statKeys()) {
    if (statOf(numbers, k)->has_value()) d.Found->push_back(k);
  }
  if (!numbers.Empty()) {
    if (!missing.empty()) {
      if (d.Problem.empty()) d.Problem = "missing";
      out.Diag = d;
    }
    return base::Ok();
  }
  d.Problem = "no_numbers";
  if (!hasOutline(d)) capture(d, s.page);
  out.Diag = d;
  return base::Fail(ErrNoNumbers);
}

base::Status Reader::Connections(const base::Context& ctx, NetworkPage& out) {
  out = NetworkPage{"connections", {}};
  return run(ctx, [&](const base::Context& c, readSession& s) { return connectionsRead(c, s, out); });
}

base::Status Reader::connectionsRead(const base::Context& ctx, readSession& s, NetworkPage& out) {
  TRY(s.open("/mynetwork/invite-connect/connections/"));
  const base::Time until = base::Now().Add(opts_.PollFor);
  std::set<std::string> seen;
  for (bool first = true;; first = false) {
    auto v = evalPage(ctx, s.page, readerScripts::networkCards(), {json::Value(networkCardSelectorList())});
    rawCards cards;
    if (v && json::Unmarshal(v->dump(), cards)) {
      for (const rawCard& c : cards.cards) {
        std::string slug = SlugFromURL(canonicalHref(c.href));
        if (!slug.empty() && seen.insert(base::ToLower(slug)).second) out.Profiles.push_back(slug);
      }
    }
    if (!out.Profiles.empty() || base::Now().After(until)) return s.check();
    if (first) (void)evalPage(ctx, s.page, readerScripts::scrollBy(), {0.6});  // a page that cannot scroll stays
    TRY(sleep(ctx, opts_.PollEvery));
  }
}

}  // namespace kestrova::linkedin
