// Phone numbers by country: splitting international numbers, the national
// part, and whether the country picker must change.
#include "apply/fields/phone.h"

#include <gtest/gtest.h>

#include <vector>

#include "apply/page/browser_testing.h"

namespace kestrova::apply {
namespace {

const std::map<std::string, std::string> kDial = {
    {"br", "55"}, {"us", "1"}, {"ca", "1"}, {"pt", "351"}, {"gb", "44"}, {"ag", "1268"}, {"ar", "54"},
};

TEST(Phone, NationalPart) {
  struct Case {
    const char* text;
    size_t n;
    const char* want;
  };
  const Case cases[] = {
      {"+55 11 91234-5678", 2, "11 91234-5678"},
      {"+1 (415) 555-0100", 1, "(415) 555-0100"},
      {"+1) - .415", 1, "415"},
      {"+351 912 345 678", 3, "912 345 678"},
      {"+3-5-1 912", 3, "912"},
      {"+12", 3, "+12"},  // fewer digits: whole
      {"", 2, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(nationalPart(c.text, c.n), c.want) << c.text;
}

TEST(Phone, Split) {
  struct Case {
    const char* value;
    std::vector<std::string> preferred;
    const char* country;
    const char* national;
  };
  const Case cases[] = {
      {"+55 11 91234-5678", {}, "br", "11 91234-5678"},
      {"  +5511912345678 ", {}, "br", "11912345678"},
      {"0055 21 2345 6789", {}, "br", "21 2345 6789"},
      {"+351 912 345 678", {}, "pt", "912 345 678"},
      {"00351912345678", {"br"}, "pt", "912345678"},
      {"+44 20 7946 0000", {}, "gb", "20 7946 0000"},
      {"0044  20 7946 0000", {}, "gb", "20 7946 0000"},
      // Equal codes: the preferred one, else the alphabetically smaller.
      {"+1 415 555 0100", {"us"}, "us", "415 555 0100"},
      {"+1 415 555 0100", {"ca"}, "ca", "415 555 0100"},
      {"+1 415 555 0100", {}, "ca", "415 555 0100"},
      {"+1 415 555 0100", {"", "us"}, "us", "415 555 0100"},
      {"+1 415 555 0100", {"gb", "us"}, "us", "415 555 0100"},
      // The longer code wins over a preferred shorter one.
      {"+1268 464 1234", {"us"}, "ag", "464 1234"},
      // Without a dialling code the value stays as it is.
      {"11 91234-5678", {"br"}, "", "11 91234-5678"},
      {"(415) 555-0100", {}, "", "(415) 555-0100"},
      {"5511912345678", {"br"}, "", "5511912345678"},
      // A code nobody in the table has.
      {"+7 495 123 4567", {}, "", "+7 495 123 4567"},
      {" +7 495", {}, "", " +7 495"},
  };
  for (const Case& c : cases) {
    auto [country, national] = splitPhone(c.value, kDial, c.preferred);
    EXPECT_EQ(country, c.country) << c.value;
    EXPECT_EQ(national, c.national) << c.value;
  }
}

TEST(Phone, Choice) {
  phoneCountry w{.Picker = true, .Selected = "us", .Dial = kDial};
  struct Case {
    const char* name;
    phoneCountry widget;
    const char* value;
    const char* home;
    phoneChoice want;
  };
  phoneCountry br = w;
  br.Selected = "br";
  phoneCountry empty{.Picker = true, .Selected = "us"};
  phoneCountry none = w;
  none.Picker = false;
  const Case cases[] = {
      {"international number, other country shown", w, "+55 11 91234-5678", "br",
       {"+55 11 91234-5678", "br", "11 91234-5678"}},
      {"international number, its country shown: no click", br, "+55 11 91234-5678", "br",
       {"11 91234-5678", "", ""}},
      {"US number, US shown", w, "+1 415 555 0100", "BR", {"415 555 0100", "", ""}},
      {"shown country breaks the tie of equal codes", w, "+1 415 555 0100", "", {"415 555 0100", "", ""}},
      {"home breaks the tie before the shown country", w, "+1 415 555 0100", "ca",
       {"+1 415 555 0100", "ca", "415 555 0100"}},
      {"Portuguese number with 00", w, "00351 912 345 678", "pt", {"00351 912 345 678", "pt", "912 345 678"}},
      {"national number, home Brazil", w, "11 91234-5678", "br", {"11 91234-5678", "br", "11 91234-5678"}},
      {"national number, home shown", br, "11 91234-5678", "BR", {"11 91234-5678", "", ""}},
      {"national number, home unknown", w, "912 345 678", "", {"912 345 678", "", ""}},
      {"national number, home not in the list", w, "912 345 678", "de", {"912 345 678", "", ""}},
      {"unknown international code keeps the value", w, "+7 495 123 4567", "br", {"+7 495 123 4567", "", ""}},
      {"no picker", none, "+55 11 91234-5678", "br", {"+55 11 91234-5678", "", ""}},
      {"empty country list", empty, "+55 11 91234-5678", "br", {"+55 11 91234-5678", "", ""}},
  };
  for (const Case& c : cases) {
    phoneChoice got = choosePhoneCountry(c.widget, c.value, c.home);
    EXPECT_EQ(got.text, c.want.text) << c.name;
    EXPECT_EQ(got.select, c.want.select) << c.name;
    EXPECT_EQ(got.national, c.want.national) << c.name;
  }
}

TEST(Phone, WidgetJSON) {
  phoneCountry w;
  base::Status st = base::json::Unmarshal(R"({"picker":true,"selected":"pt","dial":{"pt":"351","br":"55"}})", w);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_TRUE(w.Picker);
  EXPECT_EQ(w.Selected, "pt");
  EXPECT_EQ(choosePhoneCountry(w, "+351 912 345 678", "br").text, "912 345 678");
}

}  // namespace
}  // namespace kestrova::apply

namespace kestrova::apply {
namespace {

// The international telephone input widget as sites embed it: a flag shows
// the selected country, a click on it opens the list, a click on a country
// selects it a little later (as the real widget re-renders).
const char* kItiPage = R"(<!doctype html><html><body>
<div class="iti">
  <div class="iti__selected-country"><div class="iti__flag iti__us" id="flag"></div></div>
  <input id="tel" type="tel">
  <ul class="iti__country-list" id="list" hidden>
    <li class="iti__country" data-country-code="us"><span class="iti__dial-code">+1</span></li>
    <li class="iti__country" data-iso2="ca"><span class="iti__dial-code">+1</span></li>
    <li class="iti__country" data-iso2="br"><span class="iti__dial-code">+55</span></li>
    <li class="iti__country" data-iso2="pt" data-dial-code="351"></li>
    <li class="iti__country" data-iso2="br"><span class="iti__dial-code">+99</span></li>
  </ul>
</div>
<input id="plain" type="tel">
<script>
  window.clicks = 0;
  document.querySelector(".iti__selected-country").onclick = function () {
    var l = document.getElementById("list"); l.hidden = !l.hidden;
  };
  document.querySelectorAll(".iti__country").forEach(function (li) {
    li.onclick = function () {
      window.clicks++;
      var code = li.getAttribute("data-iso2") || li.getAttribute("data-country-code");
      document.getElementById("list").hidden = true;
      setTimeout(function () { document.getElementById("flag").className = "iti__flag iti__" + code; }, 200);
    };
  });
</script></body></html>)";

// A design-system phone input: a searchable country drop-down whose
// options carry their dialling code at the end of their label.
const char* kDesignSystemPage = R"(<!doctype html><html><body>
<div class="PhoneInput">
  <div data-component-name="Dropdown">
    <div role="combobox" id="trigger">US</div>
    <div id="menu" hidden>
      <div data-component-name="DropdownOptionsSearch"><input id="search"></div>
      <div id="options"></div>
    </div>
  </div>
  <input id="number" type="tel">
</div>
<script>
  window.selected = "US";
  window.optionClicks = 0;
  var countries = [["US", "United States +1"], ["CA", "Canada +1"], ["BR", "Brazil +55"], ["PT", "Portugal +351"]];
  var menu = document.getElementById("menu"), box = document.getElementById("options");
  document.getElementById("trigger").onclick = function () { menu.hidden = !menu.hidden; render(""); };
  document.getElementById("search").addEventListener("input", function (e) { render(e.target.value); });
  function render(q) {
    box.innerHTML = "";
    countries.forEach(function (c) {
      if (q && c[1].indexOf(q) < 0) return;
      var o = document.createElement("div");
      o.setAttribute("data-component-name", "DropdownOption");
      o.setAttribute("data-option-value", c[0]);
      o.setAttribute("aria-label", c[1]);
      if (c[0] === window.selected) o.setAttribute("aria-disabled", "true");
      o.textContent = c[1];
      o.onclick = function () {
        window.optionClicks++;
        window.selected = c[0];
        document.getElementById("trigger").textContent = c[0];
        menu.hidden = true;
      };
      box.appendChild(o);
    });
  }
</script></body></html>)";

class PhonePage : public testing::BrowserTest {
 protected:
  std::string handle(const cdp::Page& page, const std::string& id) {
    return Handle(page, "document.getElementById('" + id + "')");
  }
  std::string eval(const cdp::Page& page, const std::string& expr) {
    auto v = page.Evaluate(ctx_, "String(" + expr + ")");
    EXPECT_TRUE(v) << v.error().Message();
    return v && v->is_string() ? v->get<std::string>() : "";
  }
};

TEST_F(PhonePage, ReadsTheWidget) {
  cdp::Page page = Page(kItiPage);
  phoneCountry w = readPhoneCountry(ctx_, page, handle(page, "tel"));
  EXPECT_TRUE(w.Picker);
  EXPECT_EQ(w.Selected, "us");
  // The first entry of a code wins; a code without a dial-code text reads
  // its attribute.
  EXPECT_EQ(w.Dial, (std::map<std::string, std::string>{{"us", "1"}, {"ca", "1"}, {"br", "55"}, {"pt", "351"}}));
  EXPECT_FALSE(readPhoneCountry(ctx_, page, handle(page, "plain")).Picker);
}

TEST_F(PhonePage, InternationalWidget) {
  cdp::Page page = Page(kItiPage);
  std::string tel = handle(page, "tel");
  // The shown country already fits: no click, the national part.
  EXPECT_EQ(pickPhoneCountry(ctx_, page, tel, "+1 415 555 0100", "br"), "415 555 0100");
  EXPECT_EQ(eval(page, "window.clicks"), "0");
  // Another country: selected, and the national part once it shows.
  EXPECT_EQ(pickPhoneCountry(ctx_, page, tel, "+55 11 91234-5678", ""), "11 91234-5678");
  EXPECT_EQ(eval(page, "document.getElementById('flag').className"), "iti__flag iti__br");
  EXPECT_EQ(pickPhoneCountry(ctx_, page, tel, "00351 912 345 678", "br"), "912 345 678");
  EXPECT_EQ(eval(page, "document.getElementById('flag').className"), "iti__flag iti__pt");
  // A national number goes with the home country, typed as it stands.
  EXPECT_EQ(pickPhoneCountry(ctx_, page, tel, "11 91234-5678", "BR"), "11 91234-5678");
  EXPECT_EQ(eval(page, "document.getElementById('flag').className"), "iti__flag iti__br");
  EXPECT_EQ(eval(page, "window.clicks"), "3");
  // No widget: the value unchanged.
  EXPECT_EQ(pickPhoneCountry(ctx_, page, handle(page, "plain"), "+55 11 91234-5678", "br"), "+55 11 91234-5678");
}

TEST_F(PhonePage, DesignSystemDropdown) {
  cdp::Page page = Page(kDesignSystemPage);
  std::string number = handle(page, "number");
  // A national number with home Brazil: "+55" is searched, Brazil picked,
  // every digit typed.
  EXPECT_EQ(pickPhoneCountry(ctx_, page, number, "(11) 91234-5678", "br"), "11912345678");
  EXPECT_EQ(eval(page, "window.selected"), "BR");
  EXPECT_EQ(eval(page, "window.optionClicks"), "1");
  // Already showing that country: closed without a click, national digits.
  EXPECT_EQ(pickPhoneCountry(ctx_, page, number, "+55 21 2345 6789", ""), "2123456789");
  EXPECT_EQ(eval(page, "window.optionClicks"), "1");
  EXPECT_EQ(eval(page, "document.getElementById('menu').hidden"), "true");
  // A Brazilian number kept without "+".
  EXPECT_EQ(pickPhoneCountry(ctx_, page, number, "5511912345678", "br"), "11912345678");
  // An international number of another country.
  EXPECT_EQ(pickPhoneCountry(ctx_, page, number, "+351 912 345 678", "br"), "912345678");
  EXPECT_EQ(eval(page, "window.selected"), "PT");
  // Equal codes: the home country first.
  EXPECT_EQ(pickPhoneCountry(ctx_, page, number, "+1 415 555 0100", "ca"), "4155550100");
  EXPECT_EQ(eval(page, "window.selected"), "CA");
  // A national number without home Brazil is not this widget's to handle.
  EXPECT_EQ(pickPhoneCountry(ctx_, page, number, "912 345 678", "pt"), "912 345 678");
  EXPECT_EQ(eval(page, "window.selected"), "CA");
}

}  // namespace
}  // namespace kestrova::apply
