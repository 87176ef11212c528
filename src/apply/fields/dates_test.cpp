#include "apply/fields/dates.h"

#include "apply/fields/date_field.h"

#include <gtest/gtest.h>

#include "apply/fields/field_testing.h"
#include "i18n/i18n.h"

namespace kestrova::apply {
namespace {

base::Time day(int64_t y, int64_t m, int64_t d) {
  return base::Date(y, m, d, 0, 0, 0, 0, base::Location::UTC());
}

TEST(DateLayout, ReadsPlaceholdersAndLabels) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  const Case cases[] = {
      {"DD/MM/YYYY", "02/01/2006"},
      {"MM/DD/YYYY", "01/02/2006"},
      {"aaaa-mm-dd", "2006-01-02"},
      {"TT.MM.JJJJ", "02.01.2006"},
      {"dd/mm/yy", "02/01/06"},
      {"D/M/YYYY", "02/01/2006"},
      {"Date (DD/MM/YYYY)", "02/01/2006"},
      {"dd / mm / aaaa", "02/01/2006"},
      {"DD/MM-YYYY", ""},
      {"MM/YYYY/DD", ""},
      {"DD/DD/YYYY", ""},
      {"mm/yyyy", ""},
      {"Birth date", ""},
      // The tokens must stand alone, not end a longer word.
      {"xdd/mm/yyyy", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(dateLayout(c.text), c.want) << c.text;
}

TEST(DateFormat, KnowsWhichControlsTakeDates) {
  control native{.Kind = "text", .Type = "date"};
  dateFormatOf f = dateFormat(native);
  EXPECT_TRUE(f.isDate);
  EXPECT_EQ(f.layout, "2006-01-02");
  EXPECT_FALSE(f.guessed);

  control picker{.Kind = "text", .Type = "text", .Label = "Start", .Date = "react-datepicker"};
  f = dateFormat(picker);
  EXPECT_TRUE(f.isDate);
  EXPECT_EQ(f.layout, "01/02/2006");
  EXPECT_TRUE(f.guessed);

  picker.Placeholder = "DD/MM/YYYY";
  f = dateFormat(picker);
  EXPECT_EQ(f.layout, "02/01/2006");
  EXPECT_FALSE(f.guessed);

  control flat{.Kind = "text", .Type = "text", .Date = "flatpickr"};
  EXPECT_EQ(dateFormat(flat).layout, "2006-01-02");

  control generic{.Kind = "text", .Type = "text", .Date = "picker"};
  f = dateFormat(generic);
  EXPECT_TRUE(f.isDate);
  EXPECT_EQ(f.layout, "");
  EXPECT_FALSE(f.guessed);

  control labelled{.Kind = "text", .Type = "tel", .Label = "Birth date (dd.mm.yyyy)"};
  EXPECT_EQ(dateFormat(labelled).layout, "02.01.2006");

  control plain{.Kind = "text", .Type = "text", .Label = "City", .Date = "native"};
  EXPECT_FALSE(dateFormat(plain).isDate);
  control email{.Kind = "text", .Type = "email", .Placeholder = "DD/MM/YYYY"};
  EXPECT_FALSE(dateFormat(email).isDate);
  control select{.Kind = "select", .Type = "select", .Label = "Date (DD/MM/YYYY)", .Date = "picker"};
  EXPECT_FALSE(dateFormat(select).isDate);
}

TEST(DayFirst, FromLayoutElseLanguage) {
  EXPECT_TRUE(dayFirst("02/01/2006"));
  EXPECT_FALSE(dayFirst("01/02/2006"));
  EXPECT_TRUE(dayFirst("02.01.06"));
  i18n::Set("pt-BR");
  EXPECT_TRUE(dayFirst("2006-01-02"));
  EXPECT_TRUE(dayFirst(""));
  i18n::Set("en");
  EXPECT_FALSE(dayFirst("2006-01-02"));
  EXPECT_FALSE(dayFirst(""));
}

TEST(Ymd, RefusesImpossibleDates) {
  EXPECT_TRUE(ymd(2024, 2, 29).ok);
  EXPECT_FALSE(ymd(2023, 2, 29).ok);
  EXPECT_FALSE(ymd(2024, 4, 31).ok);
  EXPECT_FALSE(ymd(1899, 12, 31).ok);
  EXPECT_FALSE(ymd(2201, 1, 1).ok);
  EXPECT_TRUE(ymd(2200, 12, 31).ok);
  EXPECT_FALSE(ymd(2024, 13, 1).ok);
  EXPECT_FALSE(ymd(2024, 0, 1).ok);
  EXPECT_EQ(ymd(2024, 3, 5).date, day(2024, 3, 5));
}

TEST(ParseAnyDate, ReadsTheShapesPeopleWrite) {
  struct Case {
    std::string_view text;
    bool day_first;
    bool ok;
    base::Time want;
    bool day_given;
    bool swappable;
  };
  const Case cases[] = {
      {"2024-03-05", false, true, day(2024, 3, 5), true, false},
      {"05/03/2024", true, true, day(2024, 3, 5), true, true},
      {"05/03/2024", false, true, day(2024, 5, 3), true, true},
      {"13/05/2024", false, true, day(2024, 5, 13), true, false},
      {"05/13/2024", true, true, day(2024, 5, 13), true, false},
      {"05/05/2024", false, true, day(2024, 5, 5), true, false},
      {" 5 - 3 - 2024 ", true, true, day(2024, 3, 5), true, true},
      {"05/03/24", true, false, {}, false, false},
      {"123/03/2024", true, false, {}, false, false},
      {"03/2024", true, true, day(2024, 3, 1), false, false},
      {"2024-03", true, true, day(2024, 3, 1), false, false},
      {"13/2024", true, false, {}, false, false},
      {"5 de março de 2024", true, true, day(2024, 3, 5), true, false},
      {"March 5th, 2024", false, true, day(2024, 3, 5), true, false},
      {"5 mar. 2024", false, true, day(2024, 3, 5), true, false},
      {"5 de Março de 2024", true, true, day(2024, 3, 5), true, false},
      {"1º de setiembre del 2023", true, true, day(2023, 9, 1), true, false},
      {"dezembro 2025", true, true, day(2025, 12, 1), false, false},
      {"Monday, March 5, 2024", false, false, {}, false, false},
      {"March April 2024", false, false, {}, false, false},
      {"ma 2024", false, false, {}, false, false},
      {"March", false, false, {}, false, false},
      {"31/04/2024", true, false, {}, false, false},
      {"1899-12-31", true, false, {}, false, false},
      {"2024-03-05T10:30", true, true, day(2024, 3, 5), true, false},
      {"2024-03-05 10:30:00", true, true, day(2024, 3, 5), true, false},
      {"", true, false, {}, false, false},
      {"soon", true, false, {}, false, false},
  };
  for (const Case& c : cases) {
    parsedDate p = parseAnyDate(c.text, c.day_first);
    EXPECT_EQ(p.ok, c.ok) << c.text;
    if (!c.ok || !p.ok) continue;
    EXPECT_EQ(p.date, c.want) << c.text << " read as " << p.date;
    EXPECT_EQ(p.dayGiven, c.day_given) << c.text;
    EXPECT_EQ(p.swappable, c.swappable) << c.text;
  }
}

TEST(BusinessDay, SkipsWeekends) {
  EXPECT_EQ(businessDay(day(2024, 3, 2)), day(2024, 3, 4));  // Saturday
  EXPECT_EQ(businessDay(day(2024, 3, 3)), day(2024, 3, 4));  // Sunday
  EXPECT_EQ(businessDay(day(2024, 3, 1)), day(2024, 3, 1));  // Friday
}

TEST(StartDate, ReadsAvailabilityAnswers) {
  // Friday 1 March 2024, mid-afternoon.
  const base::Time now = base::Date(2024, 3, 1, 15, 30, 0, 0, base::Location::UTC());
  struct Case {
    std::string_view answer;
    bool ok;
    base::Time want;
    bool approximate;
  };
  const Case cases[] = {
      {"immediately", true, day(2024, 3, 4), true},
      {"Imediato", true, day(2024, 3, 4), true},
      {"0", true, day(2024, 3, 4), true},
      {"0 days", true, day(2024, 3, 4), true},
      {"2 weeks", true, day(2024, 3, 15), true},
      {"2-3 semanas", true, day(2024, 3, 22), true},
      {"um mês", true, day(2024, 4, 1), true},
      {"30 days", true, day(2024, 4, 1), true},
      {"two weeks notice", true, day(2024, 3, 15), true},
      {"15/03/2024", true, day(2024, 3, 15), false},
      {"05/04/2024", true, day(2024, 4, 5), true},  // day and month could be swapped
      {"april 2024", true, day(2024, 4, 1), true},   // no day given
      {"2020-01-01", true, day(2024, 3, 4), true},
      {"2024-03-01", true, day(2024, 3, 4), true},  // today is not after today
      {"400 days", false, {}, false},
      {"99999999999999999999 days", false, {}, false},
      {"soon", false, {}, false},
      {"a few weeks", false, {}, false},
  };
  for (const Case& c : cases) {
    startDateOf s = startDate(c.answer, now, true);
    EXPECT_EQ(s.ok, c.ok) << c.answer;
    if (!c.ok || !s.ok) continue;
    EXPECT_EQ(s.date, c.want) << c.answer << " read as " << s.date;
    EXPECT_EQ(s.approximate, c.approximate) << c.answer;
  }
}

TEST(StartDate, TodayIsTheCalendarDateOfTheGivenZone) {
  // 23:30 on Friday in São Paulo is already Saturday in UTC; the answer is
  // counted from the Friday the applicant lives in.
  base::Location sp = base::FixedZone("BRT", -3 * 3600);
  base::Time now = base::Date(2024, 3, 1, 23, 30, 0, 0, sp);
  EXPECT_EQ(todayOf(now), day(2024, 3, 1));
  EXPECT_EQ(startDate("1 week", now, true).date, day(2024, 3, 8));
}

TEST(FormatDate, WritesEveryPiece) {
  EXPECT_EQ(formatDate(day(2024, 3, 5), "02/01/2006"), "05/03/2024");
  EXPECT_EQ(formatDate(day(2024, 3, 5), "01/02/2006"), "03/05/2024");
  EXPECT_EQ(formatDate(day(2024, 3, 5), "2006-01-02"), "2024-03-05");
  EXPECT_EQ(formatDate(day(2009, 11, 25), "02.01.06"), "25.11.09");
  EXPECT_EQ(formatDate(day(2024, 3, 5), ""), "");
}

TEST(SameDate, ComparesWhatTheBoxShows) {
  const base::Time d = day(2024, 3, 5);
  EXPECT_TRUE(sameDate("5/3/2024", "02/01/2006", d));
  EXPECT_TRUE(sameDate(" 05/03/2024 ", "02/01/2006", d));
  EXPECT_FALSE(sameDate("05/03/24", "02/01/2006", d));
  EXPECT_TRUE(sameDate("2024-03-05", "02/01/2006", d));
  EXPECT_FALSE(sameDate("03/05/2024", "02/01/2006", d));
  EXPECT_TRUE(sameDate("03/05/2024", "01/02/2006", d));
  EXPECT_FALSE(sameDate("", "02/01/2006", d));
  EXPECT_FALSE(sameDate("00005/3/2024", "02/01/2006", d));
  // Without a layout only a date the text fixes completely counts.
  EXPECT_TRUE(sameDate("March 5, 2024", "", d));
  EXPECT_FALSE(sameDate("March 2024", "", d));
}

TEST(SigningDate, LabelsAndNames) {
  struct Case {
    std::string_view label;
    std::string_view name;
    bool signing;
    bool sure;
  };
  const Case cases[] = {
      {"Today's date", "", true, true},
      {"Date signed *", "", true, true},
      {"Data de hoje", "", true, true},
      {"Fecha de la firma", "", true, true},
      {"Date", "dateSigned", true, true},
      {"Date", "date1", true, false},
      {"Data", "data_assinatura", true, false},
      {"Start date", "", false, false},
      {"Today's date of birth", "", false, false},
  };
  for (const Case& c : cases) {
    control ctl{.Kind = "text", .Type = "text", .Label = std::string(c.label), .Name = std::string(c.name)};
    signingOf s = signingDate(ctl);
    EXPECT_EQ(s.signing, c.signing) << c.label << " / " << c.name;
    EXPECT_EQ(s.sure, c.sure) << c.label << " / " << c.name;
  }
}

// Date boxes of fixture pages in a real headless Chromium: what each box
// holds after writing, and what became of the calendar pop-ups.
class DateFieldTest : public testing::FieldTest {
 protected:
  const base::Time march5 = day(2024, 3, 5);
};

TEST_F(DateFieldTest, NativeInputTakesTheDateOrRefusesIt) {
  cdp::Page p = Page(R"(<input type=date id=d data-zt-id=d>
    <input type=date id=r data-zt-id=r min="2025-01-01" max="2025-12-31">
    <script>window.changes = 0; d.addEventListener('change', () => changes++);</script>)");
  control d{.ID = "d", .Kind = "text", .Type = "date"};
  base::Result<std::string> got = writeDate(ctx_, p, fast, box(p, "d"), "2006-01-02", march5, d);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, "2024-03-05");
  EXPECT_EQ(eval(p, "d.value"), "2024-03-05");
  EXPECT_EQ(eval(p, "String(changes)"), "1");

  control r{.ID = "r", .Kind = "text", .Type = "date"};
  got = writeDate(ctx_, p, fast, box(p, "r"), "2006-01-02", march5, r);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), "the page refused the date 2024-03-05");
  EXPECT_EQ(eval(p, "r.value"), "");
}

TEST_F(DateFieldTest, PlainBoxTakesTypedKeys) {
  cdp::Page p = Page(R"(<input id=b data-zt-id=b placeholder="DD/MM/YYYY" value="01/01/1990">
    <script>window.synthetic = 0; b.addEventListener('input', e => { if (!(e instanceof InputEvent)) synthetic++; });</script>)");
  control c{.ID = "b", .Kind = "text", .Type = "text", .Placeholder = "DD/MM/YYYY"};
  base::Result<std::string> got = writeDate(ctx_, p, fast, box(p, "b"), "02/01/2006", march5, c);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, "05/03/2024");
  EXPECT_EQ(eval(p, "b.value"), "05/03/2024");
  EXPECT_EQ(eval(p, "String(synthetic)"), "0");
}

TEST_F(DateFieldTest, MaskThatRefusesSeparatorsTakesTheDigits) {
  // The mask adds its own slashes: a typed separator resets it, and a text
  // inserted with separators is refused whole.
  cdp::Page p = Page(R"(<input id=m data-zt-id=m placeholder="dd/mm/aaaa">
    <script>
      let digits = '';
      window.synthetic = 0;
      const render = () => {
        const s = digits.slice(0, 8);
        m.value = s.length > 4 ? s.slice(0, 2) + '/' + s.slice(2, 4) + '/' + s.slice(4)
                : s.length > 2 ? s.slice(0, 2) + '/' + s.slice(2) : s;
      };
      m.addEventListener('keydown', e => {
        if (e.key.length === 1 && !/\d/.test(e.key)) { digits = ''; render(); e.preventDefault(); }
      });
      m.addEventListener('beforeinput', e => {
        e.preventDefault();
        if (e.inputType.startsWith('delete')) { digits = ''; render(); return; }
        if (e.data && /^\d+$/.test(e.data)) { digits += e.data; render(); }
      });
      m.addEventListener('input', e => { if (!(e instanceof InputEvent)) synthetic++; });
    </script>)");
  control c{.ID = "m", .Kind = "text", .Type = "text", .Placeholder = "dd/mm/aaaa"};
  base::Result<std::string> got = writeDate(ctx_, p, fast, box(p, "m"), "02/01/2006", march5, c);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(eval(p, "m.value"), "05/03/2024");
  EXPECT_EQ(eval(p, "String(synthetic)"), "0");  // the value setter was never needed
}

TEST_F(DateFieldTest, BoxThatKeepsNoDateIsClearedAndReported) {
  // Whatever arrives, the box keeps only its first two characters.
  cdp::Page p = Page(R"(<input id=x data-zt-id=x>
    <script>
      const cut = () => { if (x.value.length > 2) x.value = x.value.slice(0, 2); };
      x.addEventListener('input', cut);
      x.addEventListener('change', cut);
    </script>)");
  control c{.ID = "x", .Kind = "text", .Type = "text"};
  base::Result<std::string> got = writeDate(ctx_, p, fast, box(p, "x"), "02/01/2006", march5, c);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), "date 05/03/2024 did not stick (page shows \"05\")");
  EXPECT_EQ(eval(p, "x.value"), "");
}

// A hand-made picker: focusing the box opens a calendar; a click outside
// closes the polite one, only Tab closes the stubborn one.
const char* const kPickerPage = R"(<form id=f>
  <input id=p data-zt-id=p placeholder="MM/DD/YYYY">
  <div class="react-datepicker-popper" id=cal style="display:none">calendar</div>
  </form>
  <script>
    window.stubborn = false;
    window.tabs = 0;
    p.addEventListener('focus', () => { cal.style.display = 'block'; });
    f.addEventListener('mousedown', e => { if (!stubborn && e.target !== p) cal.style.display = 'none'; });
    p.addEventListener('keydown', e => { if (e.key === 'Tab') { tabs++; cal.style.display = 'none'; } });
  </script>)";

TEST_F(DateFieldTest, CalendarOpenedByTypingIsClosed) {
  cdp::Page p = Page(kPickerPage);
  control c{.ID = "p", .Kind = "text", .Type = "text", .Placeholder = "MM/DD/YYYY"};
  EXPECT_FALSE(calendarOpen(ctx_, p));
  base::Result<std::string> got = writeDate(ctx_, p, fast, box(p, "p"), "01/02/2006", march5, c);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, "03/05/2024");
  EXPECT_FALSE(calendarOpen(ctx_, p));
  EXPECT_EQ(eval(p, "String(tabs)"), "0");  // the click outside was enough
  EXPECT_NE(eval(p, "document.activeElement.id"), "p");

  (void)eval(p, "stubborn = true, p.value = '', ''");
  got = writeDate(ctx_, p, fast, box(p, "p"), "01/02/2006", march5, c);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_FALSE(calendarOpen(ctx_, p));  // closed by the Tab
  EXPECT_EQ(eval(p, "String(tabs)"), "1");
}

TEST_F(DateFieldTest, CalendarOpenBeforeIsLeftAlone) {
  cdp::Page p = Page(kPickerPage);
  (void)eval(p, "cal.style.display = 'block', ''");
  ASSERT_TRUE(calendarOpen(ctx_, p));
  control c{.ID = "p", .Kind = "text", .Type = "text", .Placeholder = "MM/DD/YYYY"};
  base::Result<std::string> got = writeDate(ctx_, p, fast, box(p, "p"), "01/02/2006", march5, c);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_TRUE(calendarOpen(ctx_, p));
  // A calendar hidden from assistive tools does not count as shown.
  (void)eval(p, "f.setAttribute('aria-hidden', 'true'), ''");
  EXPECT_FALSE(calendarOpen(ctx_, p));
}

TEST_F(DateFieldTest, KeysOnlyForDateCharacters) {
  cdp::Page p = Page(R"(<input id=k data-zt-id=k>)");
  ASSERT_TRUE(focusEl(ctx_, box(p, "k")));
  base::Status st = pressKeys(ctx_, p, fast, "12 3");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "no key for ' '");
  EXPECT_EQ(eval(p, "k.value"), "12");
  ASSERT_TRUE(pressKeys(ctx_, p, fast, "-3.4/"));
  EXPECT_EQ(eval(p, "k.value"), "12-3.4/");
}

}  // namespace
}  // namespace kestrova::apply
