#pragma once
// The filler's primitives for touching the page: a control's element by its
// marker, what a control shows, person-like clicks, scrolling and waits.
// Every access first checks that the tab is still on an address the run may
// fill; every wait ends when the run's context does.
//
// These are free functions over the tab and the run's destination test, so
// the step filler, the board fillers and the stepper share them.
#include <functional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/errors.h"
#include "base/time.h"
#include "platform/cdp/page.h"

#include "apply/page/discover.h"
#include "apply/page/run_context.h"

namespace kestrova::apply {

// A browser element: a Runtime object handle in a tab.
struct element {
  cdp::Page page;
  std::string objectID;
};

// Moves the visible pointer of a watched run to an element with an action
// ("click" or "type"); without a pointer in the run context nothing moves.
// Never fails.
void point(const base::Context& ctx, const element& e, std::string_view action);

// An error (ErrRecipeNotAuthorized) when the tab has left the addresses the
// destination test allows; nothing to check without a test. A failure to
// read the tab's address is returned as it is.
base::Status checkDestination(const base::Context& ctx, const cdp::Page& page,
                              const destinationTest& destination);

// The element with marker `id`: ErrRecipeNotAuthorized off the destination,
// errFieldDisappeared when no element has it.
base::Result<element> el(const base::Context& ctx, const cdp::Page& page, const destinationTest& destination,
                         const std::string& id);

// The text the control shows now, by its kind; empty when it cannot be read.
std::string read(const base::Context& ctx, const cdp::Page& page, const control& c);

// Clicks an element like a person: scrolls it into view, moves the visible
// pointer, clicks it once with the left button (2 s limit). Only when that
// click did not reach the element does it fall back to the element's own
// click in the page, so a checkbox is never toggled twice.
base::Status clickEl(const base::Context& ctx, const element& e);

// The tab's address as the browser reports it (read within 5 s); empty when
// it does not.
std::string tabAddress(const base::Context& ctx, const cdp::Page& page);

// Waits, at most `limit`, until the page's document has finished loading; a
// page still loading, or between documents, is asked again. The context's
// error when it ends first; the limit passing is no error.
base::Status waitLoaded(const base::Context& ctx, const cdp::Page& page, base::Duration limit);

// el, then clickEl.
base::Status click(const base::Context& ctx, const cdp::Page& page, const destinationTest& destination,
                   const std::string& id);

// Scrolls the element into view (2 s limit); failures are ignored.
void scrollTo(const base::Context& ctx, const element& e);

// Waits `d`, or until the context ends (its error). A duration of zero or
// less gives the context's error at once.
base::Status sleep(const base::Context& ctx, base::Duration d);

// Waits between min (included) and max (excluded), uniformly; the minimum
// when it is not below the maximum.
base::Status sleepRand(const base::Context& ctx, base::Duration min, base::Duration max);

// A machine name as words: "-", ".", "[", "]" and "_" become blanks, and an
// upper-case letter after a lower-case one gets a blank before it.
std::string humanize(std::string_view name);

}  // namespace kestrova::apply
