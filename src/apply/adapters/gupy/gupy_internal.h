#pragma once
// The Gupy filler's parts as its files share them: the page reads, the
// button plan and the send, and the curriculum editor.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "apply/adapters/gupy/gupy.h"
#include "apply/page/element.h"
#include "apply/step/filler.h"
#include "base/json.h"

namespace kestrova::apply {

// Every page read is one script evaluation with this limit.
inline constexpr base::Duration kGupyRead = 5 * base::Second;

// The state of a Gupy page (the zero view when it cannot be read).
struct gupyView {
  bool ContactReminder = false;
  std::string URL;
  bool SignIn = false;
  bool App = false;
  std::string Apply;
  bool Busy = false;
  std::string Done;
  std::string NeedsYou;
  std::string Sig;
  std::string Errors;
};
KESTROVA_JSON(gupyView, M("contactReminder", &Self::ContactReminder), M("url", &Self::URL),
              M("signIn", &Self::SignIn), M("app", &Self::App), M("apply", &Self::Apply), M("busy", &Self::Busy),
              M("done", &Self::Done), M("needsYou", &Self::NeedsYou), M("sig", &Self::Sig),
              M("errors", &Self::Errors))

// Calls a page function with JSON arguments under the read limit and
// decodes its result; the empty record on any failure.
template <typename T>
T gupyRead(const base::Context& ctx, const cdp::Page& page, const std::string& fn,
           const std::vector<base::json::Value>& args = {}) {
  auto [c, cancel] = base::WithTimeout(ctx, kGupyRead);
  base::Result<base::json::Value> v = page.CallFunction(c, fn, args);
  cancel();
  T out{};
  if (!v || !v->is_object()) return out;
  if (!base::json::Unmarshal(v->dump(), out)) return T{};
  return out;
}

gupyView gupyLook(const base::Context& ctx, const cdp::Page& page);

// The element with the marker, within the run's destination.
std::optional<element> gupyEl(const base::Context& ctx, const cdp::Page& page, const std::string& id);
destinationTest gupyDestination(const base::Context& ctx);

// The requests the run's guard blocked under the API base, oldest first.
std::vector<std::string> gupyBlockedBy(const base::Context& ctx, std::string_view api);

// A button the step can leave by, and whether it sends the application.
struct gupyButton {
  element El;
  bool Final = false;
};

std::optional<gupyButton> gupyButtonPatterns(const base::Context& ctx, const cdp::Page& page,
                                             const std::string& finalPattern, const std::string& advancePattern,
                                             const std::vector<std::string>& finalSelectors,
                                             const std::vector<std::string>& nextSelectors);
std::optional<gupyButton> gupyButtonPlan(const base::Context& ctx, const cdp::Page& page, const recipePlan& plan);
std::optional<gupyButton> gupyAIButton(const base::Context& ctx, const cdp::Page& page);

struct gupyAdvanced {
  bool advanced = false;
  bool blocked = false;
};
// Clicks the button and watches the step change; a click whose request the
// guard held back ends the watch `blockedPause` later.
gupyAdvanced gupyAdvance(const base::Context& ctx, const cdp::Page& page, const element& button,
                         const std::string& sig, std::string_view api, base::Duration blockedPause);

base::Status gupyFinish(const base::Context& ctx, const cdp::Page& page, Result& result, const element& button,
                        std::string_view api, bool sendsOpen, const recipePlan& plan);

// The four curriculum words handed to the editor's page script.
struct gupyWords {
  std::string Start;
  std::string Save;
  std::string Cont;
  std::string Final;
  base::json::Value json() const;
};

struct gupySection {
  std::string Head;
  bool Open = false;
  std::string Save;
  bool Saving = false;
  std::vector<std::string> Errors;
};
KESTROVA_JSON(gupySection, M("head", &Self::Head), M("open", &Self::Open), M("save", &Self::Save),
              M("saving", &Self::Saving), M("errors", &Self::Errors))

struct gupyBlock {
  std::string Title;
  std::string Add;
  int64_t N = 0;
  bool Empty = false;
};
KESTROVA_JSON(gupyBlock, M("title", &Self::Title), M("add", &Self::Add), M("n", &Self::N), M("empty", &Self::Empty))

struct gupyResumeView {
  std::string Intro;
  bool Page = false;
  std::map<std::string, gupySection> Sections;
  std::map<std::string, gupyBlock> Blocks;
  int64_t Skills = -1;
  std::string Continue;
  std::string Toast;
};
KESTROVA_JSON(gupyResumeView, M("intro", &Self::Intro), M("page", &Self::Page), M("sections", &Self::Sections),
              M("blocks", &Self::Blocks), M("skills", &Self::Skills), M("cont", &Self::Continue),
              M("toast", &Self::Toast))

gupyResumeView gupyResumeLook(const base::Context& ctx, const cdp::Page& page, const gupyWords& words);
// Clicks the curriculum's introduction, `pause` after it shows, until the
// editor opens.
base::Status gupyOpenResume(const base::Context& ctx, const cdp::Page& page, const gupyWords& words,
                            base::Duration pause);
// Whether the editor stays shown for `stay`.
bool gupyResumeStays(const base::Context& ctx, const cdp::Page& page, const gupyWords& words, base::Duration stay);
// Walks the editor; true when it stopped at a required field left empty.
base::Result<bool> gupyCurriculum(const base::Context& ctx, const cdp::Page& page, Answerer* answerer,
                                  apply::Mode mode, std::string_view api, Result& result,
                                  const Applicant& applicant, const gupyWords& words, const gupyPauses& pauses);

// The interface-language text of the moment.
base::Error gupyErr(std::string_view en, std::string_view pt);

}  // namespace kestrova::apply
