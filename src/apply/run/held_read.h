#pragma once
// What the read of a form before a send's click gives the guard to hold the
// leaving request against: each named control's posted values, in page
// order, under the field the read showed for it.
#include <map>
#include <string>
#include <vector>

#include "apply/answers/records.h"
#include "apply/guard/held_fields.h"
#include "apply/step/drafts.h"

namespace kestrova::apply {

class heldRead {
 public:
  // Adds what `c` posts, read as `shown`, when the read can tell: a text
  // box's value, a list's picked options' values, a group's ticked ones
  // (none ticked: nothing). Drawn boxes, content-editable ones, button
  // boxes and files post through the page's own code or not by name, and
  // add nothing.
  void add(const control& c, const SnapshotField& shown);
  std::vector<heldField> take() && { return std::move(held_); }

 private:
  std::vector<heldField> held_;
  std::map<std::string, size_t> at_;  // controls sharing a name post one list, in page order
};

}  // namespace kestrova::apply
