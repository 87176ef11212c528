// The people search of a company and the user's network pages, read in
// the user's window. LinkedIn's result pages render late and may sit in
// another tab of the same browser, so the people read picks the best tab,
// tries for a few seconds and records what it saw.
#include <algorithm>

#include "base/regex.h"
#include "base/text.h"
#include "base/url.h"
#include "i18n/i18n.h"
#include "linkedin/assist.h"
#include "linkedin/people.h"
#include "linkedin/reader_errors.h"
#include "linkedin/reader_scripts.h"
#include "linkedin/readers.h"

namespace kestrova::linkedin {
namespace {

const std::vector<std::string>& peopleCardSelectors() {
  static const std::vector<std::string> s = {
      "main div[data-view-name=\"search-entity-result-universal-template\"]",
      "main li.reusable-search__result-container", "main [data-chameleon-result-urn]",
      "main .search-results-container ul[role=\"list\"] > li"};
  return s;
}

// The last selector is broad, so list items that are not people can match it too; ReadNetwork
// therefore keeps only the profile names that networkProfiles finds in the cards.
const std::vector<std::string>& networkCardSelectors() {
  static const std::vector<std::string> s = {"main li.mn-connection-card", "main li.invitation-card",
                                             "main [data-view-name=\"connections-list\"] li",
                                             "main ul[role=\"list\"] > li"};
  return s;
}

constexpr std::string_view kNoResultsPattern =
    "no results found|nenhum resultado encontrado|nao encontramos (nenhum )?resultado|no se encontraron resultados";

// Wraps ErrDifferentPage, so base::Is finds that refusal in either language. Used when no people
// tab is open and when the chosen tab has left the search.
base::Error openPeopleSearchFirst() {
  return i18n::Errorf("%w: open a people search (Kestrova's \"Search recruiters\") first",
                      "%w: abra uma busca de pessoas (\"Buscar recrutadores\" na Kestrova) primeiro",
                      ErrDifferentPage);
}

}  // namespace

base::Status Assistant::OpenPeopleSearch(const base::Context& ctx, const std::string& id,
                                         const std::string& keywords) {
  static const base::Regex digits = base::Regex::MustCompile(R"(^\d+$)");
  // The id is placed between quotes in the filter, so only digits pass; an empty id fails too, as
  // + needs at least one.
  if (!digits.Match(id)) {
    return base::Fail(i18n::Errorf("open the company's LinkedIn page and read it first, so its id is known",
                                   "abra a página da empresa no LinkedIn e leia primeiro, para saber o id dela"));
  }
  // The filter is a JSON list of one string: id 1234 gives ["1234"], escaped as %5B%221234%22%5D.
  std::string filter = base::url::QueryEscape("[\"" + id + "\"]");
  std::string words = base::url::QueryEscape(base::TrimSpace(keywords));
  return goTo(ctx, base::Sprintf("/search/results/people/?currentCompany=%s&keywords=%s&origin=FACETED_SEARCH",
                                 filter, words));
}

bool Assistant::isPeopleSearch(const tab& t) const {
  auto [u, ok] = ours(t.url);
  return ok && u.path.starts_with("/search/results/people");
}

// The window's own tab comes first. The result can be empty, as a tab is dropped when its address
// cannot be read or is not the site's.
std::vector<Assistant::tab> Assistant::siteTabs(const base::Context& ctx, const cdp::Page& window) {
  std::vector<cdp::Page> pages;
  if (std::optional<cdp::Browser> b = windowBrowser()) {
    if (auto targets = b->Targets(ctx)) {
      for (const cdp::TargetInfo& t : *targets) {
        if (t.Type != "page") continue;
        if (t.TargetID == window.TargetID()) {
          pages.push_back(window);
        } else if (auto p = b->Attach(ctx, t.TargetID)) {
          pages.push_back(*p);
        }
      }
    }
  }
  // Without a browser or a target list the read goes on with the window alone.
  if (pages.empty()) pages.push_back(window);
  std::vector<tab> out;
  for (const cdp::Page& p : pages) {
    auto info = cdp::Browser(p.conn()).GetTargetInfo(ctx, p.TargetID());
    if (!info || !ours(info->URL).second) continue;
    out.push_back({p, info->URL, info->Title, p.TargetID() == window.TargetID()});
  }
  std::stable_partition(out.begin(), out.end(), [](const tab& t) { return t.current; });
  return out;
}

// Needs at least one tab, since tabs[0] is scored unchecked. Visible counts 4, focused 2 and
// current 1, so a visible tab elsewhere (4) beats a current one that is focused but not visible
// (3).
Assistant::tab Assistant::chooseTab(const std::vector<tab>& tabs) {
  auto score = [](const tab& t) {
    // Each probe has 3 seconds of its own, apart from the caller's context; a tab that gives no
    // answer keeps just its 0 or 1.
    auto [ctx, cancel] = base::WithTimeout(base::Background(), 3 * base::Second);
    auto v = t.page.CallFunction(ctx, readerScripts::visibility());
    cancel();
    int s = t.current ? 1 : 0;
    if (v && v->is_object()) {
      if (v->value("visible", false)) s += 4;
      if (v->value("focused", false)) s += 2;
    }
    return s;
  };
  size_t best = 0;
  int best_score = score(tabs[0]);
  for (size_t i = 1; i < tabs.size(); i++) {
    int s = score(tabs[i]);
    if (s > best_score || (s == best_score && tabs[i].current)) {
      best = i;
      best_score = s;
    }
  }
  return tabs[best];
}

// One attempt. With done false the caller tries again, and err is set only when done is true. With
// last true every path returns done, which is what ends the loop in readPeople.
Assistant::peopleAttempt Assistant::readPeopleOnce(const base::Context& ctx, const cdp::Page& window,
                                                   PeopleDiag& diag, bool last) {
  if (gone()) return {{}, true, ErrWindowNotOpen};
  std::vector<tab> tabs = siteTabs(ctx, window);
  diag.Tabs = static_cast<int64_t>(tabs.size());
  std::vector<tab> people;
  for (const tab& t : tabs) {
    if (isPeopleSearch(t)) people.push_back(t);
  }
  diag.PeopleTabs = static_cast<int64_t>(people.size());
  if (people.empty()) {
    // A block or a login page may be why no search is open, so the current tab and login tabs are
    // checked before the user is told to open one.
    for (const tab& t : tabs) {
      if (!t.current && !isLogin(t.url, t.title)) continue;
      auto blocked = checkBlocked(t.page);
      if (!blocked) return {{}, true, blocked.error()};
    }
    return {{}, true, newReadError(openPeopleSearchFirst(), diag)};
  }
  tab chosen = chooseTab(people);
  diag.Chosen = chosen.current ? "current" : "other";
  auto [pctx, cancel] = base::WithTimeout(ctx, 15 * base::Second);
  atExit c{cancel};
  if (auto blocked = checkBlocked(chosen.page); !blocked) return {{}, true, blocked.error()};
  auto v = chosen.page.CallFunction(pctx, readerScripts::people(),
                                    {json::Value(peopleCardSelectors()), json::Value(std::string(kNoResultsPattern))});
  if (!v) {
    if (gone()) return {{}, true, ErrWindowNotOpen};
    if (last) return {{}, true, newReadError(ErrPeopleUnreadable, diag)};
    return {{}, false, std::nullopt};
  }
  rawPeople raw;
  if (!json::Unmarshal(v->dump(), raw)) return {{}, true, newReadError(ErrPeopleUnreadable, diag)};
  // The tab can move on after it was chosen, so the address the script answered from is checked
  // again.
  auto [u, ok] = ours(raw.url);
  if (!ok || !u.path.starts_with("/search/results/people")) {
    if (last) return {{}, true, newReadError(openPeopleSearchFirst(), diag)};
    return {{}, false, std::nullopt};
  }
  std::vector<Person> parsed = parsePeople(raw.cards);
  diag.Ready = raw.ready;
  diag.Loading = raw.loading;
  diag.Stage = raw.stage;
  diag.Found = raw.found;
  diag.Empty = raw.empty;
  diag.Cards = static_cast<int64_t>(raw.cards.size());
  diag.Parsed = static_cast<int64_t>(parsed.size());
  // The three counts show where people were lost: cards=3, linked=2, parsed=1 means one card had
  // no link and at least one linked card gave no person.
  diag.Linked = std::count_if(raw.cards.begin(), raw.cards.end(), [](const rawCard& c) { return !c.href.empty(); });
  // People from a page still loading are held back for a fuller read, but taken as they are on the
  // last one. No people with the no-results text is a success with an empty list; without that
  // text it is an error, on the last try only.
  if (!parsed.empty() && (!raw.loading || last)) return {parsed, true, std::nullopt};
  if (parsed.empty() && raw.empty) return {{}, true, std::nullopt};
  if (last && parsed.empty()) {
    return {{}, true, newReadError(raw.loading ? ErrResultsLoading : ErrPeopleUnreadable, diag)};
  }
  return {{}, false, std::nullopt};
}

std::pair<base::Result<std::vector<Person>>, PeopleDiag> Assistant::readPeople(const base::Context& ctx) {
  auto lk = tryStep();
  // The step lock is held until return, pauses included; a call that finds it taken fails at once
  // instead of waiting.
  if (!lk.owns_lock()) return {base::Fail(ErrStepBusy), {}};
  std::optional<cdp::Page> window = windowPage();
  if (!window || gone()) return {base::Fail(ErrWindowNotOpen), {}};
  const base::Time deadline = base::Now().Add(8 * base::Second);
  PeopleDiag diag;
  for (;;) {
    // Taken before the read, so one full attempt still starts after the deadline: a read ending at
    // 7.9 s is followed by the pause, and the next starts at about 8.3 s as the last.
    bool last = base::Now().After(deadline);
    // A fresh diag per attempt keeps an earlier attempt's counts out of the summary.
    diag = PeopleDiag{};
    peopleAttempt a = readPeopleOnce(ctx, *window, diag, last);
    if (a.done) {
      if (a.err) return {base::Fail(*a.err), diag};
      return {std::move(a.people), diag};
    }
    if (auto st = base::SleepFor(ctx, 400 * base::Millisecond); !st) return {base::Fail(st.error()), diag};
  }
}

base::Result<std::vector<Person>> Assistant::ReadPeople(const base::Context& ctx) { return readPeople(ctx).first; }

base::Result<NetworkPage> Assistant::ReadNetwork(const base::Context& ctx) {
  rawCards raw;
  TRY(current(ctx, raw, readerScripts::networkCards(), {json::Value(networkCardSelectors())}));
  // The address comes in the same answer as the cards, so the kind and the profiles describe one
  // page. Unlike the people read, this is a single try.
  auto [u, ok] = ours(raw.url);
  if (!ok) return base::Fail(ErrDifferentPage);
  NetworkPage page;
  if (u.path.starts_with("/mynetwork/invite-connect/connections")) {
    page.Kind = "connections";
  } else if (u.path.starts_with("/mynetwork/invitation-manager/sent")) {
    page.Kind = "sent";
  } else {
    return base::Fail(i18n::Errorf("%w: open My Network → Connections (or Manage invitations → Sent) first",
                                   "%w: abra My Network → Connections (ou Manage invitations → Sent) primeiro",
                                   ErrDifferentPage));
  }
  page.Profiles = networkProfiles(raw.cards);
  return page;
}

const std::vector<std::string>& networkCardSelectorList() { return networkCardSelectors(); }

}  // namespace kestrova::linkedin
