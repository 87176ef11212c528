#include "apply/fields/field_page.h"

#include "apply/fields/date_field.h"
#include "apply/fields/phone.h"
#include "apply/fields/text_field.h"
#include "apply/page/discover.h"
#include "apply/page/element.h"

namespace kestrova::apply {
namespace {

constexpr std::string_view kMatchesScript = R"JS(function (sel) {
  try { return !!(this.matches && this.matches(sel)); } catch (e) { return false; }
})JS";

control asControl(const controlRef& c) { return {.ID = c.ID, .Kind = c.Kind, .Type = c.Type, .Value = c.Value}; }

class browserFieldPage : public fieldPage {
 public:
  browserFieldPage(cdp::Page page, destinationTest destination, keyPace pace)
      : page_(std::move(page)), destination_(std::move(destination)), pace_(pace) {}

  base::Result<std::string> controls(const base::Context& ctx, const listing& l) override {
    TRY_ASSIGN(std::vector<control> cs,
               discover(ctx, page_, destination_, {.Root = l.Root, .ChoiceButtons = l.ChoiceButtons, .Prepare = l.Prepare}));
    return base::json::Marshal(cs);
  }

  std::string read(const base::Context& ctx, const controlRef& c) override {
    return apply::read(ctx, page_, asControl(c));
  }

  base::Status typeText(const base::Context& ctx, const controlRef& c, std::string_view text, bool blur,
                        shownAs check, std::string_view full) override {
    TRY_ASSIGN(element e, el(ctx, page_, destination_, c.ID));
    const std::string whole(full);
    shownCheck test = [check, whole](std::string_view shown, std::string_view typed) {
      switch (check) {
        case shownAs::amount:
          return sameAmount(shown, typed);
        case shownAs::phone:
          return sameNumber("phone", shown, whole.empty() ? typed : std::string_view(whole));
        case shownAs::text:
          break;
      }
      return sameText(shown, typed);
    };
    return typeIntoAs(ctx, page_, pace_, e, text, blur, test, asControl(c));
  }

  base::Result<std::string> writeDate(const base::Context& ctx, const controlRef& c, std::string_view layout,
                                      base::Time date) override {
    TRY_ASSIGN(element e, el(ctx, page_, destination_, c.ID));
    return apply::writeDate(ctx, page_, pace_, e, layout, date, asControl(c));
  }

  bool matches(const base::Context& ctx, const controlRef& c, const std::string& selector) override {
    if (selector.empty()) return false;
    base::Result<element> e = el(ctx, page_, destination_, c.ID);
    if (!e) return false;
    base::Result<cdp::RemoteObject> r = page_.CallFunctionOn(ctx, e->objectID, std::string(kMatchesScript), {selector});
    return r && r->Value.is_boolean() && r->Value.get<bool>();
  }

  std::string phoneText(const base::Context& ctx, const controlRef& c, std::string_view number,
                        std::string_view home) override {
    // A box that cannot be reached is typed into as it stands; typing
    // reports the element error.
    base::Result<element> e = el(ctx, page_, destination_, c.ID);
    if (!e) return std::string(number);
    return pickPhoneCountry(ctx, page_, e->objectID, std::string(number), home);
  }

 private:
  cdp::Page page_;
  destinationTest destination_;
  keyPace pace_;
};

}  // namespace

std::unique_ptr<fieldPage> newFieldPage(const cdp::Page& page, destinationTest destination, base::Duration key_min,
                                        base::Duration key_max) {
  return std::make_unique<browserFieldPage>(page, std::move(destination),
                                            keyPace{.KeyMin = key_min, .KeyMax = key_max});
}

}  // namespace kestrova::apply
