#pragma once
// The confirmed form held against the request that sends it. After the
// read before the submit's click found the form to be the review the user
// confirmed, what each of its named controls posts is given to the guard;
// a submit request that carries form fields (a GET's query, or a body
// encoded as urlencoded, multipart or text/plain form data, whichever the
// page set on the button's press) with a value another than that for one
// of those names is a form the page rewrote after the read (on the
// button's press, say) and is never sent. A request whose body is not form
// data (a page's script posting JSON) is not something these values can be
// held against.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "apply/guard/form_differs.h"
#include "base/json.h"

namespace kestrova::apply {

// One named control of the confirmed form: what it posts (every value, in
// order; none for a group with nothing ticked) and the field as the review
// shows it, for the refusal.
struct heldField {
  std::string Name;
  std::vector<std::string> Values;
  FormDifference Shown;  // Label, FieldType, Intent, Step, Ordinal and Want
};

// The posted fields of a request, by name (file parts left out): a GET's
// or HEAD's query, else its body read as its content type says; nullopt
// when the body is not form data or cannot be read. `request` is the
// DevTools record of the request (its method, address, headers and post
// data).
std::optional<std::map<std::string, std::vector<std::string>>> postedFields(const base::json::Value& request);

// Whether the posted fields carry one of the held names.
bool carriesHeld(const std::vector<heldField>& held, const std::map<std::string, std::vector<std::string>>& posted);

// Where the posted fields differ from the held ones: a held name the
// request carries with other values ("rewritten"). A name the request does
// not carry is not compared: no value the review did not show goes out
// under it.
std::vector<FormDifference> heldDifferences(const std::vector<heldField>& held,
                                            const std::map<std::string, std::vector<std::string>>& posted);

}  // namespace kestrova::apply
