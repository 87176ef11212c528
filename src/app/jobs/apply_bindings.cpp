// The applying bindings: apply batches (dry runs and submits), their
// cancellation and the list of applications.
#include "app/app.h"
#include "app/live/live_sent.h"
#include "base/format.h"
#include "platform/shell/bindings.h"
#include "store/tracker.h"

namespace kestrova::app {

namespace {

// Forms saved for later with nothing left to fill, among the jobs.
int64_t completeSavedForms(store::Store& st, const std::vector<std::string>& ids) {
  base::Result<std::map<std::string, store::Membership>> members = store::Memberships(st, ids);
  if (!members) return 0;  // only an analytics count: skipped silently
  int64_t n = 0;
  for (const auto& [id, m] : *members) {
    if (!m.SavedAt.IsZero() && m.MissingFields.empty()) ++n;
  }
  return n;
}

}  // namespace

base::Result<std::vector<store::ApplyRun>> App::ApplyJobs(std::vector<std::string> ids, std::string mode,
                                                          std::map<std::string, std::string> confirmed) {
  return call<std::vector<store::ApplyRun>>(
      [&](const base::Context& ctx,
          pipeline::Service& s) -> base::Result<std::vector<store::ApplyRun>> {
        // An update is never installed while a batch runs, and a batch
        // does not start while the program restarts into one.
        TRY_ASSIGN(installGate::release hold, beginApply());
        struct releaser {
          installGate::release fn;
          ~releaser() { fn(); }
        } held{std::move(hold)};
        if (mode == store::ModeSubmit && s.options().Store != nullptr) {
          if (int64_t n = completeSavedForms(*s.options().Store, ids); n > 0) {
            emitAny("live:track",
                    base::Sprintf("{\"name\":\"batch_send_saved\",\"props\":{\"n\":%d}}", n));
          }
        }
        // A job that went out, or may have, is never filled again: its dry
        // run (from the job's page or its live view) would load the site's
        // form and show it ready to send. It is refused before the batch
        // begins, so no page of its site loads.
        std::map<std::string, store::ApplyRun> sentJobs;
        if (mode == store::ModeDryRun && s.options().Store != nullptr) {
          for (const std::string& id : ids) {
            if (std::optional<base::Error> why = sentRefusal(*s.options().Store, id)) {
              store::ApplyRun refused;
              refused.JobID = id;
              refused.Mode = mode;
              refused.Error = why->Message();
              sentJobs.emplace(id, std::move(refused));
            }
          }
        }
        if (sentJobs.empty()) {
          // The window's sends are checked against the reviews it showed.
          return s.ApplyJobs(ctx, ids, mode, confirmed);
        }
        std::vector<std::string> rest;
        for (const std::string& id : ids) {
          if (!sentJobs.contains(id)) rest.push_back(id);
        }
        std::vector<store::ApplyRun> ran;
        if (!rest.empty()) {
          TRY_ASSIGN(ran, s.ApplyJobs(ctx, rest, mode, confirmed));
        }
        // In the order asked: the batch answers each job it was given once.
        std::vector<store::ApplyRun> out;
        auto next = ran.begin();
        for (const std::string& id : ids) {
          if (auto it = sentJobs.find(id); it != sentJobs.end()) {
            out.push_back(it->second);
          } else if (next != ran.end()) {
            out.push_back(std::move(*next++));
          }
        }
        return out;
      });
}

base::Status App::CancelApply() {
  return call0([](const base::Context& ctx, pipeline::Service& s) { return s.CancelApply(ctx); });
}

base::Result<std::vector<store::Application>> App::ListApplications() {
  return call<std::vector<store::Application>>(
      [](const base::Context& ctx, pipeline::Service& s) { return s.ListApplications(ctx); });
}

void App::bindApply(shell::Bindings& b) {
  // The third argument names, by job id, the digest of the review the
  // user confirmed ("reviewDigest"); a submit without one sends nothing.
  b.Bind("ApplyJobs", std::function([this](std::vector<std::string> ids, std::string mode,
                                           std::map<std::string, std::string> confirmed) {
           return ApplyJobs(std::move(ids), std::move(mode), std::move(confirmed));
         }));
  b.Bind("CancelApply", std::function([this]() { return CancelApply(); }));
  // What the user changed in a review's form in the apply browser, read
  // back into the review without a send.
  b.Bind("ReadKeptForm", std::function([this](std::string id) {
           return call<std::vector<std::string>>(
               [&](const base::Context& ctx, pipeline::Service& s) { return s.ReadKeptForm(ctx, id); });
         }));
  // Where the kept form and a newer answer disagree, the value the user
  // chose of the two, kept for the review's row: the control of that label
  // at that step and ordinal.
  b.Bind("PickReviewValue", std::function([this](std::string id, std::string label, int64_t step, int64_t ordinal,
                                                 std::string value) {
           return call0([&](const base::Context& ctx, pipeline::Service& s) {
             return s.PickReviewValue(ctx, id, label, step, ordinal, value);
           });
         }));
  b.Bind("ListApplications", std::function([this]() { return ListApplications(); }));
}

}  // namespace kestrova::app
