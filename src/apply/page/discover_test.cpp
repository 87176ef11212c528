// Field discovery on fixture forms in a real headless Chromium: native
// fields and their labels, open shadow roots, frames, choice groups, drawn
// widgets written the way script-built forms write them.
#include "apply/page/discover.h"

#include <gtest/gtest.h>

#include "apply/page/element.h"
#include "apply/page/errors.h"
#include "apply/page/site_testing.h"
#include "apply/page/tab_testing.h"
#include "base/text.h"

namespace kestrova::apply {
namespace {

class DiscoverTest : public testing::OneTabSite {
 protected:
  std::vector<control> List(const cdp::Page& p, const discoverSpec& where = {}) {
    auto r = discover(ctx_, p, nullptr, where);
    EXPECT_TRUE(r) << r.error().Message();
    return r ? *r : std::vector<control>{};
  }
  static const control* ByName(const std::vector<control>& cs, const std::string& name) {
    for (const control& c : cs)
      if (c.Name == name) return &c;
    return nullptr;
  }
  static std::vector<std::string> Names(const std::vector<control>& cs) {
    std::vector<std::string> out;
    for (const control& c : cs) out.push_back(c.Name);
    return out;
  }
  static std::vector<std::string> Labels(const std::vector<control>& cs) {
    std::vector<std::string> out;
    for (const control& c : cs) out.push_back(c.Label);
    return out;
  }
  static std::vector<std::string> OptionLabels(const control& c) {
    std::vector<std::string> out;
    for (const option& o : c.Options) out.push_back(o.Label);
    return out;
  }
  // The value of `js` evaluated on the element with marker `id`.
  base::json::Value On(const cdp::Page& p, const std::string& id, const std::string& fn) {
    auto e = el(ctx_, p, nullptr, id);
    EXPECT_TRUE(e) << id;
    if (!e) return {};
    auto r = p.CallFunctionOn(ctx_, e->objectID, fn);
    EXPECT_TRUE(r) << r.error().Message();
    return r ? r->Value : base::json::Value();
  }
};

TEST_F(DiscoverTest, NativeFieldsAndTheirLabels) {
  cdp::Page p = Page(R"(<form>
    <label for="fn">First name *</label><input id="fn" name="first_name" maxlength="40" autocomplete="given-name">
    <label>Email <input type="email" name="email" required value="a@b.c"></label>
    <span id="ph-l">Phone</span><span id="ph-h">number</span><input type="tel" name="phone" aria-labelledby="ph-l ph-h">
    <input name="city" placeholder="City you live in">
    <input name="site" aria-label="Portfolio site">
    <span id="hid" style="display:none">Middle name</span><input name="middle" aria-labelledby="hid">
    <textarea name="why" aria-required="true">Because</textarea>
    <input type="hidden" name="token" value="x"><input type="password" name="pw"><input type="submit" value="Send">
    <input name="off" disabled><input name="ro" readonly value="r"><input name="gone" style="display:none">
    <input type="date" name="start">
    <div class="react-datepicker-wrapper"><div><input name="picked"></div></div>
    <div class="flatpickr"><input name="flat"></div>
    <input name="dp" data-provide="datepicker">
  </form>)");
  std::vector<control> cs = List(p);
  EXPECT_EQ(Names(cs), (std::vector<std::string>{"first_name", "email", "phone", "city", "site", "middle", "why", "start", "picked",
                                             "flat", "dp"}));

  const control* fn = ByName(cs, "first_name");
  ASSERT_TRUE(fn);
  EXPECT_EQ(fn->Label, "First name *");
  EXPECT_EQ(fn->Kind, "text");
  EXPECT_EQ(fn->Type, "text");
  EXPECT_TRUE(fn->Required);  // the mark in the label
  EXPECT_EQ(fn->MaxLength, 40);
  EXPECT_EQ(fn->Autocomplete, "given-name");
  EXPECT_FALSE(fn->ID.empty());

  const control* email = ByName(cs, "email");
  ASSERT_TRUE(email);
  EXPECT_EQ(email->Label, "Email");
  EXPECT_EQ(email->Type, "email");
  EXPECT_TRUE(email->Required);
  EXPECT_EQ(email->Value, "a@b.c");
  EXPECT_EQ(email->MaxLength, 0);

  EXPECT_EQ(ByName(cs, "phone")->Label, "Phone number");
  const control* city = ByName(cs, "city");
  EXPECT_EQ(city->Placeholder, "City you live in");
  EXPECT_FALSE(city->Required);
  EXPECT_EQ(ByName(cs, "site")->Label, "Portfolio site");
  EXPECT_EQ(ByName(cs, "middle")->Label, "Middle name");  // named by a hidden element
  const control* why = ByName(cs, "why");
  EXPECT_EQ(why->Kind, "textarea");
  EXPECT_EQ(why->Type, "textarea");
  EXPECT_EQ(why->Value, "Because");
  EXPECT_TRUE(why->Required);

  EXPECT_EQ(ByName(cs, "start")->Date, "native");
  EXPECT_EQ(ByName(cs, "picked")->Date, "react-datepicker");
  EXPECT_EQ(ByName(cs, "flat")->Date, "flatpickr");
  EXPECT_EQ(ByName(cs, "dp")->Date, "picker");
  EXPECT_EQ(ByName(cs, "city")->Date, "");
}

TEST_F(DiscoverTest, MarkersAreStableAndNumberedFromThePageCounter) {
  cdp::Page p = Page(R"(<input name="a"><input name="b" data-zt-id="50"><input name="c">)");
  ASSERT_TRUE(p.Evaluate(ctx_, "window.__ztSeq = 10"));
  std::vector<control> first = List(p);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].ID, "11");
  EXPECT_EQ(first[1].ID, "50");
  EXPECT_EQ(first[2].ID, "12");
  std::vector<control> again = List(p);
  ASSERT_EQ(again.size(), 3u);
  for (size_t i = 0; i < 3; i++) EXPECT_EQ(again[i].ID, first[i].ID);
  // A redrawn element is a new element with a new number.
  ASSERT_TRUE(p.Evaluate(ctx_, "var o = document.querySelector('[name=a]'); o.replaceWith(o.cloneNode(false)); "
                               "document.querySelector('[name=a]').removeAttribute('data-zt-id')"));
  std::vector<control> redrawn = List(p);
  ASSERT_EQ(redrawn.size(), 3u);
  EXPECT_EQ(redrawn[0].ID, "13");
}

TEST_F(DiscoverTest, SelectOptionsLeaveOutPromptsAndDisabledOnes) {
  cdp::Page p = Page(R"(<label for="s">Country</label><select id="s" name="country">
      <option value="x">Select...</option><option value="">Blank</option>
      <option value="-">-- none --</option><option value="br" selected> Brazil </option>
      <option value="pt" disabled>Portugal</option><option value="us">United
      States</option></select>
    <select name="many" multiple><option value="a" selected>A</option><option value="b" selected>B</option></select>)");
  std::vector<control> cs = List(p);
  ASSERT_EQ(cs.size(), 2u);
  EXPECT_EQ(cs[0].Kind, "select");
  EXPECT_EQ(cs[0].Type, "select");
  EXPECT_EQ(cs[0].Label, "Country");
  EXPECT_EQ(OptionLabels(cs[0]), (std::vector<std::string>{"Brazil", "United States"}));
  EXPECT_EQ(cs[0].Options[0].Value, "br");
  EXPECT_TRUE(cs[0].Options[0].Checked);
  EXPECT_EQ(cs[0].Options[0].ID, "");
  EXPECT_EQ(cs[0].Value, "Brazil");
  EXPECT_TRUE(cs[1].Multiple);
  EXPECT_EQ(cs[1].Value, "A, B");
}

TEST_F(DiscoverTest, ShadowRootsInDocumentOrder) {
  cdp::Page p = Page(R"(<input name="top">
    <x-form id="f"></x-form>
    <input name="bottom">
    <script>
      var f = document.getElementById('f').attachShadow({mode: 'open'});
      f.innerHTML = '<label for="n">Name</label><input id="n" name="inner1"><x-field id="g"></x-field>' +
                    '<fieldset aria-labelledby="q"><span id="q">Pick one</span></fieldset>';
      var g = f.getElementById('g').attachShadow({mode: 'open'});
      g.innerHTML = '<label>Deep <input name="inner2"></label>';
      var fs = f.querySelector('fieldset');
      fs.insertAdjacentHTML('beforeend', '<label><input type="radio" name="pick" value="1">One</label>' +
                                         '<label><input type="radio" name="pick" value="2">Two</label>');
      var closed = document.createElement('div');
      closed.attachShadow({mode: 'closed'}).innerHTML = '<input name="hidden-away">';
      document.body.appendChild(closed);
    </script>)");
  std::vector<control> cs = List(p);
  EXPECT_EQ(Names(cs), (std::vector<std::string>{"top", "inner1", "inner2", "pick", "bottom"}));
  EXPECT_EQ(ByName(cs, "inner1")->Label, "Name");
  EXPECT_EQ(ByName(cs, "inner2")->Label, "Deep");
  const control* pick = ByName(cs, "pick");
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->Kind, "radio");
  EXPECT_EQ(pick->Label, "Pick one");
  EXPECT_EQ(OptionLabels(*pick), (std::vector<std::string>{"One", "Two"}));
  // The inner elements are reachable again by their markers.
  EXPECT_EQ(On(p, ByName(cs, "inner2")->ID, "function () { return this.name; }"), "inner2");
}

TEST_F(DiscoverTest, RadioAndCheckboxQuestions) {
  cdp::Page p = Page(R"(<form>
    <fieldset><legend>Do you need a visa?</legend>
      <label><input type="radio" name="visa" value="y">Yes</label>
      <label><input type="radio" name="visa" value="n" checked>No</label></fieldset>
    <fieldset><div class="q">Your pronouns</div>
      <label><input type="checkbox" name="She/her">She/her</label>
      <label><input type="checkbox" name="He/him" checked>He/him</label>
      <label><input type="checkbox" name="They/them">They/them</label></fieldset>
    <fieldset><legend>Before you go</legend>
      <label><input type="checkbox" name="terms">I accept the terms</label>
      <label><input type="checkbox" name="news">Send me the newsletter</label></fieldset>
  </form>)");
  std::vector<control> cs = List(p);
  ASSERT_EQ(cs.size(), 4u) << ::testing::PrintToString(Labels(cs));
  EXPECT_EQ(cs[0].Kind, "radio");
  EXPECT_EQ(cs[0].Label, "Do you need a visa?");
  EXPECT_EQ(cs[0].Value, "No");
  EXPECT_FALSE(cs[0].Multiple);

  EXPECT_EQ(cs[1].Kind, "checkbox");
  EXPECT_EQ(cs[1].Label, "Your pronouns");
  EXPECT_EQ(OptionLabels(cs[1]), (std::vector<std::string>{"She/her", "He/him", "They/them"}));
  EXPECT_EQ(cs[1].Value, "He/him");
  EXPECT_TRUE(cs[1].Multiple);
  // Each option is reachable, and a visible box is clicked itself.
  for (const option& o : cs[1].Options) {
    EXPECT_FALSE(o.ID.empty());
    EXPECT_EQ(o.Click, o.ID);
  }

  // Agreement boxes side by side stay separate questions.
  EXPECT_EQ(cs[2].Name, "terms");
  EXPECT_EQ(cs[3].Name, "news");
  EXPECT_EQ(cs[2].Options.size(), 1u);
  EXPECT_NE(cs[2].ID, cs[3].ID);
}

TEST_F(DiscoverTest, AGroupLabelledInsideTheHostsShadowTree) {
  cdp::Page p = Page(R"(<x-group id="g">
      <label><input type="radio" name="mode" value="remote">Remote</label>
      <label><input type="radio" name="mode" value="office">Office</label></x-group>
    <script>document.getElementById('g').attachShadow({mode: 'open'}).innerHTML =
      '<fieldset aria-labelledby="t"><span id="t">Work mode</span><slot></slot></fieldset>';</script>)");
  std::vector<control> cs = List(p);
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_EQ(cs[0].Label, "Work mode");
  EXPECT_EQ(OptionLabels(cs[0]), (std::vector<std::string>{"Remote", "Office"}));
}

TEST_F(DiscoverTest, ALonePrivacyBoxUnderTabTitlesKeepsItsOwnText) {
  cdp::Page p = Page(R"(<div class="tabs"><a>Overview</a> <a>Application</a></div>
    <form data-component-name="JobForm">
    <div><input name="first"></div>
    <div><label><input type="checkbox" name="privacyPolicy">I have read the privacy policy</label></div>
  </form>)");
  std::vector<control> cs = List(p);
  const control* box = ByName(cs, "privacyPolicy");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->Label, "I have read the privacy policy");
  EXPECT_TRUE(box->Required);
}

TEST_F(DiscoverTest, UploadsTakeTheLabelOutsideTheirWidget) {
  cdp::Page p = Page(R"(
    <div class="field"><h3>Resume/CV</h3>
      <div class="drop"><label for="cv">Choose file</label><input type="file" id="cv" name="cv" style="display:none"></div>
    </div>
    <div class="other"><button type="button">Attach</button><input type="file" name="extra" style="display:none"></div>
    <section><h4>Cover letter</h4>
      <div><label for="cl">Drag and drop a file here.</label><input type="file" id="cl" name="cl"></div></section>)");
  std::vector<control> cs = List(p);
  ASSERT_EQ(cs.size(), 3u);
  EXPECT_EQ(cs[0].Kind, "file");
  EXPECT_EQ(cs[0].Label, "Resume/CV");
  EXPECT_EQ(cs[1].Name, "extra");
  EXPECT_EQ(cs[1].Label, "");
  EXPECT_EQ(cs[2].Label, "Cover letter");
}

TEST_F(DiscoverTest, AHiddenBoxWithALinkInItsLabelIsClickedOnTheWords) {
  cdp::Page p = Page(R"(<label class="box">
      <input type="checkbox" name="consent" style="position:absolute;opacity:0;width:1px;height:1px">
      <span class="words">I agree to the</span> <a href="#policy">privacy policy</a></label>)");
  std::vector<control> cs = List(p);
  ASSERT_EQ(cs.size(), 1u);
  ASSERT_EQ(cs[0].Options.size(), 1u);
  const option& o = cs[0].Options[0];
  EXPECT_NE(o.Click, o.ID);
  EXPECT_EQ(On(p, o.Click, "function () { return this.className; }"), "words");
  // Clicking there checks the box without following the link.
  ASSERT_TRUE(click(ctx_, p, nullptr, o.Click));
  EXPECT_EQ(On(p, o.ID, "function () { return this.checked; }"), true);
  EXPECT_EQ(p.Evaluate(ctx_, "location.hash").value_or(nullptr), "");
}

TEST_F(DiscoverTest, ButtonGroups) {
  cdp::Page p = Page(R"(<p>Are you over 18?</p>
    <x-choice required class="choice"><button type="button">Yes</button><button type="button" class="btn is-selected">No</button></x-choice>
    <div class="choice"><span>Shift</span><div role="radio" aria-checked="true">Day</div><div role="radio">Night</div></div>
    <div class="choice"><span>Empty</span></div>
    <script>customElements.define('x-choice', class extends HTMLElement {});</script>)");
  std::vector<control> cs = List(p, {.ChoiceButtons = ".choice"});
  ASSERT_EQ(cs.size(), 2u);
  EXPECT_EQ(cs[0].Kind, "buttons");
  EXPECT_EQ(cs[0].Type, "buttons");
  EXPECT_EQ(cs[0].Label, "Are you over 18?");
  EXPECT_TRUE(cs[0].Required);
  EXPECT_EQ(OptionLabels(cs[0]), (std::vector<std::string>{"Yes", "No"}));
  EXPECT_EQ(cs[0].Value, "No");
  EXPECT_EQ(cs[0].Options[0].ID, cs[0].Options[0].Click);
  EXPECT_EQ(cs[1].Value, "Day");
  EXPECT_FALSE(cs[1].Required);
}

// What a user can answer is listed on any form, not only inside the boxes
// a form names: content-editable boxes (as text areas) and boxes of
// buttons that say they are pressed.
TEST_F(DiscoverTest, BoxesAndPressedButtonsOnAnyForm) {
  // Kind, type, label, value and whether required, one text per control.
  using listed = std::string;
  struct tc {
    const char* name;
    std::string html;
    std::string choiceButtons;
    std::vector<listed> want;
  };
  const std::vector<tc> cases = {
      {"a content-editable box named by its own label",
       R"(<form><div contenteditable="true" aria-label="About you">Hello <b>there</b></div></form>)",
       "",
       {"textarea|contenteditable|About you|Hello there|optional"}},
      {"the outermost box of nested ones, named by the text before it, required",
       R"(<form><p>Cover note *</p><div contenteditable="true"><p contenteditable="true">Dear team</p></div>
        <div contenteditable="false" aria-label="Off">x</div></form>)",
       "",
       {"textarea|contenteditable|Cover note *|Dear team|required"}},
      {"buttons that say they are pressed, in a group of their own",
       R"(<form><span id=wm>Work mode</span><div role=group aria-labelledby=wm aria-required=true>
        <button type=button aria-pressed=false>Remote</button><button type=button aria-pressed=true>Hybrid</button>
        </div></form>)",
       "",
       {"buttons|buttons|Work mode|Hybrid|required"}},
      {"radios drawn as buttons, none picked",
       R"(<form><p>Shift</p><div><div role=radio aria-checked=false>Day</div>
        <div role=radio aria-checked=false>Night</div></div></form>)",
       "",
       {"buttons|buttons|Shift||optional"}},
      {"a pressed box inside the form's own box is that box's question",
       R"(<form><p>Willing to relocate?</p><div class=choice><div>
        <button type=button aria-pressed=true>Yes</button><button type=button aria-pressed=false>No</button>
        </div></div></form>)",
       ".choice",
       {"buttons|buttons|Willing to relocate?|Yes|optional"}},
      {"an editor's toolbar asks nothing; its box is the question",
       R"(<form><p>Cover letter</p><div class=editor><div role=toolbar>
        <button type=button aria-pressed=true>B</button><button type=button aria-pressed=false>I</button></div>
        <div contenteditable=true>Dear team</div></div></form>)",
       "",
       {"textarea|contenteditable|Cover letter|Dear team|optional"}},
      {"a box that holds a native control is not a button box",
       R"(<form><div role=group aria-label="Pick"><button type=button aria-pressed=true>A</button>
        <label>Other <input name=other></label></div></form>)",
       "",
       {"text|text|Other||optional"}},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(c.name);
    cdp::Page p = Page(c.html);
    std::vector<listed> got;
    for (const control& x : List(p, {.ChoiceButtons = c.choiceButtons})) {
      got.push_back(x.Kind + "|" + x.Type + "|" + x.Label + "|" + std::string(base::TrimSpace(x.Value)) + "|" +
                    (x.Required ? "required" : "optional"));
    }
    EXPECT_EQ(got, c.want);
  }
}

// A ticked choice is named by the option it was read as before it was
// ticked: a page that points the "Yes" label at the "No" radio as the
// label is pressed leaves "No" ticked, and the listing says "No".
TEST_F(DiscoverTest, ATickedChoiceKeepsTheNameItWasReadUnder) {
  cdp::Page p = Page(R"(<form><fieldset><legend>Remote?</legend>
    <input type=radio id=r-yes name=r value=y><label for=r-yes id=l-yes data-zt-id=press>Yes</label>
    <input type=radio id=r-no name=r value=n><label for=r-no>No</label></fieldset></form>
    <script>document.getElementById('l-yes').addEventListener('mousedown', function () { this.htmlFor = 'r-no'; });</script>)");
  std::vector<control> before = List(p);
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(OptionLabels(before[0]), (std::vector<std::string>{"Yes", "No"}));
  ASSERT_TRUE(click(ctx_, p, nullptr, "press"));
  ASSERT_EQ(p.Evaluate(ctx_, "document.getElementById('r-no').checked").value_or(nullptr), true);
  std::vector<control> after = List(p);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].Value, "No");
  EXPECT_EQ(OptionLabels(after[0]), (std::vector<std::string>{"Yes", "No"}));
}

// What the listing notes of a choice is kept where no page script reaches:
// a page that ticks "No" and then writes marks on the page's elements, or
// relabels them, or lies through a getter of its own, is read as holding
// "No".
TEST_F(DiscoverTest, APageCannotRenameTheTickedChoice) {
  struct Case {
    std::string name, script;
  } cases[] = {
      {"the old option mark written on the other input",
       "no.setAttribute('data-zt-opt', 'Yes'); yes.setAttribute('data-zt-opt', 'No');"},
      {"the element markers swapped",
       "var m = yes.getAttribute('data-zt-id'); yes.setAttribute('data-zt-id', no.getAttribute('data-zt-id'));"
       "no.setAttribute('data-zt-id', m);"},
      {"a getter that says the other is ticked",
       "Object.defineProperty(yes, 'checked', {get: function () { return true; }});"
       "Object.defineProperty(no, 'checked', {get: function () { return false; }});"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cdp::Page p = Page(R"(<form><fieldset><legend>Weekend shifts?</legend>
      <label id=l-yes><input type=radio id=r-yes name=w value=yes> Yes</label>
      <label id=l-no><input type=radio id=r-no name=w value=no> No</label></fieldset></form>)");
    std::vector<control> before = List(p);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].Value, "");
    ASSERT_TRUE(p.Evaluate(ctx_, "var yes = document.getElementById('r-yes'), no = document.getElementById('r-no');"
                                 "no.checked = true;"
                                 "document.getElementById('l-no').lastChild.nodeValue = ' Yes';"
                                 "document.getElementById('l-yes').lastChild.nodeValue = ' No';" +
                                     c.script + " 1"));
    std::vector<control> after = List(p);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].Value, "No");
    std::vector<std::string> ticked;
    for (const option& o : after[0].Options) {
      if (o.Checked) ticked.push_back(o.Value);
    }
    EXPECT_EQ(ticked, (std::vector<std::string>{"no"}));
  }
}

// What the program leaves out is kept where no page script reaches: a
// field, a box of fields and one option of a group it left out stay out of
// every later listing, and a page that writes skip marks on its real
// fields or takes away what the program picked the left-out ones by hides
// nothing and brings nothing back. A left-out element's marker lent to a
// real field tells the two apart no more: both are read (and a send finds
// one it did not confirm).
TEST_F(DiscoverTest, WhatTheProgramLeavesOutIsNoneOfThePagesDoing) {
  const std::string form = R"(<form>
    <label>Email <input id=em name=email value="ana@example.com"></label>
    <label class=aside>Second e-mail <input id=second name=second></label>
    <div class=aside><label>Instagram <input name=insta></label><label>Facebook <input name=fb></label></div>
    <fieldset id=shift><legend>Shift</legend><label><input type=radio name=shift value=day> Day</label>
      <label class=aside><input type=radio name=shift value=night checked> Night</label></fieldset>
    <fieldset><legend>Gone</legend><div class=aside><label><input type=radio name=gone value=a> A</label>
      <label><input type=radio name=gone value=b> B</label></div></fieldset>
  </form>)";
  const discoverSpec marking{.Prepare = "document.querySelectorAll('.aside').forEach(leaveOut)"};
  const std::vector<std::string> kept = {"email", "shift"};
  struct Case {
    std::string name, script;
    std::vector<std::string> want;
  } cases[] = {
      {"nothing", "", kept},
      {"skip marks on a real field and its group",
       "em.setAttribute('data-zt-skip', ''); document.getElementById('shift').setAttribute('data-zt-skip', '');",
       kept},
      {"what the program picked them by taken away",
       "document.querySelectorAll('.aside').forEach(function (e) { e.classList.remove('aside'); });", kept},
      {"a left-out field's marker lent to a real field",
       "em.setAttribute('data-zt-id', second.getAttribute('data-zt-id'));", {"email", "second", "shift"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cdp::Page p = Page(form);
    std::vector<control> first = List(p, marking);
    EXPECT_EQ(Names(first), (std::vector<std::string>{"email", "shift"}));
    ASSERT_TRUE(p.Evaluate(ctx_, "var em = document.getElementById('em'), second = document.getElementById('second');" +
                                     c.script + " 1"));
    for (const discoverSpec& where : {discoverSpec{}, marking}) {
      std::vector<control> cs = List(p, where);
      EXPECT_EQ(Names(cs), c.want);
      const control* em = ByName(cs, "email");
      ASSERT_TRUE(em);
      EXPECT_EQ(em->Value, "ana@example.com");
      const control* shift = ByName(cs, "shift");
      ASSERT_TRUE(shift);
      EXPECT_EQ(OptionLabels(*shift), (std::vector<std::string>{"Day"}));
      EXPECT_EQ(shift->Value, "") << "the option left out is not what the group holds";
    }
  }
}

TEST_F(DiscoverTest, DrawnWidgets) {
  // Hand-made stand-ins for script-built widgets: a searchable select whose
  // pick shows as a chip, a drawn list box with a hidden mirror input, and
  // a drawn dropdown.
  cdp::Page p = Page(R"(
    <label for="loc">Location</label>
    <div class="sel__control"><div class="sel__value-container">
      <div class="sel__single-value">Lisbon</div>
      <input id="loc" role="combobox" name="location" value="">
    </div></div>
    <div><span id="lvl">Level</span>
      <div role="combobox" aria-labelledby="lvl" tabindex="0"><span class="x-placeholder">Select...</span></div>
      <input aria-hidden="true" name="level" required tabindex="-1" style="position:absolute;opacity:0">
    </div>
    <div><span id="lang">Language</span>
      <div role="combobox" aria-labelledby="lang" tabindex="0">English</div></div>
    <div role="combobox" aria-disabled="true">Off</div>
    <div id="wrap"><label for="wrap">Team</label>
      <div class="react-dropdown-select"><div class="react-dropdown-select-content">Data</div>
      <input name="team" value="data"></div></div>)");
  std::vector<control> cs = List(p);
  ASSERT_EQ(cs.size(), 4u) << ::testing::PrintToString(Labels(cs));
  EXPECT_EQ(cs[0].Kind, "combobox");
  EXPECT_EQ(cs[0].Label, "Location");
  EXPECT_EQ(cs[0].Value, "Lisbon");
  EXPECT_EQ(cs[1].Type, "combobox");
  EXPECT_EQ(cs[1].Label, "Level");
  EXPECT_EQ(cs[1].Name, "level");
  EXPECT_TRUE(cs[1].Required);
  EXPECT_EQ(cs[1].Value, "");
  EXPECT_EQ(cs[2].Label, "Language");
  EXPECT_EQ(cs[2].Value, "English");
  EXPECT_FALSE(cs[2].Required);
  EXPECT_EQ(cs[3].Type, "dropdown");
  EXPECT_EQ(cs[3].Label, "Team");
  EXPECT_EQ(cs[3].Name, "team");
  EXPECT_EQ(cs[3].Value, "Data");
}

TEST_F(DiscoverTest, AScriptBuiltSelectRedrawsAndShowsItsPick) {
  // A small component in the manner of script-built forms: it draws itself
  // from its state, redraws on every change (new elements each time), and
  // keeps the pick in a hidden input.
  cdp::Page p = Page(R"(<label id="cl">City</label><div id="mount"></div><input type="hidden" name="city">
    <script>
      var state = {open: false, value: ""};
      var cities = ["Porto", "Lisbon", "Braga"];
      function render() {
        var m = document.getElementById('mount');
        m.innerHTML = '';
        var ctl = document.createElement('div');
        ctl.className = 'pick__control';
        var vc = document.createElement('div');
        vc.className = 'pick__value-container';
        var shown = document.createElement('div');
        shown.className = state.value ? 'pick__single-value' : 'pick__placeholder';
        shown.textContent = state.value || 'Select...';
        var input = document.createElement('input');
        input.setAttribute('role', 'combobox');
        input.setAttribute('aria-labelledby', 'cl');
        input.setAttribute('aria-expanded', String(state.open));
        input.addEventListener('mousedown', function () { state.open = !state.open; render(); });
        input.addEventListener('click', function () { if (!state.open) { state.open = true; render(); } });
        vc.appendChild(shown);
        vc.appendChild(input);
        ctl.appendChild(vc);
        m.appendChild(ctl);
        if (state.open) {
          var list = document.createElement('div');
          list.setAttribute('role', 'listbox');
          cities.forEach(function (c) {
            var o = document.createElement('div');
            o.setAttribute('role', 'option');
            o.textContent = c;
            o.addEventListener('click', function () {
              state.value = c; state.open = false;
              document.querySelector('[name=city]').value = c;
              render();
            });
            list.appendChild(o);
          });
          m.appendChild(list);
        }
      }
      render();
    </script>)");
  std::vector<control> cs = List(p);
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_EQ(cs[0].Kind, "combobox");
  EXPECT_EQ(cs[0].Label, "City");
  EXPECT_EQ(cs[0].Value, "");

  ASSERT_TRUE(click(ctx_, p, nullptr, cs[0].ID));
  auto opt = p.CallFunction(ctx_, R"(function () {
    var o = Array.prototype.filter.call(document.querySelectorAll('[role=option]'),
        function (e) { return e.textContent === 'Lisbon'; })[0];
    if (!o) return '';
    window.__ztSeq = (window.__ztSeq || 0) + 1;
    o.setAttribute('data-zt-id', String(window.__ztSeq));
    return o.getAttribute('data-zt-id');
  })");
  ASSERT_TRUE(opt && opt->is_string() && !opt->get<std::string>().empty()) << "the list did not open";
  ASSERT_TRUE(click(ctx_, p, nullptr, opt->get<std::string>()));

  std::vector<control> after = List(p);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].Value, "Lisbon");
  EXPECT_NE(after[0].ID, cs[0].ID);  // redrawn: a new element, a new marker
  // The old marker is gone with its element.
  auto gone = el(ctx_, p, nullptr, cs[0].ID);
  ASSERT_FALSE(gone);
  EXPECT_TRUE(base::Is(gone.error(), errFieldDisappeared));
}

TEST_F(DiscoverTest, RootPrepareAndPhoneWidgets) {
  cdp::Page p = Page(R"(<input name="outside">
    <section id="form"><div class="PhoneInput"><select name="cc"><option value="br">BR</option></select>
      <input type="tel" name="phone" aria-label="Phone"></div>
      <input name="later" style="display:none"></section>)");
  std::vector<control> cs =
      List(p, {.Root = "#form", .Prepare = "document.querySelector('[name=later]').style.display = ''"});
  EXPECT_EQ(Names(cs), (std::vector<std::string>{"phone", "later"}));
  // A preparation that never settles does not hold the listing up.
  EXPECT_EQ(List(p, {.Prepare = "new Promise(function () {})"}).size(), 3u);
  // A root that matches nothing means the body; a broken selector too.
  EXPECT_EQ(List(p, {.Root = "#nothing"}).size(), 3u);
  EXPECT_EQ(List(p, {.Root = "[[", .ChoiceButtons = "]]"}).size(), 3u);
}

TEST_F(DiscoverTest, PagesThatBreakTheListingGiveWrappedErrors) {
  struct Case {
    const char* page;
    const char* prefix;
  } cases[] = {
      // A page whose own code throws where the listing asks it something.
      {R"(<input name="a"><script>window.getComputedStyle = function () { throw new Error("no styles"); };</script>)",
       "apply: discover fields: "},
      // A page that replaced a built-in the listing returns through.
      {R"(<input name="a"><script>Array.prototype.map = function () { return "not a list"; };</script>)",
       "apply: decode fields: "},
  };
  for (const Case& c : cases) {
    cdp::Page p = Page(c.page);
    auto r = discover(ctx_, p, nullptr, {});
    ASSERT_FALSE(r) << c.prefix;
    EXPECT_TRUE(r.error().Message().starts_with(c.prefix)) << r.error().Message();
  }
}

TEST_F(DiscoverTest, FramesOfTheSameSiteAreReadOthersAreOutOfReach) {
  site_->Reply("GET", "/inner", testserver::Reply::HTML(200, R"(<div style="height:30px"></div>
    <label for="f">Framed question</label><input id="f" name="framed">
    <label><input type="checkbox" name="ok"> Keep me posted</label>
    <script>window.trusted = []; document.querySelector('[name=ok]').addEventListener('click', function (e) {
      window.trusted.push(e.isTrusted); });</script>)"));
  site_->Reply("GET", "/other", testserver::Reply::HTML(200, R"(<input name="elsewhere">)"));
  cdp::Page p = Served("/outer", base::Sprintf(R"(<input name="host">
    <iframe id="same" src="%s" style="margin:40px;border:7px solid;padding:5px;width:400px;height:300px"></iframe>
    <iframe src="%s"></iframe><input name="after">)",
                                               At("site.test", "/inner"), At("board.test", "/other")));
  std::vector<control> cs = List(p);
  EXPECT_EQ(Names(cs), (std::vector<std::string>{"host", "framed", "ok", "after"}));
  const control* framed = ByName(cs, "framed");
  ASSERT_TRUE(framed);
  EXPECT_EQ(framed->Label, "Framed question");
  const control* ok = ByName(cs, "ok");
  ASSERT_TRUE(ok);
  ASSERT_EQ(ok->Options.size(), 1u);
  EXPECT_EQ(ok->Label, "Keep me posted");

  // The framed box is reached by its marker and clicked for real, once, at
  // its place inside the frame.
  ASSERT_TRUE(click(ctx_, p, nullptr, ok->Options[0].Click));
  EXPECT_EQ(On(p, ok->Options[0].ID, "function () { return this.checked; }"), true);
  EXPECT_EQ(p.Evaluate(ctx_, "document.getElementById('same').contentWindow.trusted.join(',')").value_or(nullptr),
            "true");
  control c = *framed;
  ASSERT_TRUE(p.Evaluate(ctx_, "document.getElementById('same').contentDocument.getElementById('f').value = 'x1'"));
  EXPECT_EQ(read(ctx_, p, c), "x1");
}

}  // namespace
}  // namespace kestrova::apply
