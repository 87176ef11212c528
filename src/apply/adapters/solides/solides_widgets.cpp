// The Sólides curriculum's about text, the address that its CEP lookup
// fills, and its multi-select widgets of chips and a dropdown of boxes.
#include <algorithm>

#include "apply/adapters/solides/solides_internal.h"
#include "apply/answers/label.h"
#include "apply/fields/text_field.h"
#include "apply/fields/value.h"
#include "apply/page/element.h"
#include "apply/page/preamble.h"
#include "apply/step/choice_field.h"
#include "base/format.h"
#include "base/text.h"

namespace kestrova::apply {
namespace {

constexpr base::Duration kAddrPoll = 200 * base::Millisecond;
// A lookup that leaves the address as it was costs this whole wait.
constexpr base::Duration kAddrChange = 6 * base::Second;
constexpr base::Duration kCitiesLoad = 5 * base::Second;
constexpr base::Duration kMultiPoll = 150 * base::Millisecond;
constexpr base::Duration kMultiOpen = 3 * base::Second;
constexpr base::Duration kMultiClick = 250 * base::Millisecond;
constexpr base::Duration kCloseWait = 1 * base::Second;
constexpr base::Duration kClosePoll = 100 * base::Millisecond;

// Returns province, district and street joined as one signature, where a missing input counts as
// empty text, and the number of city options, or -1 when there is no city select.
const std::string& addressScript() {
  static const std::string s = pageFunction("", R"JS(
  var val = function (n) {
    var el = document.querySelector("[name='" + n + "']");
    return el ? String(el.value || "") : "";
  };
  var city = document.querySelector("select[name='other.city']");
  return {sig: [val("other.province"), val("other.district"), val("other.street")].join("|"),
          cities: city ? city.options.length : -1};)JS");
  return s;
}

// Lists the widgets that are shown. Options are read only while a widget's dropdown is shown, so a
// closed one has an empty list and must be opened first. The select-all box is left out, since
// clicking it would change the other boxes too.
const std::string& multisScript() {
  static const std::string s = pageFunction("", R"JS(
  var out = [];
  document.querySelectorAll("form [data-testid=multiSelect-component]").forEach(function (w) {
    if (!shown(w)) return;
    var p = w.querySelector("p");
    var label = p ? textOf(p) : "";
    var chips = [];
    w.querySelectorAll("[data-testid=chips-container] > div").forEach(function (c) {
      if (c.id === "chip-more-items") return;
      var cp = c.querySelector("p");
      var t = textOf(cp || c);
      if (t) chips.push(t);
    });
    var dd = w.querySelector("[data-testid=dropdown-options]");
    var open = !!dd && shown(dd);
    var options = [];
    if (open) {
      dd.querySelectorAll("input[type=checkbox]").forEach(function (b) {
        if (b.getAttribute("data-testid") === "select-all-option") return;
        var ls = b.labels ? Array.prototype.slice.call(b.labels) : [];
        var text = ls.map(function (l) { return textOf(l); }).filter(function (t) { return t; }).join(" ");
        options.push({id: idOf(b), click: idOf(ls.length ? ls[0] : b), label: text || String(b.id || ""),
                      value: String(b.id || ""), checked: !!b.checked});
      });
    }
    out.push({id: idOf(w), label: label, required: label.indexOf("*") >= 0, value: chips.join(", "),
              open: open, options: options});
  });
  return {list: out};)JS");
  return s;
}

// Sends the whole press sequence to the body, so that a listener on the document for any of the
// three events sees a click outside the widget.
const std::string& outsideClickScript() {
  static const std::string s = pageFunction("", R"JS(
  ["mousedown", "mouseup", "click"].forEach(function (t) {
    document.body.dispatchEvent(new MouseEvent(t, {bubbles: true, cancelable: true, view: window}));
  });
  return true;)JS");
  return s;
}

// Matches the object the script returns, whose "list" key must stay the same in both places.
struct multiList {
  std::vector<solidesMulti> List;
};
KESTROVA_JSON(multiList, M("list", &Self::List))

std::optional<solidesMulti> multiOf(const base::Context& ctx, const cdp::Page& page, const std::string& id) {
  // The page is read anew on each call, so the entry can be moved out of the temporary list. A
  // widget that is no longer shown is not found.
  for (solidesMulti& m : solidesMultis(ctx, page)) {
    if (m.ID == id) return std::move(m);
  }
  return std::nullopt;
}

}  // namespace

std::optional<FieldResult> fillSummary(const base::Context& ctx, filler& f, std::string_view in, const control& c,
                                       const FieldResult& described) {
  sourced w = f.want(in, described.Label, c);
  // The profile's summary stands in only when there is no answer. With neither, nullopt is
  // returned and the page is not touched.
  if (w.empty()) w = sourced{base::TrimSpace(f.app.Profile.Basics.Summary), "profile"};
  if (w.empty()) return std::nullopt;
  // Cut before typing, so that the value reported is the one typed.
  if (c.MaxLength > 0) w.value = truncate(w.value, c.MaxLength);
  base::Result<element> e = el(ctx, f.page, f.destination, c.ID);
  if (!e) return solidesSkip(described, e.error().Message());
  const shownCheck same = [](std::string_view shown, std::string_view typed) { return sameText(shown, typed); };
  if (base::Status st = typeIntoAs(ctx, f.page, keyPace{f.KeyMin, f.KeyMax}, *e, w.value, true, same, c); !st) {
    return solidesSkip(described, st.error().Message());
  }
  FieldResult r = described;
  r.Value = w.value;
  r.Source = w.source;
  return r;
}

solidesAddr solidesAddress(const base::Context& ctx, const cdp::Page& page) {
  std::optional<base::json::Value> v = solidesCall(ctx, page, addressScript());
  solidesAddr out;
  // A failed or partly decoded read gives a default address rather than a half-filled one.
  if (!v || !v->is_object() || !base::json::Unmarshal(v->dump(), out)) return solidesAddr{};
  return out;
}

// The caller must take `before` ahead of entering the CEP; taken later, it may already hold the
// new address and the wait would run out.
void waitCEP(const base::Context& ctx, const cdp::Page& page, const solidesAddr& before) {
  const bool changed = solidesPoll(ctx, kAddrChange, kAddrPoll, [&] {
    // Read directly and not through solidesAddress, whose default on a failed read could differ
    // from `before` and pass for a change.
    std::optional<base::json::Value> v = solidesCall(ctx, page, addressScript());
    solidesAddr now;
    return v && v->is_object() && base::json::Unmarshal(v->dump(), now) && now.Sig != before.Sig;
  });
  // Without a change there are no new cities to wait for. After one, the wait ends as soon as the
  // option count is not 1, so a missing select (-1) does not hold it up; running out of time is no
  // error.
  if (!changed) return;
  (void)solidesPoll(ctx, kCitiesLoad, kAddrPoll, [&] { return solidesAddress(ctx, page).Cities != 1; });
}

FieldResult fillAddress(const base::Context& ctx, filler& f, std::string_view in, const control& c,
                        const FieldResult& described) {
  // The lookup may have changed the control's value and options, so it is discovered again by id;
  // the caller's copy serves if that fails.
  control fresh = c;
  bool found = false;
  if (base::Result<std::vector<control>> all = f.discover(ctx)) {
    for (const control& x : *all) {
      if (x.ID == c.ID) {
        fresh = x;
        found = true;
        break;
      }
    }
  }
  const std::string shown = base::TrimSpace(read(ctx, f.page, fresh));
  FieldResult r = described;
  // A value already shown is kept when the control was not found again, or when keeps accepts it.
  // An empty control is filled either way, from the old copy if need be.
  if (found || shown.empty()) {
    r.Options = optionLabels(fresh.Options);
    if (shown.empty() || !f.keeps(in, described.Label, fresh)) {
      if (fresh.Kind == "text") return f.fillText(ctx, in, fresh, r);
      return fillChoice(ctx, f, *f.choicesOn(), in, fresh, r);
    }
  }
  r.Value = shown;
  r.Source = std::string(SourceSite);
  return r;
}

std::vector<solidesMulti> solidesMultis(const base::Context& ctx, const cdp::Page& page) {
  return solidesRead<multiList>(ctx, page, multisScript()).List;
}

// Does nothing to a closed widget, so it can be called on every way out. A widget that has gone
// from the page counts as closed.
void closeMulti(const base::Context& ctx, filler& f, const std::string& id) {
  std::optional<solidesMulti> m = multiOf(ctx, f.page, id);
  if (!m || !m->Open) return;
  (void)solidesCall(ctx, f.page, outsideClickScript());
  const bool closed = solidesPoll(ctx, kCloseWait, kClosePoll, [&] {
    std::optional<solidesMulti> now = multiOf(ctx, f.page, id);
    return !now || !now->Open;
  });
  // Clicking the widget itself is the second try, made only while it is still open and the context
  // is live; ctx.Err() is true until cancellation.
  if (!closed && ctx.Err()) (void)apply::click(ctx, f.page, f.destination, id);
}

FieldResult fillMulti(const base::Context& ctx, filler& f, const control& c, const FieldResult& described) {
  const std::string id = c.ID;
  // For failures from the opening click onwards: the dropdown is closed before the skip is
  // reported, so it does not stay open over the form.
  auto skip = [&](std::string_view err) {
    closeMulti(ctx, f, id);
    return solidesSkip(described, err);
  };
  // A drafted value (under a confirmed plan, the plan's) before the
  // answer bank's.
  const sourced drafted = f.want(described.Intent, described.Label, c);
  const bool fromDraft = drafted.source == SourceDraft;
  // Only a draft is taken from want; a value from another source is dropped in favour of the
  // bank's exact match on the label.
  auto [answer, found] = fromDraft ? std::pair{drafted.value, true} : f.res.bankExact(described.Label);
  answer = base::TrimSpace(answer);
  if (!found || answer.empty()) {
    FieldResult r = described;
    // With no answer, chips already on the page are reported as the site's own value; an empty
    // required widget is marked for review.
    if (!base::TrimSpace(c.Value).empty()) {
      r.Value = base::TrimSpace(c.Value);
      r.Source = std::string(SourceSite);
      return r;
    }
    r = solidesSkip(described);
    r.NeedsReview = described.NeedsReview || c.Required;
    return r;
  }
  if (base::Status st = apply::click(ctx, f.page, f.destination, id); !st) return skip(st.error().Message());
  std::optional<solidesMulti> m;
  const bool open = solidesPoll(ctx, kMultiOpen, kMultiPoll, [&] {
    // The last read stays in m, so once the wait succeeds it holds the open widget and its
    // options.
    m = multiOf(ctx, f.page, id);
    return m && m->Open;
  });
  if (!open) return skip(ctx.Err() ? "its options did not open" : "cancelled");
  // The labels are fixed here, since the picked indexes refer to this order for the rest of the
  // method.
  const std::vector<std::string> labels = [&] {
    std::vector<std::string> l;
    for (const option& o : m->Options) l.push_back(o.Label);
    return l;
  }();
  FieldResult r = described;
  r.Options = optionLabels(m->Options);
  const std::vector<int64_t> picked = multiPick(answer, labels);
  if (picked.empty()) {
    FieldResult s = skip(base::Sprintf("answer %q matches no option", answer));
    s.Options = r.Options;
    return s;
  }
  // Goes through the unpicked options too, so a box ticked earlier is cleared: picking 0 and 2 of
  // three also unticks 1.
  for (size_t i = 0; i < labels.size(); ++i) {
    const bool want = std::find(picked.begin(), picked.end(), static_cast<int64_t>(i)) != picked.end();
    // At most two clicks for each option: read, click, read, click, read, then give up. Reading
    // first means a box already right is not clicked.
    for (int clicks = 0;; ++clicks) {
      std::optional<solidesMulti> now = multiOf(ctx, f.page, id);
      // Options are addressed by index, so a shorter list or another label at this place stops the
      // work before a wrong box is clicked. A dropdown that closed has no options and ends here
      // too.
      if (!now || now->Options.size() < labels.size() || now->Options[i].Label != labels[i]) {
        return skip("its options changed");
      }
      if (now->Options[i].Checked == want) break;
      if (clicks == 2) return skip(base::Sprintf("%q did not toggle", labels[i]));
      const option& o = now->Options[i];
      if (base::Status st = apply::click(ctx, f.page, f.destination, o.Click.empty() ? o.ID : o.Click); !st) {
        return skip(st.error().Message());
      }
      // Gives the page time to show the new state; read too early, the box would look unchanged
      // and be clicked back.
      if (!base::SleepFor(ctx, kMultiClick)) return skip("cancelled");
    }
  }
  closeMulti(ctx, f, id);
  std::vector<std::string> chosen;
  // The names are joined in the answer's order, which may differ from the page's.
  for (int64_t i : picked) chosen.push_back(labels[static_cast<size_t>(i)]);
  r.Value = base::Join(chosen, ", ");
  r.Source = fromDraft ? std::string(SourceDraft) : std::string("answer_bank");
  return r;
}

}  // namespace kestrova::apply
