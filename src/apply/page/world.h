#pragma once
// An isolated world of a tab: a script context of the program's own in the
// main frame's document. It shares the document with the page but none of
// its objects, so what a script keeps there (in a WeakMap by element, say)
// no page script can read or write, and a prototype or global the page
// replaces is not the world's. A world is asked for by name; the same name
// gives the same world while the document stands, and a new document a
// fresh one.
#include <cstdint>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "platform/cdp/page.h"

namespace kestrova::apply {

// The execution context of the world `name` in the tab's main frame.
base::Result<int64_t> worldContext(const base::Context& ctx, const cdp::Page& page, const std::string& name);

// Calls the function `declaration` with `args` as JSON values in the world
// `name`: its value; a script that throws gives an error wrapping
// cdp::ErrScript.
base::Result<base::json::Value> callInWorld(const base::Context& ctx, const cdp::Page& page,
                                            const std::string& name, const std::string& declaration,
                                            const std::vector<base::json::Value>& args);

}  // namespace kestrova::apply
