#pragma once
// The page work of the kept-tab field operations, reached by element
// marker: describing an element that discovery did not list, clearing a
// text box, a list or one ticked choice, and which choices are ticked now.
// Every call first checks the tab's address against the destination test.
// These take no control record, so the engine's kept-tab code (which works
// on the answer side's records) and the page primitives stay apart.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// What the user changed in a kept tab is told apart from what its page's
// scripts change by the user's own act on that very control: the browser's
// editing step for a key, a paste or a drop (a page's execCommand makes
// none), a trusted click on a box or radio (a script's click() is not
// trusted), the user's key or pointer on any other control (a script's
// assignment fires no event, and an event a script dispatches is never
// trusted). An input event on a control the user's act did not go to is
// the page's, even while the user is typing elsewhere. The listener and
// what it noted live in an isolated world of the tab's own (`world`, a
// name the page never learns): the page shares the document with it but
// none of its objects, so no page script can read, forge or clear the
// marks.

// Starts noting the user's edits in the tab's current document and in
// every later document of it.
base::Status watchEdits(const base::Context& ctx, const cdp::Page& page, const std::string& world);

// One control the user edited, as the user's own last input there left it.
struct editMark {
  // The control's element marker; one of the watch's own for an element
  // that had none.
  std::string Ref;
  // When, in milliseconds since the epoch.
  int64_t AtMillis = 0;
  // The page has changed the control since (the tab shows something else).
  bool PageChanged = false;
  // What the user's input left: the text of a text box, a list's picked
  // options' labels joined by ", "; for a box or radio, the tick of each
  // control of its group by marker.
  std::optional<std::string> Value;
  std::vector<std::pair<std::string, bool>> Ticks;
};

// The controls edited in the current document since watchEdits, the last
// edit of each. An error when the tab cannot be asked, or when the watch is
// not running in its document (so the edits cannot be told).
base::Result<std::vector<editMark>> readEdits(const base::Context& ctx, const cdp::Page& page,
                                              const std::string& world);

}  // namespace kestrova::apply
