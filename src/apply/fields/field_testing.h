#pragma once
// Test support for the field fillers: the shared headless Chromium of
// BrowserTest, a fixture box by its marker, a page expression's value as
// text, and a quick key pace (a filler's quick pace is in filler_testing.h).
#include <string>

#include "apply/fields/text_field.h"
#include "apply/page/browser_testing.h"
#include "apply/page/element.h"

namespace kestrova::apply::testing {

class FieldTest : public BrowserTest {
 protected:
  element box(const cdp::Page& p, const std::string& id) {
    base::Result<element> e = el(ctx_, p, nullptr, id);
    EXPECT_TRUE(e) << e.error().Message();
    return e ? *e : element{};
  }
  // A string result as it is, anything else as JSON.
  std::string eval(const cdp::Page& p, const std::string& js) {
    base::Result<base::json::Value> v = p.Evaluate(ctx_, js);
    EXPECT_TRUE(v) << v.error().Message();
    if (!v) return "";
    return v->is_string() ? v->get<std::string>() : v->dump();
  }
  keyPace fast{.KeyMin = base::Millisecond, .KeyMax = 2 * base::Millisecond};
};

}  // namespace kestrova::apply::testing
