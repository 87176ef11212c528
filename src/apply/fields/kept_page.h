#pragma once
// The page work of the kept-tab field operations, reached by element
// marker: describing an element that discovery did not list, clearing a
// text box, a list or one ticked choice, which choices are ticked now, and
// the whole form as it stands. Every call first checks the tab's address
// against the destination test.
// These take no control record, so the engine's kept-tab code (which works
// on the answer side's records) and the page primitives stay apart.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "apply/page/discover.h"
#include "apply/page/run_context.h"
#include "base/context.h"
#include "base/errors.h"
#include "platform/cdp/page.h"

namespace kestrova::apply {

// The control record (as discovery's JSON) of the element with marker
// `ref`: a text area, a list with its options, a file input, a group of the
// radios or checkboxes sharing the input's name (or inside the element),
// any other input as a text box. Empty when the page has no such element or
// it is none of these.
base::Result<std::string> describeRef(const base::Context& ctx, const cdp::Page& page,
                                      const destinationTest& destination, const std::string& ref);

// Points at the text box with the gesture "type" and clears its text.
base::Status clearBox(const base::Context& ctx, const cdp::Page& page, const destinationTest& destination,
                      const std::string& id);

// Selects the list's option with an empty value (none when there is none;
// for a multiple list, unselects every option), then sends "input" and
// "change".
base::Status clearList(const base::Context& ctx, const cdp::Page& page, const destinationTest& destination,
                       const std::string& id);

// Unticks one ticked choice: a checkbox is clicked once; when it still
// reads as ticked (a radio always does) it is set unticked in the page and
// "input" and "change" are sent.
base::Status untick(const base::Context& ctx, const cdp::Page& page, const destinationTest& destination,
                    const std::string& id, bool checkbox);

// For each marker, whether its element reads as ticked now (checked,
// aria-checked or aria-pressed); false for an element that is gone.
base::Result<std::vector<bool>> tickedNow(const base::Context& ctx, const cdp::Page& page,
                                          const destinationTest& destination, const std::vector<std::string>& ids);

// A kept tab's form is read as it stands, whoever changed it: the read runs
// in an isolated world of the tab's own (`world`, a name the page never
// learns), which shares the document with the page but none of its
// objects, so no page script can change what the read sees beyond what the
// document holds (a prototype or global the page replaces is not the
// world's). The same world keeps a watch of where trusted input went, a
// hint of when each control was last worked on; it never decides what is
// read.

// Starts the watch in the tab's current document and in every later
// document of it.
base::Status watchEdits(const base::Context& ctx, const cdp::Page& page, const std::string& world);

// The form of a kept tab as it stands now.
struct formRead {
  // The control records (as discovery's JSON list) of every control under
  // the form's root, in page order: what discovery lists (a drawn combo box
  // showing nothing read from its list's picked option), then the earlier
  // read's controls the listing no longer gives.
  std::string Records;
  // The markers of those last ones: discovery, which every fill uses, does
  // not list them, so no fill can set them.
  std::set<std::string> Apart;
  // When trusted input last went to a control (or one of its options, or
  // its list), in milliseconds since the epoch, by the control's marker;
  // controls nothing was noted for are absent.
  std::map<std::string, int64_t> NotedAt;
};

// Reads the form under `where.Root` (its preparation script is not run: the
// read changes nothing the page shows) with `where.ChoiceButtons` as
// choice-button boxes. `listed` is an earlier read's Records (empty for
// none): each of its controls that the listing no longer gives is read as
// it holds now, found by its marker, else by its name and kind, so that no
// control is lost because the page changed its element. Checks the
// destination first.
base::Result<formRead> readForm(const base::Context& ctx, const cdp::Page& page, const destinationTest& destination,
                                const std::string& world, const discoverSpec& where, const std::string& listed = "");

}  // namespace kestrova::apply
