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
namespace {

size_t found(const Stats& s) { return statKeys().size() - s.missing().size(); }

// Fills the numbers of `into` that are still absent from `from`.
void fill(Stats& into, const Stats& from) {
  for (const std::string& k : statKeys()) {
    auto* dst = statOf(into, k);
    if (!dst->has_value()) *dst = *statOf(from, k);
  }
}

Stats parseAnswer(const rawLines& a) {
  Stats s;
  for (const auto& [name, lines] : a.cards) fill(s, parseStats(lines));
  fill(s, parseStats(a.lines));
  return s;
}

// The words a scrubbed statistics line may keep.
const std::vector<std::string>& statWords() {
  static const std::vector<std::string> words = {
      "profile views", "profile viewers", "search appearances", "post impressions", "impressions",
      "connections", "followers", "visualizacoes do perfil", "aparicoes em pesquisas", "impressoes",
      "conexoes", "seguidores", "analytics", "past 7 days", "past 90 days"};
  return words;
}

void captureOnce(Diagnostic& d, bool& captured, const cdp::Page& page) {
  if (captured) return;
  captured = true;
  if (auto o = captureOutline(page, statWords())) {
    d.Path = o->Path;
    d.Outline = o->Nodes;
    d.Cut = o->Cut;
  }
}

bool stops(const base::Error& err, const base::Context& ctx) {
  return base::As<NeedsYouError>(err) || base::As<BlockedError>(err) || ctx.Done();
}

}  // namespace

base::Result<statsRead> readStatsLines(const base::Context& ctx, const cdp::Page& page, const std::string& script,
                                       const std::vector<json::Value>& args) {
  const base::Time start = base::Now();
  const base::Time until = start.Add(15 * base::Second);
  std::optional<statsRead> best;
  std::optional<base::Error> last_err;
  bool scrolled = false;
  size_t same_reads = 0;
  size_t last_count = SIZE_MAX;
  base::Time same_since = start;
  for (;;) {
    auto v = page.CallFunction(ctx, script, args);
    rawLines answer;
    if (v && json::Unmarshal(v->dump(), answer)) {
      Stats s = parseAnswer(answer);
      size_t n = found(s);
      if (!best || n > found(best->Stats)) best = statsRead{s, answer};
      if (n == statKeys().size()) break;
      if (n == last_count) {
        same_reads++;
      } else {
        last_count = n;
        same_reads = 1;
        same_since = base::Now();
      }
      if (same_reads > 2 && base::Now().Sub(same_since) > 2 * base::Second) break;
    } else if (!v) {
      last_err = v.error();
    } else {
      last_err = base::Error::New("the page's answer is not a line list");
    }
    if (ctx.Done() || base::Now().After(until)) break;
    if (!scrolled && base::Now().Sub(start) >= base::Second) {
      scrolled = true;
      (void)page.CallFunction(ctx, readerScripts::scrollBy(), {0.8});  // a page that cannot scroll is read as it is
    }
    if (!base::SleepFor(ctx, 700 * base::Millisecond)) break;
  }
  if (best) return *best;
  if (ctx.Done()) return base::Fail(base::Errorf("read the page: %w", ctx.Err().error()));
  return base::Fail(base::Errorf("read the page: %w", last_err.value_or(base::Error::New("no read"))));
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
                           bool host, const ReadFunc& read, const std::function<void(const cdp::Page&)>& shown) {
  TRY_ASSIGN(cdp::Page page, newReadPage(b, metrics, background));
  HideFunc hide;
  if (host && shown) shown(page);
  atExit close{[&] { hostClose(page); }};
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
    HideFunc hide;
    atExit hidden{[&] {
      if (hide) hide();
    }};
    return inTab(ctx, borrowed.browser, true, false, true, read,
                 [&](const cdp::Page& page) { hide = host->Show(page, "read"); });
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

base::Status Reader::statsRead(const base::Context& ctx, readSession& s, StatsResult& out) {
  Diagnostic d;
  d.At = base::Now();
  d.What = "stats";
  d.Browser = s.browser;
  d.Headless = s.headless;
  bool captured = false;
  auto attach = [&] { out.Diag = d; };
  if (auto st = s.open("/dashboard/"); !st) {
    if (stops(st.error(), ctx)) return st;
    d.Problem = "open";
    captureOnce(d, captured, s.page);
    attach();
    return st;
  }
  auto dash = readStatsLines(ctx, s.page, readerScripts::dashboard(), {});
  if (!dash && ctx.Done()) return base::Fail(dash.error());
  TRY(s.check());
  linkedin::Stats numbers;
  if (dash) {
    numbers = dash->Stats;
    d.Lines = scrubLines(dash->Answer.lines);
    auto [u, ok] = ours(dash->Answer.url);
    if (ok && !u.path.starts_with("/dashboard") && !u.path.starts_with("/analytics")) d.Problem = "redirected";
  }
  if (!numbers.ProfileViews || !numbers.SearchAppearances || !numbers.PostImpressions) {
    captureOnce(d, captured, s.page);
  }
  if (!numbers.Connections || !numbers.Followers) {
    TRY(humanPause(ctx, 800 * base::Millisecond, 2 * base::Second));
    base::Status opened = s.open("/in/me/");
    if (!opened && stops(opened.error(), ctx)) return opened;
    if (opened) {
      // The profile's own address replaces "/in/me/" once it has loaded.
      const base::Time until = base::Now().Add(15 * base::Second);
      while (!ctx.Done() && base::Now().Before(until)) {
        auto [u, ok] = ours(s.url());
        std::vector<std::string> parts = base::Split(base::Trim(u.path, "/"), "/");
        if (ok && parts.size() >= 2 && parts[0] == "in" && !parts[1].empty() && parts[1] != "me") break;
        if (!base::SleepFor(ctx, 300 * base::Millisecond)) break;
      }
      auto prof = readStatsLines(
          ctx, s.page, readerScripts::profileStats(),
          {json::Value(std::vector<std::string>{"main .pv-top-card", "main [data-view-name=\"profile-top-card\"]",
                                                "main section.artdeco-card:first-of-type", "main section:first-of-type"}),
           json::Value(std::vector<std::string>{"activity", "atividade", "actividad"})});
      if (!prof && ctx.Done()) return base::Fail(prof.error());
      TRY(s.check());
      if (prof) {
        if (!numbers.Connections) numbers.Connections = prof->Stats.Connections;
        if (!numbers.Followers) numbers.Followers = prof->Stats.Followers;
        if (!captured && (!prof->Stats.Connections || !prof->Stats.Followers)) {
          if (!d.Lines) d.Lines.emplace();
          for (const std::string& l : scrubLines(prof->Answer.lines)) d.Lines->push_back(l);
          captureOnce(d, captured, s.page);
        }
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
      attach();
    }
    return base::Ok();
  }
  d.Problem = "no_numbers";
  captureOnce(d, captured, s.page);
  attach();
  return base::Fail(i18n::Errorf("couldn't find any of your numbers on LinkedIn's analytics page",
                                 "não encontramos nenhum dos seus números na página de análises do LinkedIn"));
}

base::Status Reader::Connections(const base::Context& ctx, NetworkPage& out) {
  out = NetworkPage{"connections", {}};
  return run(ctx, [&](const base::Context& c, readSession& s) { return connectionsRead(c, s, out); });
}

base::Status Reader::connectionsRead(const base::Context& ctx, readSession& s, NetworkPage& out) {
  TRY(s.open("/mynetwork/invite-connect/connections/"));
  const base::Time until = base::Now().Add(15 * base::Second);
  std::set<std::string> seen;
  for (bool first = true;; first = false) {
    auto v = s.page.CallFunction(ctx, readerScripts::networkCards(), {json::Value(networkCardSelectorList())});
    rawCards cards;
    if (v && json::Unmarshal(v->dump(), cards)) {
      for (const rawCard& c : cards.cards) {
        std::string slug = SlugFromURL(canonicalHref(c.href));
        if (!slug.empty() && seen.insert(base::ToLower(slug)).second) out.Profiles.push_back(slug);
      }
    }
    if (!out.Profiles.empty() || base::Now().After(until)) return s.check();
    if (first) (void)s.page.CallFunction(ctx, readerScripts::scrollBy(), {0.6});  // a page that cannot scroll stays
    TRY(sleep(ctx, 700 * base::Millisecond));
  }
}

}  // namespace kestrova::linkedin
