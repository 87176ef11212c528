// Phone numbers by country: splitting international numbers, the national
// part, and whether the country picker must change.
#include "apply/engine/phone.h"

#include <gtest/gtest.h>

#include <vector>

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
