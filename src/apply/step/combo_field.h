#pragma once
// Combo boxes and autocompletes: drawn selects that show their choices only
// once opened (role "combobox", listbox pop-ups, the "react-dropdown-select"
// widget), some only after text is typed. The box is opened, the options it
// shows are read, the one matching the wanted value is picked (typing to
// filter where the box takes text, trying other spellings of a country,
// then asking the AI with the options seen), clicked, and the box is read
// until it shows the pick.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apply/fields/choice_page.h"
#include "apply/step/filler.h"

namespace kestrova::apply {

// The finished result of a combo box; its Options are the labels the box
// showed when opened. Err texts: "answer %q matches no option", "pick
// option: " with the click error, "selection %q did not stick", the element
// errors.
FieldResult fillCombo(const base::Context& ctx, filler& f, choicePage& page, std::string_view in,
                      const control& c, FieldResult field);

// Picks every wanted label (labels of options the box listed) in a box
// that keeps several picks, and gives the field what the box holds after
// reading it back: the wanted labels it shows as chips (or in its text),
// joined by ", ", for review when fewer than wanted. None held: Err
// "selection %q did not stick" with the first label, or "pick option: "
// and the first click error.
FieldResult pickMany(const base::Context& ctx, filler& f, choicePage& page, const control& c,
                     const std::vector<std::string>& wanted, std::string_view source, FieldResult field);

// Opens the box (click, else focus) and gives the options shown within
// 700 ms, else within 400 ms after an ArrowDown. Errors: the element
// errors.
base::Result<std::vector<shownOption>> openCombo(const base::Context& ctx, choicePage& page, const control& c);

// The labels of the options, in order.
std::vector<std::string> labelsOf(const std::vector<shownOption>& opts);

// Reads the list every 100 ms until it shows an option or `timeout` has
// passed (a timeout of zero reads once); possibly none.
std::vector<shownOption> waitOptions(const base::Context& ctx, choicePage& page, const std::string& id,
                                     const std::string& selector, base::Duration timeout);

// The option of a drawn dropdown for the value: a place by name and region
// for location and city questions, else the intent's chooser; -1 for none.
int64_t pickDropdown(std::string_view in, std::string_view value, std::span<const std::string> labels);

// The label naming the value's place ("Campinas - SP" against "Campinas
// (SP)"): the one whose region the value also names, else the only label of
// that name; -1 for none or several.
int64_t dropdownPlace(std::string_view value, std::span<const std::string> labels);

// The first label whose first location part is the value's; -1 for none.
int64_t placeSuggestion(std::string_view value, std::span<const std::string> labels);

// Whether a box showing `now` (before the click: `before`) shows `label`,
// all normalised: it contains the label, or it changed to a shortened form
// of it.
bool shows(std::string_view now, std::string_view before, std::string_view label);

}  // namespace kestrova::apply
