// The engine's table of kept tabs. keptMu is held only for the
// bookkeeping: every tab is closed, and every browser question asked, after
// the lock is released, because a close waits up to 5 seconds and other
// runs and the live view look tabs up meanwhile.
#include <arpa/inet.h>

#include <algorithm>

#include "apply/fields/kept_page.h"
#include "apply/guard/guard_script.h"
#include "apply/page/errors.h"
#include "apply/page/tab.h"
#include "apply/run/engine.h"
#include "base/hash.h"
#include "base/log.h"
#include "base/text.h"
#include "base/url.h"

namespace kestrova::apply {

bool isLoopbackHost(std::string_view host) {
  std::string h = base::ToLower(base::TrimSuffix(base::TrimSpace(host), "."));
  if (h == "localhost") return true;
  if (base::HasPrefix(h, "[")) h.erase(0, 1);
  if (base::HasSuffix(h, "]")) h.pop_back();
  in_addr v4{};
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, h.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  // An IPv4 address written in IPv6 form.
  if (IN6_IS_ADDR_V4MAPPED(&v6) || IN6_IS_ADDR_V4COMPAT(&v6)) return v6.s6_addr[12] == 127;
  return false;
}

std::string boxAnswer(std::string_view text) {
  std::string t = base::ToLower(base::TrimSpace(text));
  if (t == "1" || t == "on" || t == "true") return "Yes";
  if (t == "0" || t == "off" || t == "false") return "No";
  return std::string(text);
}

void revokeLift(const cdp::Page& page, const std::string& token) {
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 5 * base::Second);
  // A page that cannot be reached any more holds no lift to take back.
  (void)page.CallFunction(ctx, "function (t) { window.__ztRevokeSubmit = t; }", {token});
  cancel();
}

std::optional<submitControl> Engine::SubmitControlFor(const std::string& jobID) const {
  std::lock_guard<std::mutex> l(keptMu);
  auto it = keptJobs.find(jobID);
  if (it == keptJobs.end() || !it->second->rs || !it->second->rs->submit) return std::nullopt;
  const submitSpec& s = *it->second->rs->submit;
  return submitControl{s.Buttons, s.ButtonText};
}

bool Engine::Sendable(const base::Context& ctx, const std::string& jobID) const {
  std::string target;
  {
    std::lock_guard<std::mutex> l(keptMu);
    auto it = keptJobs.find(jobID);
    if (it == keptJobs.end()) return false;
    const runStatePtr& rs = it->second->rs;
    if (!rs || rs->liftToken.empty() || !rs->submit || !rs->guard) return false;
    target = it->second->g.tab.TargetID();
  }
  base::Result<cdp::TargetInfo> info = browser_.GetTargetInfo(ctx, target);
  if (!info) return false;
  base::Result<base::url::URL> u = base::url::Parse(info->URL);
  return u && (u->Scheme == "http" || u->Scheme == "https") && isLoopbackHost(u->Hostname());
}

std::optional<cdp::Page> Engine::Kept() const {
  std::lock_guard<std::mutex> l(keptMu);
  if (!kept) return std::nullopt;
  return kept->tab;
}

std::optional<cdp::Page> Engine::KeptFor(const std::string& jobID) const {
  std::lock_guard<std::mutex> l(keptMu);
  auto it = keptJobs.find(jobID);
  if (it == keptJobs.end()) return std::nullopt;
  return it->second->g.tab;
}

std::shared_ptr<keptEntry> Engine::dropKeptLocked(const std::string& jobID, std::string_view why) {
  auto it = keptJobs.find(jobID);
  if (it == keptJobs.end()) return nullptr;
  std::shared_ptr<keptEntry> e = it->second;
  // A run's review tab that goes by another's doing is noted, so that its
  // review can say why the form is no longer open.
  if (!why.empty() && !e->token.empty()) keptGone_[jobID] = keptGoneNote{e->token, e->runID, std::string(why)};
  keptJobs.erase(it);
  std::erase(keptOrder, jobID);
  if (kept && kept->tab.TargetID() == e->g.tab.TargetID()) {
    kept.reset();
    keptScope = nullptr;
    if (!keptOrder.empty()) {
      const std::shared_ptr<keptEntry>& last = keptJobs.at(keptOrder.back());
      kept = last->g;
      keptScope = last->scope;
    }
  }
  return e;
}

std::string Engine::keep(const std::string& jobID, const cdp::Page& tab, std::shared_ptr<netGuard> guard,
                         runStatePtr rs) {
  auto e = std::make_shared<keptEntry>();
  e->g = guarded{browser_, tab, guard};
  if (rs) {
    e->scope = rs->destination;
    e->token = base::RandomHex(16);
    // The form is read in a world of its own, with a name the page never
    // learns; its watch of where trusted input went is only a hint, so a
    // watch that could not start leaves the form readable.
    e->world = "kestrova-edits-" + base::RandomHex(8);
    auto [ctx, cancel] = base::WithTimeout(base::Background(), 5 * base::Second);
    base::Status watched = watchEdits(ctx, tab, e->world);
    if (!watched) base::Logf("apply %s: the review tab's input is not watched: %v", jobID, watched.error());
    const discoverSpec where = rs->form ? discoverSpec{.Root = rs->form->Root, .ChoiceButtons = rs->form->ChoiceButtons}
                                        : discoverSpec{};
    if (base::Result<formRead> form = readForm(ctx, tab, e->scope, e->world, where); form) {
      e->listed = std::move(form->Records);
    } else {
      base::Logf("apply %s: the review tab's form as the run left it could not be read: %v", jobID, form.error());
    }
    cancel();
  }
  e->rs = std::move(rs);
  if (guard) guard->setKept(true);
  std::vector<std::shared_ptr<keptEntry>> closing;
  {
    std::lock_guard<std::mutex> l(keptMu);
    if (auto old = dropKeptLocked(jobID)) closing.push_back(std::move(old));
    if (!KeepMany) {
      std::vector<std::string> others = keptOrder;
      for (const std::string& id : others) {
        if (auto old = dropKeptLocked(id, kKeptGoneAnother)) closing.push_back(std::move(old));
      }
    }
    keptJobs[jobID] = e;
    keptOrder.push_back(jobID);
    kept = e->g;
    keptScope = e->scope;
  }
  watchKeptClose(jobID, e);
  for (const auto& old : closing) old->g.close();
  return e->token;
}

bool Engine::BindKept(const std::string& jobID, const std::string& token, int64_t runID) {
  if (token.empty() || runID == 0) return false;
  std::lock_guard<std::mutex> l(keptMu);
  auto it = keptJobs.find(jobID);
  if (it == keptJobs.end() || it->second->token != token) {
    // Gone before the run was stored: its note is the stored run's.
    if (auto g = keptGone_.find(jobID); g != keptGone_.end() && g->second.token == token) g->second.runID = runID;
    return false;
  }
  it->second->runID = runID;
  return true;
}

std::string Engine::KeptGoneFor(const std::string& jobID, int64_t runID) const {
  if (runID == 0) return "";
  std::lock_guard<std::mutex> l(keptMu);
  auto it = keptGone_.find(jobID);
  return it != keptGone_.end() && it->second.runID == runID ? it->second.why : std::string();
}

std::map<std::string, keptGoneNote> Engine::KeptGoneNotes() const {
  std::lock_guard<std::mutex> l(keptMu);
  return keptGone_;
}

bool Engine::KeptOpenFor(const base::Context& ctx, const std::string& jobID, int64_t runID) const {
  if (runID == 0) return false;
  std::string target;
  {
    std::lock_guard<std::mutex> l(keptMu);
    auto it = keptJobs.find(jobID);
    if (it == keptJobs.end() || it->second->runID != runID) return false;
    target = it->second->g.tab.TargetID();
  }
  return browser_.GetTargetInfo(ctx, target).has_value();
}

bool Engine::keepLogin(const guarded& g) {
  // Whether the old sign-in tab is still open is asked of the browser with
  // the lock released; the bookkeeping is then redone when another run
  // changed the sign-in tab meanwhile.
  while (true) {
    std::optional<guarded> old;
    {
      std::lock_guard<std::mutex> l(keptMu);
      old = login;
      if (!old) {
        if (g.guard) g.guard->setKept(true);
        login = g;
        return true;
      }
    }
    auto [ctx, cancel] = base::WithTimeout(base::Background(), 5 * base::Second);
    bool alive = browser_.GetTargetInfo(ctx, old->tab.TargetID()).has_value();
    cancel();
    {
      std::lock_guard<std::mutex> l(keptMu);
      if (!login || login->tab.TargetID() != old->tab.TargetID()) continue;
      if (alive) return false;
      if (g.guard) g.guard->setKept(true);
      login = g;
    }
    // The vanished tab's guard still runs; it is stopped now that the lock
    // is free.
    old->close();
    return true;
  }
}

void Engine::CloseKept(std::string_view why) {
  std::vector<std::shared_ptr<keptEntry>> closing;
  {
    std::lock_guard<std::mutex> l(keptMu);
    for (const std::string& id : keptOrder) {
      auto it = keptJobs.find(id);
      if (it == keptJobs.end()) continue;
      if (!why.empty() && !it->second->token.empty()) {
        keptGone_[id] = keptGoneNote{it->second->token, it->second->runID, std::string(why)};
      }
      closing.push_back(it->second);
    }
    kept.reset();
    keptScope = nullptr;
    keptJobs.clear();
    keptOrder.clear();
  }
  for (const auto& e : closing) e->g.close();
}

void Engine::CloseKeptFor(const std::string& jobID, std::string_view why) {
  std::shared_ptr<keptEntry> e;
  {
    std::lock_guard<std::mutex> l(keptMu);
    e = dropKeptLocked(jobID, why);
  }
  if (e) e->g.close();
}

void Engine::CloseLoginWall() {
  std::optional<guarded> g;
  {
    std::lock_guard<std::mutex> l(keptMu);
    g = std::move(login);
    login.reset();
  }
  if (g) g->close();
}

base::Result<keptTab> Engine::keptFiller(const base::Context& ctx, const std::string& jobID) {
  std::shared_ptr<keptEntry> e;
  {
    std::lock_guard<std::mutex> l(keptMu);
    if (jobID.empty()) {
      if (!keptOrder.empty()) e = keptJobs.at(keptOrder.back());
    } else if (auto it = keptJobs.find(jobID); it != keptJobs.end()) {
      e = it->second;
    }
  }
  if (!e) return base::Fail(ErrNoKeptTab);
  std::unique_lock<std::mutex> lock(e->mu);
  return keptTab{base::WithValue(ctx, paceKey, Pace), std::move(e), std::move(lock)};
}

base::Status Engine::OpenGuarded(const base::Context& ctx, const std::string& raw) {
  base::Result<base::url::URL> u = base::url::Parse(raw);
  if (!u || u->User.has_value() || u->Hostname().empty() || (u->Scheme != "http" && u->Scheme != "https")) {
    return base::Fail(ErrNoPageToOpen);
  }
  TRY_ASSIGN(cdp::Page tab, newTab(ctx, browser_, false));
  guarded g{browser_, tab, nullptr};
  auto opened = [&]() -> base::Status {
    // Nothing can lift this tab's block: it has no tokens.
    std::string script = guardScript("", "", true, Lang);
    TRY(tab.AddScriptOnNewDocument(ctx, script));
    TRY_ASSIGN(g.guard, netGuard::startGuard(browser_, tab, script, {}, false));
    if (OnSignIn) g.guard->setSignIn(OnSignIn);
    TRY(tab.Navigate(ctx, raw));
    TRY(tab.BringToFront(ctx));
    return base::Ok();
  }();
  if (!opened) {
    g.close();
    return opened;
  }
  (void)keep("", tab, g.guard, nullptr);  // a page opened without a run has no token
  return base::Ok();
}

}  // namespace kestrova::apply
