/*
 * Binds small value records to JSON keys and declares the curriculum steps that read and act on
 * them. gupyResume ties it together: its const readers return records by value, so a record is a
 * snapshot, and code that has changed the page since must look again. Entries are addressed by
 * section and index, and fields inside them by name, with a position where names repeat. Adding an
 * entry is split from filling it: addEntry takes a callback that receives the index. gupyWidgets
 * stands apart from this and carries the ZIP pause into the general widget hook.
 */
#pragma once
// The Gupy curriculum editor's record and the entry-form machinery its
// sections use: entry forms, option lists, searchable lists with the
// dialog that adds an option by name, skills and the ZIP code.
#include <string>
#include <string_view>
#include <vector>

#include "apply/adapters/gupy/gupy_internal.h"
#include "apply/fields/text_field.h"

namespace kestrova::apply {

// The ids are plain strings, not handles to elements; an empty string and a zero are the defaults
// before decoding.
struct gupyField {
  std::string ID;
  std::string Click;
  std::string Name;
  std::string Value;
  bool Disabled = false;
  bool Checked = false;
  int64_t Max = 0;
};
// The quoted names are the JSON contract: a member can be renamed as long as its key stays, while
// a changed key must change in whatever writes the JSON too.
KESTROVA_JSON(gupyField, M("id", &Self::ID), M("click", &Self::Click), M("name", &Self::Name),
              M("value", &Self::Value), M("disabled", &Self::Disabled), M("checked", &Self::Checked),
              M("max", &Self::Max))

struct gupyEntry {
  // Order matters, since field() counts among equal names: with "date", "school", "date" here,
  // field("date", 1) is the third item.
  std::vector<gupyField> Fields;
  std::string Remove;
  // Tells an entry that is absent from one that exists with no fields; a default-built record
  // counts as absent.
  bool found = false;
  // The nth field (from 0) of that name.
  std::optional<gupyField> field(std::string_view name, int nth) const;
};
KESTROVA_JSON(gupyEntry, M("fields", &Self::Fields), M("remove", &Self::Remove), M("found", &Self::found))

struct gupyOption {
  std::string ID;
  std::string Key;
  std::string Label;
};
KESTROVA_JSON(gupyOption, M("id", &Self::ID), M("key", &Self::Key), M("label", &Self::Label))

struct gupyOptions {
  // Keeps a closed list apart from an open one that offers nothing, as Options is empty in both.
  bool Open = false;
  std::vector<gupyOption> Options;
  std::string Add;
  std::string Value;
};
KESTROVA_JSON(gupyOptions, M("open", &Self::Open), M("options", &Self::Options), M("add", &Self::Add),
              M("value", &Self::Value))

struct gupyNameDialog {
  bool Open = false;
  std::string Input;
  std::string Add;
  std::string Cancel;
};
KESTROVA_JSON(gupyNameDialog, M("open", &Self::Open), M("input", &Self::Input), M("add", &Self::Add),
              M("cancel", &Self::Cancel))

struct gupySkills {
  std::string Input;
  std::string Add;
  std::string Save;
  int64_t N = 0;
  std::string Title;
  bool Saving = false;
};
KESTROVA_JSON(gupySkills, M("input", &Self::Input), M("add", &Self::Add), M("save", &Self::Save), M("n", &Self::N),
              M("title", &Self::Title), M("saving", &Self::Saving))

using entryFill = std::function<base::Status(const base::Context& ctx, int64_t index)>;

// An aggregate with no constructor: reordering the data members changes what positional
// initialisers mean.
struct gupyResume {
  cdp::Page page;
  // Held by reference, so the filler must outlive this struct, and the struct cannot be assigned
  // to.
  filler& f;
  std::string api;
  gupyWords words;
  gupyPauses pauses;

  // Asks again at each call and keeps no copy of the view, so two calls around a click can differ.
  gupyResumeView look(const base::Context& ctx) const { return gupyResumeLook(ctx, page, words); }
  gupyResumeView settled(const base::Context& ctx) const;
  // Gives only yes or no, unlike the steps that return a Status; the caller has to supply its own
  // reason when it is false.
  bool open(const base::Context& ctx, const std::string& section);
  base::Status save(const base::Context& ctx, const std::string& section);
  base::Status goOn(const base::Context& ctx, const gupyResumeView& v);

  gupyEntry entry(const base::Context& ctx, std::string_view section, int64_t index) const;
  base::Status addEntry(const base::Context& ctx, std::string_view section, int64_t index, const entryFill& fill);
  std::optional<gupyField> enabled(const base::Context& ctx, std::string_view section, int64_t index,
                                   std::string_view name, int nth);
  // Takes no nth, unlike enabled, choose and holds, so a caller cannot ask for the second field of
  // a repeated name here.
  base::Status typeField(const base::Context& ctx, std::string_view section, int64_t index, std::string_view name,
                         std::string_view text);
  gupyOptions options(const base::Context& ctx, const std::string& tag) const;
  base::Status choose(const base::Context& ctx, std::string_view section, int64_t index, std::string_view name,
                      int nth, const std::vector<std::string>& keys, const std::vector<std::string>& labels);
  // The caller passes the test for the value, so a page that writes the same value in another form
  // can still be accepted.
  base::Status holds(const base::Context& ctx, std::string_view section, int64_t index, std::string_view name,
                     int nth, const std::function<bool(const std::string&)>& accept);
  base::Status search(const base::Context& ctx, std::string_view section, int64_t index, std::string_view name,
                      std::string_view wanted);
  gupyNameDialog nameDialog(const base::Context& ctx) const;
  base::Status addByName(const base::Context& ctx, std::string_view name);
  void closeDialog(const base::Context& ctx);

  base::Status history(const base::Context& ctx);
  base::Status date(const base::Context& ctx, std::string_view section, int64_t index, int nth, const gupyDate& d);
  // The three fill methods start with the context and index of entryFill; a lambda that captures
  // the remaining data turns each into the callback addEntry takes.
  base::Status fillCourse(const base::Context& ctx, int64_t index, const gupyCourse& c);
  base::Status fillJob(const base::Context& ctx, int64_t index, const gupyRole& r);
  base::Status fillLanguage(const base::Context& ctx, int64_t index, std::string_view name, std::string_view level);

  gupySkills lookSkills(const base::Context& ctx) const;
  void skills(const base::Context& ctx);
  base::Status addSkill(const base::Context& ctx, std::string_view skill, int64_t wanted);
  base::Status saveSkills(const base::Context& ctx);

  // Element and key helpers.
  base::Result<element> find(const base::Context& ctx, const std::string& id) const;
  base::Status press(const base::Context& ctx, std::string_view key) const;
  base::Status typeInto(const base::Context& ctx, const std::string& id, std::string_view text) const;
};

// The ZIP-code hook of the personal-data section; `zipPause` after the
// fields the zip code brings show.
class gupyWidgets : public widgets {
 public:
  // Explicit, so that a bare duration never turns into a widget hook by conversion.
  explicit gupyWidgets(base::Duration zipPause) : zipPause_(zipPause) {}
  // Hands the controls back unchanged and in the same order; this hook neither adds nor hides a
  // control. The cast only marks the parameter as unused.
  std::vector<control> controls(filler& f, std::vector<control> discovered) override { (void)f; return discovered; }
  std::optional<FieldResult> fill(const base::Context& ctx, filler& f, std::string_view in, const control& c,
                                  const FieldResult& described) override;

 private:
  base::Duration zipPause_;
};

// Takes the pause as an argument and needs no gupyWidgets object to be called.
std::optional<FieldResult> fillGupyZip(const base::Context& ctx, filler& f, const element& e, const control& c,
                                       const FieldResult& described, base::Duration pause);

}  // namespace kestrova::apply
