/*
 * Spreads one remembered answer over the other tabs and keeps the tables that let the result be
 * undone or replaced later. RememberAs sends each other tab through planTab, which fills, queues,
 * offers or skips; Finished runs the same planning for the batches a filling tab had queued.
 * markFilled writes both the fill table and the field's Origin, and Undo and Update act on a field
 * only while the two name the same batch. A page is changed before the fill table is, so a failed
 * Fill or Clear leaves that table as it was.
 */
#include "livebrowser/propagator.h"

#include <algorithm>
#include <utility>

#include "apply/step/remembered.h"
#include "base/hash.h"
#include "base/text.h"

namespace kestrova::livebrowser {

namespace {

constexpr std::string_view kEventPropagated = "live:propagated";

bool contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// A field belongs to a batch only through its Origin; once that is reset, no batch carries it.
bool carries(const Field& f, const std::string& batch) { return f.Origin && f.Origin->Batch == batch; }

}  // namespace

std::string newBatchID() { return base::HexEncode(base::RandomBytes(6)); }

Propagator::Propagator(Manager& m, PropagationDeps deps) : m_(m), deps_(std::move(deps)) {}

// The id is returned only after all tabs are planned, so a listener can see it in the event before
// the caller does.
std::string Propagator::Remember(const base::Context& ctx, const std::string& from,
                                 const std::string& company, const apply::LearnedAnswer& answer) {
  std::string batch = newBatchID();
  RememberAs(ctx, batch, from, company, answer);
  return batch;
}

// Holds run_ for the whole pass, event included. The mutex is not recursive, so nothing called
// from here may call RememberAs, Finished, Undo or Update on the same thread.
void Propagator::RememberAs(const base::Context& ctx, const std::string& batch, const std::string& from,
                            const std::string& company, const apply::LearnedAnswer& answer) {
  std::lock_guard<std::mutex> run(run_);
  remembered r{batch, from, company, answer, base::Now()};
  {
    // Finished and Update look the answer up by its batch id; without this entry a queued batch
    // would be skipped when its tab finishes.
    std::lock_guard<std::mutex> g(mu_);
    remembered_.push_back(r);
  }
  PropagatedEvent ev{.Batch = batch, .From = from, .FromCompany = company, .Label = answer.Label};
  for (const std::string& tab : m_.TabIDs()) {
    if (tab != from) planTab(ctx, tab, ev, true, r);
  }
  emit(ev);
}

// Chooses by phase first, then field by field. Sure matches on empty fields are collected in the
// loop and written after it, so that one Read can check them all before the first write. The
// caller holds run_ but not mu_, which is taken here.
void Propagator::planTab(const base::Context& ctx, const std::string& tab, PropagatedEvent& ev, bool fresh,
                         const remembered& r) {
  if (!deps_.Run) return;
  auto [job, results, found] = deps_.Run(tab);
  if (!found) return;
  const std::string phase = m_.Phase(tab);
  if (phase == "launching" || phase == "filling") {
    // A plan that comes from the tab finishing never queues again.
    if (fresh) {
      {
        std::lock_guard<std::mutex> g(mu_);
        pending_[tab].push_back(r.batch);
      }
      ev.Pending.push_back({tab, job.Company});
    }
    return;
  }
  if (phase != "ready" && phase != "takeover" && phase != "needs_you") return;

  std::map<std::string, const apply::FieldResult*> byRef;
  for (const apply::FieldResult& fr : results) {
    // A result without a ref cannot be tied to a field. If two share a ref, emplace keeps the
    // first.
    if (!fr.Ref.empty()) byRef.emplace(fr.Ref, &fr);
  }
  struct todo {
    std::string ref;
    std::string value;
  };
  std::vector<todo> todos;
  for (const Field& f : m_.Fields(tab)) {
    auto it = byRef.find(f.Ref);
    if (it == byRef.end() || !f.OnPage) continue;
    std::optional<fill> had;
    {
      std::lock_guard<std::mutex> g(mu_);
      // Undo records the batch here per field, so only the undone batch is kept out; a later batch
      // with the same answer may still fill the field.
      if (auto d = declined_.find(tab); d != declined_.end()) {
        if (auto refs = d->second.find(f.Ref); refs != d->second.end() && contains(refs->second, r.batch)) {
          continue;
        }
      }
      if (auto ft = filled_.find(tab); ft != filled_.end()) {
        if (auto e = ft->second.find(f.Ref); e != ft->second.end()) had = e->second;
      }
    }
    auto [value, strength] = apply::MatchRemembered(r.answer, *it->second, job);
    if (strength == apply::rememberedNone) continue;
    if (had && carries(f, had->batch)) {
      // Still an earlier carried answer nobody changed: only offer to replace it.
      if (strength == apply::rememberedSame && value != had->value) {
        ev.Updatable.push_back({tab, f.Ref, job.Company});
        std::lock_guard<std::mutex> g(mu_);
        updatable_[r.batch].push_back({r.batch, tab, f.Ref, value});
      }
      continue;
    }
    // A value of blanks alone counts as empty, but a field in state filled does not, even when its
    // Value is empty.
    const bool empty = f.State != "filled" && base::TrimSpace(f.Value).empty();
    if (empty && strength == apply::rememberedSame) {
      // Reached by a likely match or by a field that already has text. A filled field gets the
      // offer only if it still needs review.
      todos.push_back({f.Ref, value});
    } else if (f.State != "filled" || f.NeedsReview) {
      addSuggestion(tab, f.Ref, value, r);
    }
  }
  if (todos.empty() || !deps_.Read || !deps_.Fill) return;

  std::vector<std::string> refs;
  for (const todo& t : todos) refs.push_back(t.ref);
  auto shown = deps_.Read(ctx, tab, refs);
  // If the page cannot be read, all collected fills are dropped without suggestions, because
  // nothing shows that the fields are really empty.
  if (!shown) return;
  for (const todo& t : todos) {
    // The page may hold a value the field list has not seen yet.
    if (auto v = shown->find(t.ref); v != shown->end() && !v->second.empty()) continue;
    if (!deps_.Fill(ctx, tab, t.ref, t.value)) {
      addSuggestion(tab, t.ref, t.value, r);
      continue;
    }
    // A successful Fill is not proof that the value stayed, so it is read back. The page's own
    // version, not t.value, is what gets recorded and reported.
    auto back = deps_.Read(ctx, tab, {t.ref});
    std::string got;
    if (back) {
      if (auto v = back->find(t.ref); v != back->end()) got = v->second;
    }
    if (got.empty()) {
      addSuggestion(tab, t.ref, t.value, r);
      continue;
    }
    markFilled(tab, t.ref, got, r);
    ev.Fills.push_back({tab, t.ref, job.Company, got});
  }
}

// The same value from another tab is offered once, so a second batch with an equal answer adds
// nothing and the first company stays named. A new value goes to the front.
void Propagator::addSuggestion(const std::string& tab, const std::string& ref, const std::string& value,
                               const remembered& r) {
  m_.UpdateFields(tab, [&](std::vector<Field>& fields) {
    for (Field& f : fields) {
      if (f.Ref != ref) continue;
      for (const Suggestion& s : f.Suggestions) {
        if (s.Source == "other_tab" && s.Value == value) return false;
      }
      f.Suggestions.insert(f.Suggestions.begin(), Suggestion{value, "other_tab", r.company});
      return true;
    }
    return false;
  });
}

// Replaces any earlier record for the ref, which moves the field to this batch: a later Undo of
// the older batch no longer finds it.
void Propagator::markFilled(const std::string& tab, const std::string& ref, const std::string& value,
                            const remembered& r) {
  {
    std::lock_guard<std::mutex> g(mu_);
    filled_[tab][ref] = fill{r.batch, tab, ref, value};
  }
  m_.UpdateFields(tab, [&](std::vector<Field>& fields) {
    for (Field& f : fields) {
      if (f.Ref != ref) continue;
      f.Value = value;
      f.State = "filled";
      f.NeedsReview = false;
      f.Origin = Origin{"propagated", r.batch, r.from, r.company};
      return true;
    }
    return false;
  });
  m_.AddUnseen(tab, 1);
}

// Reads the Manager's current list, not the fill table. A ref that is no longer listed counts as
// touched.
bool Propagator::untouched(const std::string& batch, const std::string& tab, const std::string& ref) const {
  for (const Field& f : m_.Fields(tab)) {
    if (f.Ref == ref) return carries(f, batch);
  }
  return false;
}

// Returns a copy, which stays valid after mu_ is released even if remembered_ grows.
std::optional<Propagator::remembered> Propagator::rememberedLocked(const std::string& batch) const {
  for (const remembered& e : remembered_) {
    if (e.batch == batch) return e;
  }
  return std::nullopt;
}

// The tab's phase must already have left launching and filling when this is called. The queue is
// taken out first and planTab does not queue again, so batches met in a phase it does not work on
// are dropped.
void Propagator::Finished(const base::Context& ctx, const std::string& tab) {
  std::lock_guard<std::mutex> run(run_);
  std::vector<std::string> batches;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (auto it = pending_.find(tab); it != pending_.end()) {
      batches = std::move(it->second);
      pending_.erase(it);
    }
  }
  for (const std::string& batch : batches) {
    std::optional<remembered> r;
    {
      std::lock_guard<std::mutex> g(mu_);
      r = rememberedLocked(batch);
    }
    if (!r) continue;
    PropagatedEvent ev{.Batch = r->batch, .From = r->from, .FromCompany = r->company, .Label = r->answer.Label};
    planTab(ctx, tab, ev, false, *r);
    emit(ev);
  }
}

// Copies the matching records under mu_, then works on the pages without it. Counts only fields
// really cleared: of three carried fields, one changed by the user and one that fails to clear
// leave a result of 1.
int64_t Propagator::Undo(const base::Context& ctx, const std::string& batch, const std::string& tab,
                         const std::string& ref) {
  std::lock_guard<std::mutex> run(run_);
  std::vector<fill> chosen;
  {
    std::lock_guard<std::mutex> g(mu_);
    for (const auto& [t, refs] : filled_) {
      if (!tab.empty() && t != tab) continue;
      for (const auto& [rf, e] : refs) {
        if (e.batch == batch && (ref.empty() || rf == ref)) chosen.push_back(e);
      }
    }
  }
  int64_t undone = 0;
  for (const fill& e : chosen) {
    // A field the user changed since keeps the user's value.
    if (!untouched(batch, e.tab, e.ref)) continue;
    if (!deps_.Clear || !deps_.Clear(ctx, e.tab, e.ref)) continue;
    {
      // Done only after Clear succeeded, so a field that failed to clear keeps its record and can
      // be undone again.
      std::lock_guard<std::mutex> g(mu_);
      if (auto ft = filled_.find(e.tab); ft != filled_.end()) {
        ft->second.erase(e.ref);
        if (ft->second.empty()) filled_.erase(ft);
      }
      declined_[e.tab][e.ref].push_back(batch);
    }
    m_.UpdateFields(e.tab, [&](std::vector<Field>& fields) {
      for (Field& f : fields) {
        if (f.Ref != e.ref) continue;
        f.Value.clear();
        f.State = "unfilled";
        f.Origin.reset();
        return true;
      }
      return false;
    });
    ++undone;
  }
  // Only an undo of the whole batch withdraws it from waiting tabs; a narrower one leaves the
  // queues alone.
  if (tab.empty() && ref.empty()) {
    std::lock_guard<std::mutex> g(mu_);
    for (auto& [t, batches] : pending_) std::erase(batches, batch);
  }
  return undone;
}

// The entries are moved out before any page is touched, so each is tried once and a repeated call
// returns 0 unless planning has listed new ones.
int64_t Propagator::Update(const base::Context& ctx, const std::string& batch) {
  std::lock_guard<std::mutex> run(run_);
  std::optional<remembered> r;
  std::vector<fill> entries;
  {
    std::lock_guard<std::mutex> g(mu_);
    r = rememberedLocked(batch);
    if (!r) return 0;
    if (auto it = updatable_.find(batch); it != updatable_.end()) {
      entries = std::move(it->second);
      updatable_.erase(it);
    }
  }
  int64_t updated = 0;
  for (const fill& e : entries) {
    std::optional<fill> current;
    {
      std::lock_guard<std::mutex> g(mu_);
      if (auto ft = filled_.find(e.tab); ft != filled_.end()) {
        if (auto c = ft->second.find(e.ref); c != ft->second.end()) current = c->second;
      }
    }
    // After Undo or Forget there is no record, and after a user's change the Origin no longer
    // matches; either way the field is left alone.
    if (!current || !untouched(current->batch, e.tab, e.ref)) continue;
    if (!deps_.Fill || !deps_.Read || !deps_.Fill(ctx, e.tab, e.ref, e.value)) continue;
    auto back = deps_.Read(ctx, e.tab, {e.ref});
    if (!back) continue;
    auto v = back->find(e.ref);
    if (v == back->end() || v->second.empty()) continue;
    markFilled(e.tab, e.ref, v->second, *r);
    ++updated;
  }
  return updated;
}

// Takes only mu_, so it does not wait for page work under run_. Values already on the page and in
// the field list stay.
void Propagator::Forget(const std::string& tab) {
  std::lock_guard<std::mutex> g(mu_);
  filled_.erase(tab);
  declined_.erase(tab);
  pending_.erase(tab);
}

// Suggestions are not part of the event, so a pass that only adds suggestions publishes nothing.
void Propagator::emit(const PropagatedEvent& ev) const {
  if (ev.Fills.empty() && ev.Pending.empty() && ev.Updatable.empty()) return;
  auto j = base::json::Marshal(ev);
  if (j) m_.Publish(kEventPropagated, *j);
}

}  // namespace kestrova::livebrowser
