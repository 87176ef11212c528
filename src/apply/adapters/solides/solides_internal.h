#pragma once
// The Sólides filler's parts as its files share them: the page state and
// its reads, the run of the tab loop, the curriculum's controls and its
// entry lists.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apply/adapters/solides/solides.h"
#include "apply/guard/run_state.h"
#include "apply/run/wizard.h"
#include "apply/step/filler.h"
#include "base/context.h"
#include "base/json.h"
#include "base/time.h"
#include "platform/cdp/page.h"

namespace kestrova::apply {

// Every page read is one script evaluation with this limit.
inline constexpr base::Duration kSolidesRead = 5 * base::Second;

// Calls a page function with JSON arguments under the read limit; none on
// any failure.
std::optional<base::json::Value> solidesCall(const base::Context& ctx, const cdp::Page& page, const std::string& fn,
                                             const std::vector<base::json::Value>& args = {});

// The same, decoded into a record; the empty record on any failure.
template <typename T>
T solidesRead(const base::Context& ctx, const cdp::Page& page, const std::string& fn,
              const std::vector<base::json::Value>& args = {}) {
  std::optional<base::json::Value> v = solidesCall(ctx, page, fn, args);
  T out{};
  if (!v || !v->is_object()) return out;
  if (!base::json::Unmarshal(v->dump(), out)) return T{};
  return out;
}

// Asks `done` every `every` until it says yes or `limit` passed (then
// once more); false when it never did or the context ended first.
template <typename F>
bool solidesPoll(const base::Context& ctx, base::Duration limit, base::Duration every, F done) {
  const base::Time until = base::Now().Add(limit);
  while (base::Now().Before(until)) {
    if (done()) return true;
    if (!base::SleepFor(ctx, every)) return false;
  }
  return done();
}

// The state of the page as one script reads it; all empty when it cannot.
struct solidesView {
  std::string URL;
  bool SignIn = false;
  bool Profiler = false;
  bool Home = false;
  std::string Step, Next, Save, Finish, FinText, Notice, NoticeGo, Done, Alert, Toast, Profile;

  // Something the loop can act on.
  bool actionable() const;
};
KESTROVA_JSON(solidesView, M("url", &Self::URL), M("signIn", &Self::SignIn), M("profiler", &Self::Profiler),
              M("home", &Self::Home), M("step", &Self::Step), M("next", &Self::Next), M("save", &Self::Save),
              M("finish", &Self::Finish), M("finText", &Self::FinText), M("notice", &Self::Notice),
              M("noticeGo", &Self::NoticeGo), M("done", &Self::Done), M("alert", &Self::Alert),
              M("toast", &Self::Toast), M("profile", &Self::Profile))

solidesView solidesLookWords(const base::Context& ctx, const cdp::Page& page, const solidesWords& words);

// The page's validation messages, given the recipe's own "incomplete" word.
stepErrors solidesErrors(const base::Context& ctx, const cdp::Page& page, std::string_view incomplete);

// One curriculum list: its add button, whether the list was found, and the
// texts of its items.
struct solidesSection {
  std::string Add;
  bool Known = false;
  std::vector<std::string> Items;
  bool empty() const { return !Add.empty() && Known && Items.empty(); }
};
KESTROVA_JSON(solidesSection, M("add", &Self::Add), M("known", &Self::Known), M("items", &Self::Items))

struct solidesBox {
  std::string ID;
  std::string Click;
  bool Checked = false;
};
KESTROVA_JSON(solidesBox, M("id", &Self::ID), M("click", &Self::Click), M("checked", &Self::Checked))

struct solidesHistory {
  std::optional<solidesSection> Exp;
  std::optional<solidesSection> Edu;
  std::optional<solidesBox> None;
};
KESTROVA_JSON(solidesHistory, M("exp", &Self::Exp), M("edu", &Self::Edu), M("none", &Self::None))

struct solidesDialog {
  bool Open = false;
  std::string Field;
  std::string Save;
  std::string Cancel;
  std::vector<std::string> Alerts;
};
KESTROVA_JSON(solidesDialog, M("open", &Self::Open), M("field", &Self::Field), M("save", &Self::Save),
              M("cancel", &Self::Cancel), M("alerts", &Self::Alerts))

// One run of the tab loop.
struct solidesRun {
  cdp::Page page;
  filler& f;
  apply::Mode mode;
  std::string curriculum;
  std::string api;
  runState* run = nullptr;
  int64_t tabs = 0;
  bool reloaded = false;
  solidesWords words;
  solidesWaits waits;
  int64_t maxSteps = 8;
  bool clicked = false;
  bool sent = false;
  std::string confirmation;

  bool submit() const { return mode == apply::Mode::Submit; }

  solidesView look(const base::Context& ctx) const { return solidesLookWords(ctx, page, words); }
  solidesView wait(const base::Context& ctx, base::Duration d) const;
  std::string recipeDone(const base::Context& ctx) const;
  stepErrors errors(const base::Context& ctx) const { return solidesErrors(ctx, page, words.incomplete); }

  base::Status steps(const base::Context& ctx);
  void waitSelects(const base::Context& ctx) const;
  base::Status allowSave(const base::Context& ctx, const std::string& id) const;
  // Whether the run stops (with or without an error) after the way on.
  struct advanced {
    bool stop = false;
    base::Status err = base::Ok();
  };
  advanced advance(const base::Context& ctx, const std::string& id, const std::string& tab);
  base::Status notice(const base::Context& ctx, const solidesView& v);
  base::Status review(const base::Context& ctx, const solidesView& v);
  base::Status send(const base::Context& ctx, const std::string& id);
  base::Status click(const base::Context& ctx, const std::string& id) const;

  // The curriculum's experience and course lists.
  solidesHistory lookHistory(const base::Context& ctx) const;
  base::Status history(const base::Context& ctx);
  FieldResult addExperiences(const base::Context& ctx);
  FieldResult addEducation(const base::Context& ctx);
  FieldResult noExperience(const base::Context& ctx);
  solidesDialog dialog(const base::Context& ctx, std::string_view name) const;
  base::Status addEntry(const base::Context& ctx, bool roles, size_t count, const solidesEntry& entry);
  base::Status setEntryField(const base::Context& ctx, const std::string& full, const solidesEntryField& field);
  void closeDialog(const base::Context& ctx);
};

// A dialog's alerts in place of a fixed message.
base::Error dialogSays(std::string_view message, const solidesDialog& d);

// The Sólides form's preparation script, run before every discovery in the
// marks world, where what it leaves out is kept.
const std::string& solidesPrepareScript();

// The widgets hook of the curriculum form.
class solidesWidgets : public widgets {
 public:
  std::vector<control> controls(filler& f, std::vector<control> discovered) override;
  std::optional<FieldResult> fill(const base::Context& ctx, filler& f, std::string_view in, const control& c,
                                  const FieldResult& described) override;
};

// Leaves a field blank for review with an optional reason.
FieldResult solidesSkip(FieldResult r, std::string_view err = {});

std::optional<FieldResult> fillMasked(const base::Context& ctx, filler& f, std::string_view in, const control& c,
                                      const FieldResult& described);
FieldResult fillSkill(const base::Context& ctx, filler& f, std::string_view in, const std::string& skill,
                      const control& c, const FieldResult& described);
base::Status chooseRadio(const base::Context& ctx, filler& f, const std::string& group, const option& o);

std::optional<FieldResult> fillSummary(const base::Context& ctx, filler& f, std::string_view in, const control& c,
                                       const FieldResult& described);
FieldResult fillAddress(const base::Context& ctx, filler& f, std::string_view in, const control& c,
                        const FieldResult& described);

struct solidesAddr {
  std::string Sig;
  int64_t Cities = -1;
};
KESTROVA_JSON(solidesAddr, M("sig", &Self::Sig), M("cities", &Self::Cities))
solidesAddr solidesAddress(const base::Context& ctx, const cdp::Page& page);
void waitCEP(const base::Context& ctx, const cdp::Page& page, const solidesAddr& before);

struct solidesMulti {
  std::string ID;
  std::string Label;
  bool Required = false;
  std::string Value;
  bool Open = false;
  std::vector<option> Options;
};
KESTROVA_JSON(solidesMulti, M("id", &Self::ID), M("label", &Self::Label), M("required", &Self::Required),
              M("value", &Self::Value), M("open", &Self::Open), M("options", &Self::Options))
std::vector<solidesMulti> solidesMultis(const base::Context& ctx, const cdp::Page& page);
FieldResult fillMulti(const base::Context& ctx, filler& f, const control& c, const FieldResult& described);
void closeMulti(const base::Context& ctx, filler& f, const std::string& id);

}  // namespace kestrova::apply
