#pragma once
// The step filler's record keeping: one filler per run (or per page) holds
// every field result of the run in fill order, which control and which step
// each result belongs to, the reviewed answers a submit replays, and how
// each control is described (its label, field type, intent, answer key,
// scope and choices).
//
// A filler belongs to one run and is used by one thread.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apply/answers/records.h"
#include "apply/fields/choice_page.h"
#include "apply/fields/field_page.h"
#include "apply/fields/file_attach.h"
#include "apply/fields/value.h"
#include "apply/guard/form_differs.h"
#include "apply/guard/run_state.h"
#include "apply/step/formmap.h"
#include "base/context.h"
#include "base/time.h"
#include "platform/cdp/page.h"
#include "tasks/form_map.h"

namespace kestrova::apply {

// A text box that shows a list of suggestions as the user types.
struct autocomplete {
  std::string Input;    // selector of the text box
  std::string Options;  // selector of its suggestions
};

class filler;

// Where a control is in a form: its step and which of the step's controls
// with its draft key it is, from 0 in document order; -1 for unknown.
struct controlPlace {
  int64_t Step = -1;
  int64_t Ordinal = -1;
};

// A board's own widgets: the hook a form may carry for controls the
// general fillers do not know how to work.
class widgets {
 public:
  virtual ~widgets() = default;
  // The controls to use in place of the discovered ones: the hook may
  // drop, add or retype controls.
  virtual std::vector<control> controls(filler& f, std::vector<control> discovered) = 0;
  // The finished result of a control the hook handles; nullopt leaves the
  // control to the general fillers.
  virtual std::optional<FieldResult> fill(const base::Context& ctx, filler& f, std::string_view in,
                                          const control& c, const FieldResult& described) = 0;
};

// What an adapter tells the filler about a form (the members read here).
struct formSpec {
  // Selector of the form's root element; empty: the page body.
  std::string Root;
  // The wizard step (from 1) the adapter numbered this form as, by its own
  // count; 0: none (the run's step, else the filler's pages, stand).
  int64_t Step = 0;
  // Selector of boxes whose buttons form one choice question.
  std::string ChoiceButtons;
  // Text boxes with a suggestion list, the first matching pair wins.
  std::vector<autocomplete> Autocomplete;
  // Run once after a pass attached files (some forms change after an
  // upload); absent: nothing.
  std::function<void(const base::Context& ctx, const cdp::Page& page)> AfterFiles;
  // A prefilled control keeps its value unless a better answer exists.
  bool KeepFilled = false;
  // The board's widgets hook; absent: none.
  std::shared_ptr<widgets> Widgets;
  // Page script run before every listing of the controls.
  std::string Prepare;
  // How long a combo box may take to show a pick (at least the filler's
  // comboSettle, 1.5 s unless set, is always allowed).
  base::Duration ComboSettle{};
  // How long the page may take to settle before the step's first listing;
  // 0: the filler's own (8 s unless set).
  base::Duration Settle{};
};

inline constexpr base::Duration kSettlePoll = 300 * base::Millisecond;
// How often the fillers of a run list a settling page's controls: the
// engine puts its setting here; without one, kSettlePoll.
inline constexpr base::ContextKey<base::Duration> settlePollKey{"apply.settlePoll"};
inline constexpr base::Duration kSuggestionWait = 4 * base::Second;
inline constexpr base::Duration kComboTypedWait = 4 * base::Second;
inline constexpr base::Duration kComboSettle = 1500 * base::Millisecond;

// A filler for the kinds of control the text and date fillers do not take
// (choices, combo boxes, files): the intent, the control and its described
// result in, the finished result out.
using kindFiller = std::function<FieldResult(const base::Context& ctx, filler& f, std::string_view in,
                                             const control& c, FieldResult described)>;

// The key under which a reviewed field is replayed: field type, a zero
// byte, label.
std::string replayKey(std::string_view field_type, std::string_view label);

// The reviewed AI answers a submit gives back, by replay key and in order,
// and the keys of reviewed fields that needed review or had an error.
struct replayOf {
  std::map<std::string, std::deque<FieldResult>, std::less<>> replay;
  std::set<std::string, std::less<>> flagged;
};
replayOf newReplay(std::span<const FieldResult> reviewed);

// A field's question: its cleaned label, else its cleaned placeholder,
// else its name made readable when that holds a word (a control the page
// gives no words at all still reaches the review with a name).
std::string fieldLabel(const control& c);

// Whether a control is the pay period of a salary: a select, radio group
// or button group whose options name pay intervals, at least two different
// ones, with at most one option (a "Select" placeholder) naming none.
bool payPeriodChoice(const control& c);

// Whether the first non-blank of label and placeholder normalizes to
// exactly "name" or "nome".
bool bareName(std::string_view label, std::string_view placeholder);

// Whether any control classifies as a last-name field.
bool hasSurname(std::span<const control> controls);

// What `result` gives: every field in fill order, and copies of the
// required ones left blank.
struct filledFields {
  std::vector<FieldResult> Fields;
  std::vector<FieldResult> Unfilled;
};

class filler : public valueChooser {
 public:
  cdp::Page page;
  formSpec form;
  Applicant app;
  // Pauses after each typed chunk; FieldMin/FieldMax after each field written.
  base::Duration KeyMin = 20 * base::Millisecond;
  base::Duration KeyMax = 80 * base::Millisecond;
  base::Duration FieldMin = 150 * base::Millisecond;
  base::Duration FieldMax = 600 * base::Millisecond;
  // Control ids handled in the current step.
  std::set<std::string, std::less<>> done;
  // Every field result of the run, in fill order.
  std::vector<FieldResult> out;
  std::map<std::string, std::deque<FieldResult>, std::less<>> replay;
  std::set<std::string, std::less<>> flagged;
  // Element id (a control's and each of its options') to result index.
  std::map<std::string, int64_t, std::less<>> byEl;
  // Result index to the control id that produced it.
  std::map<int64_t, std::string> idAt;
  // The place of the control being filled, which its draft lookup reads;
  // shared with the lookup (useDrafts).
  std::shared_ptr<controlPlace> place = std::make_shared<controlPlace>();
  // The current step's controls' ordinals by control id (see controlPlace).
  std::map<std::string, int64_t, std::less<>> ordinals;
  // The current step's company and title controls of a repeated section
  // (two or more of one label) by control id: the entry each is, its
  // ordinal.
  std::map<std::string, size_t, std::less<>> entries;
  // The current step's controls that a confirmed plan has no draft for.
  std::vector<FormDifference> unlisted;
  // Where the current step's results begin in `out`.
  int64_t stepStart = 0;
  // Result index to its step index.
  std::map<int64_t, int64_t> stepOf;
  // Steps begun.
  int64_t pages = 0;
  // The document the current step was listed in (see documentOf).
  std::string document;
  // The user paused the run at least once.
  bool interrupted = false;
  // The index the current field's result will take.
  int64_t at = 0;
  // The current step has a last-name control.
  bool surname = false;
  // The current pass's salary control (not a pay-period choice), if any.
  std::optional<control> salaryControl;
  // Why the step's pay period does not fit its salary; empty when it fits
  // or the step has none. A salary field filled after its period gets it.
  std::string periodMismatch;
  // The AI form map of the current step.
  stepMap roles;
  // Lists the page's buttons and links that the step's AI form map should
  // also classify (set by the stepper). Absent: none.
  std::function<std::vector<pageControl>()> needControls;
  // How long to let a step's page settle before its first listing (0: 8 s).
  base::Duration settleFor{};
  // How often a settling page's controls are listed: the page has settled
  // once three listings in a row count the same controls.
  base::Duration settlePoll = kSettlePoll;
  // How long a text box's suggestion list may take to show what was typed.
  base::Duration suggestionWait = kSuggestionWait;
  // How long a combo box that takes text may take to list options for it.
  base::Duration comboTypedWait = kComboTypedWait;
  // How long a combo box may take to show a pick, at least (the form's
  // ComboSettle may give it longer).
  base::Duration comboSettle = kComboSettle;
  // How long a page may take to show a file handed to a file input.
  base::Duration attachWait = kAttachWait;
  // The addresses the run may act on; absent: every address.
  destinationTest destination;
  // Whether a text field is an open free-text question (closed questions
  // answered by a loose bank match are flagged for review). Absent: none is.
  std::function<bool(std::string_view label, std::string_view field_type)> openQuestion;

  // The page operations of the field fillers (typing, writing dates).
  std::shared_ptr<fieldPage> pageOps;
  // The page operations of choices, combo boxes and suggestion lists;
  // absent: made on `page` when needed (choicesOn).
  std::shared_ptr<choicePage> choiceOps;
  // Today's date for signing dates and start dates.
  const base::Clock* clock = &base::SystemClock();

  // Waits while the user has paused the run; true when it waited at all.
  // Absent: the run is never paused.
  std::function<bool(const base::Context&)> waitPaused;
  // Fills the controls that are neither text boxes nor date fields. Absent:
  // such a field is skipped (for review when required).
  kindFiller otherKinds;

  // Fills every control of the current step: lists the controls once the
  // page has settled, fills those not yet handled, and lists again (at most
  // three passes) for controls the page shows only after earlier answers.
  // A listing error ends the step with it; a cancelled run ends it after
  // the field being filled, with the context's error.
  base::Status fillStep(const base::Context& ctx);

  // The controls of the page in page order, as discovery lists them under
  // the form's root (after the form's preparation script); a listing error
  // as it comes, a list that does not decode "apply: decode fields: %w".
  base::Result<std::vector<control>> discover(const base::Context& ctx);

  // Fields and Unfilled, every field with Ref and Step set.
  filledFields result() const;

  // The intent of a control and its described result (Label, FieldType,
  // Required, Intent, Key, Country, Currency, Company, Options).
  std::pair<intent, FieldResult> describe(const control& c) const;

  // Numbers the step's labelled controls (`ordinals`) in document order.
  void numberControls(std::span<const control> cs);

  // The index of the current step, from 0: the step marker of the root
  // selector, else the run's step, else the steps begun.
  int64_t page0(const base::Context& ctx) const;

  // The earlier result of the current step that this control replaces: its
  // control is gone from the page (not in `present`) and it has the same
  // label and field type.
  std::optional<int64_t> redrawn(const std::set<std::string, std::less<>>& present, const control& c) const;

  // Points the result at the control and its options.
  void tag(const base::Context& ctx, int64_t index, const control& c);

  // Stores a field's result in place of an earlier one, or appends it, and
  // tags it. Gives its index.
  int64_t store(const base::Context& ctx, FieldResult r, std::optional<int64_t> earlier, const control& c);

  // Takes the next reviewed answer for a control into `cur` (none for file
  // controls). Gives the replay key.
  std::string takeReplay(const FieldResult& described, const control& c);

  // The review rules after a kind filler: a required closed question
  // answered by a loose bank match, and a field the reviewed run flagged
  // that is now blank or answered by the AI, need review.
  void review(FieldResult& r, const control& c, const std::string& key);

  // A text box or text area: the value from the applicant's data or the
  // AI, shaped for the box (bare salary amounts, maximum length), typed and
  // read back.
  FieldResult fillText(const base::Context& ctx, std::string_view in, const control& c, FieldResult field);
  // Notes, for the read before the click, the text a box showed right
  // after the fill typed `typed` for the field's value, where the box only
  // formatted it (see typedEcho).
  void noteEcho(const base::Context& ctx, std::string_view in, const control& c, const FieldResult& field,
                std::string_view typed);

  // The choice page operations: `choiceOps`, else ones on `page` at the
  // filler's key pace.
  std::shared_ptr<choicePage> choicesOn() const;

  // The form's suggestion-list pair whose Input selector the control's
  // element matches; none when none does (a selector the page cannot match
  // counts as no match).
  std::optional<autocomplete> autocompleteFor(const base::Context& ctx, const control& c) const;

  // A date field: the signing date, an earliest start date, or a date the
  // answer gives, written in the layout the field takes.
  FieldResult fillDate(const base::Context& ctx, std::string_view in, const control& c, FieldResult field);

  // The pay period of the step's salary (`payPeriodChoice`): the option
  // naming the salary's interval, chosen with the salary's source; when no
  // option names it, left for review with the reason, which the salary
  // gets too. Nullopt for any other control, for a period the user's
  // draft or a replayed review answers, and on a step without a salary.
  std::optional<FieldResult> fillPayPeriod(const base::Context& ctx, std::string_view in, const control& c,
                                           const FieldResult& described);

  // A field left blank while the page still holds the value it showed when
  // listed: that value is what the page would send, so it is reported as
  // the site's, for review (the applicant's data gave nothing for it).
  void keepHeld(const base::Context& ctx, const control& c, FieldResult& r);

  // A period label's month or year from the profile entry (role or school)
  // that the nearest company or school field before it in the step names;
  // nullopt for a label that names no period part.
  std::optional<std::string> periodFor(std::string_view label) const override;

  // The entry of the step's repeated work-experience section a control
  // is a field of (`entries`).
  std::optional<size_t> entryFor(std::string_view in, const control& c) const override;

 private:
  void settle(const base::Context& ctx, base::Duration wait);
  // Asks the AI form map about the step's unclear controls and the page
  // controls the stepper wants mapped; stores the answer in `roles`.
  void mapUnclear(const base::Context& ctx, std::span<const control> cs);
  // A pass over `controls` not yet done begins: field progress with what
  // the step has done and will have done after the pass.
  void beginPass(const base::Context& ctx, size_t controls);
  // The form's AfterFiles, when the pass attached files.
  void afterFiles(const base::Context& ctx, size_t files);
  // Fills one control, then reports field progress.
  void doControl(const base::Context& ctx, const std::set<std::string, std::less<>>& present, const control& c);
  void fillControl(const base::Context& ctx, const std::set<std::string, std::less<>>& present, const control& c);
  // The fields the current pass will have done (for field progress).
  int64_t passTotal = 0;
  std::optional<FieldResult> keepTyped(const base::Context& ctx, const control& c);
  // A radio group or checkbox group where the user ticked an option while
  // the run was paused: what is ticked now.
  std::optional<FieldResult> keepTicked(const base::Context& ctx, const control& c);
  FieldResult fill(const base::Context& ctx, const control& c);
};

// A filler for one run, paced by the run's Pace when its context carries
// one, waiting while the run's user pauses it and reporting its stages to
// the run. The reviewed results of the applicant are replayed only in a
// submit.
filler newFiller(const base::Context& ctx, const cdp::Page& page, Answerer* ans, bool submit,
                 const formSpec& form, const Applicant& app);

// Fills a single-page form: one step with a new filler. Gives what the
// step filled, also when it ended with an error.
std::pair<filledFields, base::Status> fillForm(const base::Context& ctx, const cdp::Page& page, Answerer* ans,
                                               bool submit, const formSpec& form, const Applicant& app);

}  // namespace kestrova::apply
