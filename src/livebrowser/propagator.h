#pragma once
// Carrying an answer between the tabs of a live batch. When the user answers
// a question in one tab and asks for it to be remembered, the Propagator
// plans it into the same question of the batch's other tabs: it fills a
// field that is still empty when the match is sure, offers it as a
// suggestion where it must not overwrite, waits for tabs the engine is still
// filling, and remembers enough to undo a carried answer (per batch, tab or
// field), to replace an older carried answer with a newer one, and never to
// refill a field the user undid. Each answered question is reported in one
// "live:propagated" event.
//
// It reaches the pages only through PropagationDeps; the tabs' field lists
// belong to the Manager. Locks: `run_` puts the four operations that touch
// pages in order; `mu_` guards the tables, only for short bookkeeping, never
// across a page operation or a Manager call.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "apply/answers/records.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "jobs/job.h"
#include "livebrowser/livebrowser.h"

namespace kestrova::livebrowser {

struct PropagationDeps {
  // Types or chooses the value in the field of the tab's page.
  std::function<base::Status(const base::Context&, const std::string& tab, const std::string& ref,
                             const std::string& value)>
      Fill;
  // The current page value of each ref.
  std::function<base::Result<std::map<std::string, std::string>>(
      const base::Context&, const std::string& tab, const std::vector<std::string>& refs)>
      Read;
  // Empties the field on the page.
  std::function<base::Status(const base::Context&, const std::string& tab, const std::string& ref)> Clear;
  // The tab's job, the engine's field results for it and whether it is known.
  std::function<std::tuple<jobs::Job, std::vector<apply::FieldResult>, bool>(const std::string& tab)> Run;
};

struct PropagatedFill {
  std::string JobID;
  std::string Ref;
  std::string Company;
  std::string Value;
};
KESTROVA_JSON(PropagatedFill, M("jobId", &Self::JobID), M("ref", &Self::Ref),
              M("company", &Self::Company), M("value", &Self::Value))

struct PropagatedPending {
  std::string JobID;
  std::string Company;
};
KESTROVA_JSON(PropagatedPending, M("jobId", &Self::JobID), M("company", &Self::Company))

struct PropagatedUpdatable {
  std::string JobID;
  std::string Ref;
  std::string Company;
};
KESTROVA_JSON(PropagatedUpdatable, M("jobId", &Self::JobID), M("ref", &Self::Ref),
              M("company", &Self::Company))

// Payload of "live:propagated". The lists are always lists, never null.
struct PropagatedEvent {
  std::string Batch;
  std::string From;
  std::string FromCompany;
  std::string Label;
  std::vector<PropagatedFill> Fills;
  std::vector<PropagatedPending> Pending;
  std::vector<PropagatedUpdatable> Updatable;
};
KESTROVA_JSON(PropagatedEvent, M("batch", &Self::Batch), M("from", &Self::From),
              M("fromCompany", &Self::FromCompany), M("label", &Self::Label),
              M("fills", &Self::Fills), M("pending", &Self::Pending),
              M("updatable", &Self::Updatable))

// Twelve lower-case hex digits from the cryptographic random source.
std::string newBatchID();

class Propagator {
 public:
  // m must outlive the Propagator.
  Propagator(Manager& m, PropagationDeps deps);
  Propagator(const Propagator&) = delete;
  Propagator& operator=(const Propagator&) = delete;

  // Draws a batch id and carries the answer under it.
  std::string Remember(const base::Context& ctx, const std::string& from, const std::string& company,
                       const apply::LearnedAnswer& answer);
  void RememberAs(const base::Context& ctx, const std::string& batch, const std::string& from,
                  const std::string& company, const apply::LearnedAnswer& answer);
  // The tab's engine fill ended: plans the answers that waited for it.
  void Finished(const base::Context& ctx, const std::string& tab);
  // Empties the batch's carried fields (empty tab: every tab; empty ref:
  // every field) and answers how many.
  int64_t Undo(const base::Context& ctx, const std::string& batch, const std::string& tab,
               const std::string& ref);
  // Replaces the older carried values this batch found; answers how many.
  int64_t Update(const base::Context& ctx, const std::string& batch);
  // Drops everything kept for a closed or rerun tab.
  void Forget(const std::string& tab);

 private:
  struct remembered {
    std::string batch;
    std::string from;
    std::string company;
    apply::LearnedAnswer answer;
    base::Time at;
  };
  struct fill {
    std::string batch;
    std::string tab;
    std::string ref;
    std::string value;
  };

  void planTab(const base::Context& ctx, const std::string& tab, PropagatedEvent& ev, bool fresh,
               const remembered& r);
  void addSuggestion(const std::string& tab, const std::string& ref, const std::string& value,
                     const remembered& r);
  void markFilled(const std::string& tab, const std::string& ref, const std::string& value,
                  const remembered& r);
  bool untouched(const std::string& batch, const std::string& tab, const std::string& ref) const;
  void emit(const PropagatedEvent& ev) const;
  // The first entry remembered under the batch; mu_ is held.
  std::optional<remembered> rememberedLocked(const std::string& batch) const;

  Manager& m_;
  const PropagationDeps deps_;
  std::mutex run_;
  mutable std::mutex mu_;
  std::vector<remembered> remembered_;
  std::map<std::string, std::map<std::string, fill>> filled_;
  std::map<std::string, std::map<std::string, std::vector<std::string>>> declined_;
  std::map<std::string, std::vector<std::string>> pending_;
  std::map<std::string, std::vector<fill>> updatable_;
};

}  // namespace kestrova::livebrowser
