// The tracker board, send confirmation and posting-check bindings: thin
// passes through the call gate to the pipeline service.
#include "app/app.h"
#include "platform/shell/bindings.h"

namespace kestrova::app {

using Ctx = base::Context;
using Svc = pipeline::Service;
using Ids = std::vector<std::string>;

// The strings are the names callers invoke by, so renaming one breaks its callers. The handlers
// capture this, which means the app has to outlive the bindings. The inner lambdas take the
// handler's parameters by reference and must therefore finish before the handler returns. Use
// call<T> where the service gives a value back and call0 where only success or failure matters.
void App::bindTracker(shell::Bindings& b) {
  b.Bind("GetVivizev", std::function([this]() {
           return call<pipeline::Vivizev>([](const Ctx& ctx, Svc& s) { return s.GetVivizev(ctx); });
         }));
  b.Bind("SetVivizevStage", std::function([this](std::string id, std::string stage,
                                                 std::string applied_on, std::string via) {
           return call<pipeline::VivizevItem>([&](const Ctx& ctx, Svc& s) {
             return s.SetVivizevStage(ctx, id, stage, applied_on, via);
           });
         }));
  b.Bind("MoveApplication", std::function([this](std::string id, std::string status,
                                                 std::string via) {
           return call<store::Application>([&](const Ctx& ctx, Svc& s) {
             return s.MoveApplication(ctx, id, status, via);
           });
         }));
  b.Bind("UnmarkApplied", std::function([this](std::string id) {
           return call0([&](const Ctx& ctx, Svc& s) { return s.UnmarkApplied(ctx, id); });
         }));
  // A job taken out of the tracker leaves the live batch too.
  b.Bind("SetVivizevMember", std::function([this](std::string id, bool member) {
           // The result is kept back so that the tab is closed only after the service agreed to
           // the change. If the job may not leave, for example because it has an application, r is
           // an error and the tab stays open. Adding a job never touches a tab, and what
           // LiveCloseTab answers has no effect on the reply.
           base::Result<pipeline::VivizevItem> r = call<pipeline::VivizevItem>([&](const Ctx& ctx, Svc& s) {
             return s.SetVivizevMember(ctx, id, member);
           });
           // Most jobs have no tab: a refusal only says so.
           if (r && !member) (void)LiveCloseTab(id);
           return r;
         }));
  b.Bind("MarkJobsSeen", std::function([this]() {
           return call0([](const Ctx& ctx, Svc& s) { return s.MarkJobsSeen(ctx); });
         }));
  b.Bind("RecordApplySignal", std::function([this](std::string id, std::string kind) {
           return call0([&](const Ctx& ctx, Svc& s) { return s.RecordApplySignal(ctx, id, kind); });
         }));
  b.Bind("AnswerApplyConfirmation", std::function([this](std::string id, std::string answer,
                                                         std::string applied_on) {
           return call<pipeline::VivizevItem>([&](const Ctx& ctx, Svc& s) {
             return s.AnswerApplyConfirmation(ctx, id, answer, applied_on);
           });
         }));
  // Takes one argument that is itself a list, so a caller with no ids passes [[]].
  b.Bind("CheckVivizev", std::function([this](Ids ids) {
           return call<pipeline::VivizevCheck>(
               [&](const Ctx& ctx, Svc& s) { return s.CheckVivizev(ctx, ids); });
         }));
  b.Bind("ReopenClosedPosting", std::function([this](std::string id) {
           return call<pipeline::VivizevItem>(
               [&](const Ctx& ctx, Svc& s) { return s.ReopenClosedPosting(ctx, id); });
         }));
  b.Bind("CheckQueueExpiry", std::function([this]() {
           return call<pipeline::ExpiryCheck>(
               [](const Ctx& ctx, Svc& s) { return s.CheckQueueExpiry(ctx); });
         }));
  b.Bind("CheckJobs", std::function([this](Ids ids) {
           return call<pipeline::JobsCheck>(
               [&](const Ctx& ctx, Svc& s) { return s.CheckJobs(ctx, ids); });
         }));
  // A refused call (still starting, shutting down) simply starts nothing.
  b.Bind("AutoCheckJobs", std::function([this]() -> base::Result<bool> {
           // The return type is spelled out on both lambdas, as the last line would otherwise make
           // the outer one return a plain bool. Every error becomes false here, one from
           // AutoCheckJobs itself included, so a caller can't tell a refusal from a check that
           // wasn't started.
           base::Result<bool> started =
               call<bool>([](const Ctx& ctx, Svc& s) -> base::Result<bool> {
                 return s.AutoCheckJobs(ctx);
               });
           return started ? *started : false;
         }));
  b.Bind("CancelExpiryCheck", std::function([this]() {
           return call0([](const Ctx& ctx, Svc& s) { return s.CancelExpiryCheck(ctx); });
         }));
  b.Bind("RestoreExpired", std::function([this](Ids ids) {
           // The reply lists the ids that were restored, which can be fewer than were asked for: a
           // job that hadn't expired gives an empty list.
           return call<Ids>([&](const Ctx& ctx, Svc& s) { return s.RestoreExpired(ctx, ids); });
         }));
}

}  // namespace kestrova::app
