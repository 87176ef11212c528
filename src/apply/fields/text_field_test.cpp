// Typing into fixture text boxes in a real headless Chromium, reading back
// what each box holds afterwards.
#include "apply/fields/text_field.h"

#include <gtest/gtest.h>

#include <string>

#include "apply/fields/field_testing.h"
#include "apply/page/errors.h"
#include "base/format.h"
#include "base/text.h"
#include "platform/cdp/dom.h"

namespace kestrova::apply {
namespace {

TEST(TypingChunks, ShortTextsByCharacterLongOnesByWordGroup) {
  // The accented letter takes two bytes in UTF-8, so this holds only if the text is split between
  // characters, not bytes.
  EXPECT_EQ(typingChunks("São"), (std::vector<std::string>{"S", "ã", "o"}));
  EXPECT_TRUE(typingChunks("").empty());
  EXPECT_EQ(typingChunks(std::string(160, 'x')).size(), 160u);
  // 160 characters is the last length typed one by one. At 161 the word rule takes over, and a
  // text without a blank has nowhere to end a chunk, so it stays whole.
  EXPECT_EQ(typingChunks(std::string(161, 'x')), std::vector<std::string>{std::string(161, 'x')});

  // Each round adds 18 characters, so the loop stops after nine with 162, just past the limit of
  // 160.
  std::string words;
  while (base::RuneCount(words) <= 160) words += "lorem ipsum dolor ";
  std::vector<std::string> chunks = typingChunks(words);
  std::string joined;
  for (size_t i = 0; i < chunks.size(); ++i) {
    joined += chunks[i];
    // The last chunk is exempt because it takes what is left. By the 12-character rule the first
    // holds 17 characters and the next twelve hold 12 each, which leaves one closing blank of the
    // 162.
    if (i + 1 < chunks.size()) {
      EXPECT_GE(base::RuneCount(chunks[i]), 12u) << i;
      EXPECT_TRUE(chunks[i + 1].starts_with(" ")) << i;
    }
  }
  // The blank at a border belongs to the chunk after it. Joining the chunks shows that none is
  // lost or typed twice.
  EXPECT_EQ(joined, words);
  // The word groups end before a blank once 12 characters are in: "lorem ipsum"
  // is 11, so the first group runs to the end of "dolor".
  EXPECT_EQ(chunks[0], "lorem ipsum dolor");
}

TEST(Compare, TextsAmountsAndNumbers) {
  EXPECT_TRUE(sameText(" a\r\nb ", "a\nb"));
  // Trimming touches the ends alone, so a blank inside the text still counts.
  EXPECT_FALSE(sameText("a b", "ab"));

  // In "1,500.50" the last separator has two digits after it, so the comma groups thousands:
  // 150050 hundredths. In "1.234.567" three digits follow the last dot, so both dots group. The
  // single decimal of "2,5" stands for fifty hundredths, giving 250, and the word after it does
  // not multiply the amount. A closing separator with no digits, as in "3.", is no decimal.
  const std::pair<std::string_view, cents> amounts[] = {
      {"R$ 7.500,00", {750000, true}}, {"1,500.50", {150050, true}}, {"7500", {750000, true}},
      {"€ 2,5 mil", {250, true}},      {"1.234.567", {123456700, true}}, {"12 000", {1200000, true}},
      {"USD 99.9", {9990, true}},      {"none", {0, false}},          {"3.", {300, true}},
  };
  for (const auto& [text, want] : amounts) {
    cents got = moneyCents(text);
    EXPECT_EQ(got.found, want.found) << text;
    EXPECT_EQ(got.amount, want.amount) << text;
  }
  // Twenty nines do not fit in an int64_t, so the amount must be reported as not found, not as a
  // wrapped number.
  EXPECT_FALSE(moneyCents("99999999999999999999").found);

  EXPECT_TRUE(sameAmount("7500", "R$ 7.500,00"));
  EXPECT_TRUE(sameAmount("7.500", "R$ 7.500,00"));
  EXPECT_TRUE(sameAmount("1500.50", "1,500.50"));
  EXPECT_FALSE(sameAmount("750", "R$ 7.500,00"));
  // An empty box holds no amount and must not pass for a salary already filled in.
  EXPECT_FALSE(sameAmount("", "R$ 7.500,00"));

  EXPECT_TRUE(sameNumber("phone", "11 98765-4321", "+55 (11) 98765-4321"));
  EXPECT_FALSE(sameNumber("phone", "98765-4320", "+55 (11) 98765-4321"));
  EXPECT_FALSE(sameNumber("phone", "", "+55 11"));
  // A mask that shows only a country code or one digit is not the number.
  EXPECT_FALSE(sameNumber("phone", "+55", "5511987654321"));
  EXPECT_FALSE(sameNumber("phone", "1", "5511987654321"));
  // These four digits do end the full number, but fewer than 8 prove too little. The next case has
  // exactly 8 and passes.
  EXPECT_FALSE(sameNumber("phone", "4321", "11 98765-4321"));
  EXPECT_TRUE(sameNumber("phone", "8765-4321", "11 98765-4321"));
  // Compared as bare digits these would differ, "750000" against "7500". Read as money, both are
  // 750000 hundredths.
  EXPECT_TRUE(sameNumber("salary", "R$ 7.500,00", "7500"));
  EXPECT_FALSE(sameNumber("salary", "R$ 7.500,00", "750"));
  EXPECT_TRUE(sameNumber("cpf", "123.456.789-00", "12345678900"));
  EXPECT_EQ(digitsOf("+55 (11) 9"), "55119");
}

class TextFieldTest : public testing::FieldTest {
 protected:
  // Looser than equality, since outer blanks and CR LF are forgiven. Where the exact content
  // matters, the tests also read the value from the page.
  shownCheck text = [](std::string_view shown, std::string_view typed) { return sameText(shown, typed); };
};

TEST_F(TextFieldTest, TypesAndReadsBack) {
  cdp::Page p = Page(R"(<form><input id=a data-zt-id=a type=text value="old text">
    <textarea id=t data-zt-id=t></textarea></form>
    <script>
      window.log = [];
      a.addEventListener('change', () => log.push('change'));
      a.addEventListener('blur', () => log.push('blur'));
    </script>)");
  control c{.ID = "a", .Kind = "text", .Type = "text", .Value = "old text"};
  ASSERT_TRUE(typeIntoAs(ctx_, p, fast, box(p, "a"), "Maria da Silva", true, text, c));
  // The box started with "old text", so a skipped or partial clear would leave some of it here.
  EXPECT_EQ(eval(p, "a.value"), "Maria da Silva");
  // Our change event comes before the blur (the browser adds its own change
  // when the box loses the focus).
  EXPECT_TRUE(eval(p, "log.join(',')").starts_with("change,")) << eval(p, "log.join(',')");
  EXPECT_TRUE(eval(p, "log.join(',')").ends_with("blur"));

  std::string letter;
  while (base::RuneCount(letter) < 400) letter += "Dear team, I would love to join. ";
  control t{.ID = "t", .Kind = "textarea", .Type = "textarea"};
  ASSERT_TRUE(typeIntoAs(ctx_, p, fast, box(p, "t"), letter, false, text, t));
  // The letter runs to 429 characters, so it is typed in word groups. Its closing blank must
  // survive too, which sameText alone would not notice.
  EXPECT_EQ(eval(p, "t.value"), letter);
  EXPECT_EQ(eval(p, "document.activeElement.id"), "t");  // no blur asked
}

TEST_F(TextFieldTest, BoxShowingTheValueIsLeftAlone) {
  // The four listeners cover key presses, text input and a change sent by script, so a count of
  // zero means that clearing, typing and the change event were all skipped.
  cdp::Page p = Page(R"(<input id=a data-zt-id=a value="maria@example.com">
    <script>
      window.events = 0;
      for (const k of ['keydown', 'input', 'change', 'beforeinput']) a.addEventListener(k, () => events++);
    </script>)");
  control c{.ID = "a", .Kind = "text", .Type = "email", .Value = "maria@example.com"};
  ASSERT_TRUE(typeIntoAs(ctx_, p, fast, box(p, "a"), "maria@example.com", true, text, c));
  EXPECT_EQ(eval(p, "String(events)"), "0");
  EXPECT_EQ(eval(p, "a.value"), "maria@example.com");
}

TEST_F(TextFieldTest, PageThatSwallowsTypingTakesTheNativeSetter) {
  // Cancelling beforeinput stops the browser from applying typed text. Setting the value from
  // script raises no such event, so that way stays open.
  cdp::Page p = Page(R"(<input id=a data-zt-id=a>
    <script>
      a.addEventListener('beforeinput', e => e.preventDefault());
      window.seen = '';
      a.addEventListener('input', () => { seen = a.value; });
    </script>)");
  control c{.ID = "a", .Kind = "text", .Type = "text"};
  ASSERT_TRUE(typeIntoAs(ctx_, p, fast, box(p, "a"), "Lisboa", true, text, c));
  EXPECT_EQ(eval(p, "a.value"), "Lisboa");
  // Assigning a value from script fires no input event by itself, so this also proves that one was
  // sent after the setter ran.
  EXPECT_EQ(eval(p, "seen"), "Lisboa");  // the page's own listener saw the value
}

TEST_F(TextFieldTest, ValueThePageRefusesIsAnError) {
  // The listener overwrites the box on every input event, so the typed text and the value set
  // natively both end as "nope".
  cdp::Page p = Page(R"(<input id=a data-zt-id=a>
    <script>a.addEventListener('input', () => { a.value = 'nope'; });</script>)");
  control c{.ID = "a", .Kind = "text", .Type = "text"};
  base::Status st = typeIntoAs(ctx_, p, keyPace{.KeyMin = {}, .KeyMax = {}}, box(p, "a"), "Lisboa", true, text, c);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "value did not stick (page shows \"nope\")");
}

TEST_F(TextFieldTest, MaskedSalaryIsTheSameAmount) {
  // The mask keeps the whole units as bare digits when the box changes.
  cdp::Page p = Page(R"(<input id=s data-zt-id=s>
    <script>
      s.addEventListener('change', () => { s.value = s.value.replace(/,\d*$/, '').replace(/\D/g, ''); });
    </script>)");
  control c{.ID = "s", .Kind = "text", .Type = "text"};
  shownCheck amount = [](std::string_view shown, std::string_view typed) { return sameAmount(shown, typed); };
  // On change the mask cuts ",00" and then drops the non-digits, leaving "7500". Both texts read
  // as 750000 hundredths, so the check accepts it.
  ASSERT_TRUE(typeIntoAs(ctx_, p, fast, box(p, "s"), "R$ 7.500,00", true, amount, c));
  EXPECT_EQ(eval(p, "s.value"), "7500");

  // The same box checked as plain text refuses the masked value.
  base::Status st = typeIntoAs(ctx_, p, fast, box(p, "s"), "R$ 7.500,00", true, text, c);
  // The box still shows "7500", which is not exactly the text, so it is filled again. The mask
  // also answers the change sent after the native setter, so the fallback ends the same way.
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "value did not stick (page shows \"7500\")");
}

TEST_F(TextFieldTest, PhoneBesideACountryPicker) {
  // The widget shows the national number; the full number's digits end with it.
  cdp::Page p = Page(R"(<select><option>+55</option></select><input id=ph data-zt-id=ph type=tel>)");
  control c{.ID = "ph", .Kind = "text", .Type = "tel"};
  // The typed text is ignored on purpose: what is shown is held against the full number, whose 13
  // digits end with the 11 typed here.
  shownCheck phone = [](std::string_view shown, std::string_view) {
    return sameNumber("phone", shown, "+55 11 98765-4321");
  };
  ASSERT_TRUE(typeIntoAs(ctx_, p, fast, box(p, "ph"), "11 98765-4321", true, phone, c));
  EXPECT_EQ(eval(p, "ph.value"), "11 98765-4321");
}

TEST_F(TextFieldTest, ClearFocusedFindsTheBoxInShadowRoots) {
  cdp::Page p = Page(R"(<input id=a value="typed"><input id=ro readonly value="fixed"><button id=b>go</button>
    <div id=host></div>
    <script>
      const root = host.attachShadow({mode: 'open'});
      root.innerHTML = '<input id=inner value="deep">';
    </script>)");
  (void)eval(p, "a.focus(), ''");
  EXPECT_TRUE(clearFocused(ctx_, p));
  EXPECT_EQ(eval(p, "a.value"), "");
  // The result tells whether a writable box has the focus, not whether anything was removed.
  EXPECT_TRUE(clearFocused(ctx_, p));  // empty already: nothing to clear
  (void)eval(p, "host.shadowRoot.getElementById('inner').focus(), ''");
  // For the document the active element is the host, so the box is found only by going on into its
  // shadow root.
  EXPECT_TRUE(clearFocused(ctx_, p));
  EXPECT_EQ(eval(p, "host.shadowRoot.getElementById('inner').value"), "");
  (void)eval(p, "ro.focus(), ''");
  // A read-only input can still take the focus, so having it is not enough for a box to be
  // cleared.
  EXPECT_FALSE(clearFocused(ctx_, p));
  EXPECT_EQ(eval(p, "ro.value"), "fixed");
  (void)eval(p, "b.focus(), ''");
  EXPECT_FALSE(clearFocused(ctx_, p));
}

TEST_F(TextFieldTest, GoneElementFailsToFocus) {
  cdp::Page p = Page(R"(<input id=a data-zt-id=a>)");
  // Taken before the navigation, so it refers to an element whose document is gone by the time of
  // typing.
  element e = box(p, "a");
  control c{.ID = "a", .Kind = "text", .Type = "text"};
  ASSERT_TRUE(p.Navigate(ctx_, "about:blank"));
  EXPECT_FALSE(typeIntoAs(ctx_, p, fast, e, "x", true, text, c));
}

// A page that stops taking input while a value is typed (it navigates, or
// hangs, under the typing) ends the typing within the input limit, as a
// field gone from a page that changed, not at the run's deadline.
TEST_F(TextFieldTest, TypingThePageDoesNotTakeEndsAsAChangedPage) {
  // Two seconds longer than the input limit, so the wait runs out before the page can answer.
  const int64_t hang = (cdp::kInputLimit + 2 * base::Second).Milliseconds();
  // The loop blocks the page's script thread on the first input event. The flag lets later ones
  // through, so the page hangs once.
  cdp::Page p = Page(base::Sprintf(R"(<input id=a data-zt-id=a><script>
document.getElementById("a").addEventListener("input", function () {
  if (window.hung) return;
  window.hung = true;
  var t = Date.now();
  while (Date.now() - t < %d) {}
});</script>)", hang));
  element e = box(p, "a");
  control c{.ID = "a", .Kind = "text", .Type = "text"};
  base::Status st = typeIntoAs(ctx_, p, fast, e, "Ada", true, text, c);
  ASSERT_FALSE(st) << "the page answered only after the limit";
  EXPECT_TRUE(base::Is(st.error(), errFieldDisappeared)) << st.error().Message();
  // The error must match both: the field gone, and the unanswered input that caused it.
  EXPECT_TRUE(base::Is(st.error(), cdp::ErrInputUnanswered)) << st.error().Message();
  // The run's own context must still be live, which shows that the input limit ended the wait.
  EXPECT_FALSE(ctx_.Done());
}

}  // namespace
}  // namespace kestrova::apply
