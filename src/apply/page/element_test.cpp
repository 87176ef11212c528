// The page primitives on fixture pages in a real headless Chromium: reaching
// elements by marker, the address check, reading controls, clicks and their
// fallback, waits.
#include "apply/page/element.h"
#include "apply/page/pointer.h"

#include <gtest/gtest.h>

#include <atomic>

#include "apply/page/errors.h"
#include "apply/page/site_testing.h"
#include "apply/page/tab_testing.h"

namespace kestrova::apply {
namespace {

// The name comes out without trimming: the closing bracket of "answers[salary_expectation]" turns
// into a blank, so the expected text ends in one. A break needs a lower-case letter right before
// an upper-case one, which is why "URLField" stays whole. The case with accented letters shows
// that letters outside ASCII count too, so working byte by byte would miss that break.
TEST(Humanize, Names) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"applicant.firstName", "applicant first Name"},
      {"answers[salary_expectation]", "answers salary expectation "},
      {"phone-number", "phone number"},
      {"email", "email"},
      {"URLField", "URLField"},
      {"nomeCompleto", "nome Completo"},
      {"éÉtat", "é État"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(humanize(c.in), c.want) << c.in;
}

// A zero wait still has to look at the context: it succeeds while the context is live and gives
// Canceled afterwards. Loops that sleep for zero between steps would otherwise run on after the
// run has ended.
TEST(Sleep, ZeroOnCancelledContextGivesItsError) {
  auto [ctx, cancel] = base::WithCancel(base::Background());
  EXPECT_TRUE(sleep(ctx, base::Duration{}));
  cancel();
  base::Status st = sleep(ctx, base::Duration{});
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), base::Canceled));
  // With both bounds zero there is no range to draw from, so this takes the path of the minimum
  // and must report the cancellation just as sleep does.
  st = sleepRand(ctx, base::Duration{}, base::Duration{});
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), base::Canceled));
}

TEST(Sleep, EndsWithTheContext) {
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 50 * base::Millisecond);
  base::Time start = base::Now();
  // The shortest possible draw is 20 s, while the context ends after 50 ms. The 10 s bound below
  // leaves a slow machine plenty of room and still proves that the wait was cut short.
  base::Status st = sleepRand(ctx, 20 * base::Second, 30 * base::Second);
  // Cancelling only after the wait has returned keeps the cause unambiguous: the error must be
  // DeadlineExceeded, not Canceled.
  cancel();
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), base::DeadlineExceeded));
  EXPECT_LT(base::Now().Sub(start), 10 * base::Second);
}

// Only lower bounds are asserted, because a loaded machine may wake a sleeper late by some unknown
// amount.
TEST(Sleep, RandStaysWithinItsBounds) {
  base::Context ctx = base::Background();
  base::Time start = base::Now();
  // Equal bounds leave the half-open range empty, so the wait is exactly the minimum.
  ASSERT_TRUE(sleepRand(ctx, 30 * base::Millisecond, 30 * base::Millisecond));
  EXPECT_GE(base::Now().Sub(start), 30 * base::Millisecond);
  // A maximum below the minimum waits the minimum.
  start = base::Now();
  ASSERT_TRUE(sleepRand(ctx, 25 * base::Millisecond, base::Millisecond));
  EXPECT_GE(base::Now().Sub(start), 25 * base::Millisecond);
  for (int i = 0; i < 5; i++) {
    start = base::Now();
    ASSERT_TRUE(sleepRand(ctx, 10 * base::Millisecond, 12 * base::Millisecond));
    EXPECT_GE(base::Now().Sub(start), 10 * base::Millisecond);
  }
}

// Fixture for the tests that need a live tab. Mark stands in for the marking that discovery does
// in a run: it writes data-zt-id, the attribute el searches for, and the tests pass the returned
// marker to el or click.
class ElementTest : public testing::OneTabSite {
 protected:
  // Runs `js` in the page and gives its value.
  base::json::Value Eval(const cdp::Page& p, const std::string& js) {
    auto r = p.Evaluate(ctx_, js);
    EXPECT_TRUE(r) << r.error().Message();
    // A failed evaluation is recorded above and then yields a default value, so the caller's
    // comparison goes on instead of reading a missing result.
    return r ? *r : base::json::Value();
  }
  // Gives the element of CSS selector `sel` a marker and returns it.
  std::string Mark(const cdp::Page& p, const std::string& sel) {
    // An element that already has a marker keeps it, so marking twice gives the same id. The
    // counter lives on the window and therefore starts again with a new document. A selector that
    // matches nothing makes the script throw, which the check below reports together with the
    // selector.
    auto r = p.CallFunction(ctx_, R"(function (sel) {
      var el = document.querySelector(sel);
      if (!el.getAttribute("data-zt-id")) {
        window.__ztSeq = (window.__ztSeq || 0) + 1;
        el.setAttribute("data-zt-id", String(window.__ztSeq));
      }
      return el.getAttribute("data-zt-id");
    })",
                            {sel});
    EXPECT_TRUE(r && r->is_string()) << sel;
    return r && r->is_string() ? r->get<std::string>() : "";
  }
  destinationTest OnlyHost(const std::string& host) {
    // The host is captured by value because the returned test outlives the parameter. An address
    // that is absent is refused, not let through.
    return [host](const std::optional<base::url::URL>& u) { return u && u->Hostname() == host; };
  }
};

TEST_F(ElementTest, ElementsByMarkerAndGoneOnes) {
  cdp::Page p = Page(R"(<input id="a"><div id="host"></div>
    <script>document.getElementById('host').attachShadow({mode:'open'}).innerHTML='<input id="in">';</script>)");
  std::string a = Mark(p, "#a");
  auto e = el(ctx_, p, nullptr, a);
  ASSERT_TRUE(e) << e.error().Message();
  EXPECT_FALSE(e->objectID.empty());
  // An element inside a shadow root is found by the deep search.
  ASSERT_TRUE(p.CallFunction(ctx_, R"(function () {
    document.getElementById('host').shadowRoot.getElementById('in').setAttribute('data-zt-id', '77');
  })"));
  // Marker 77 was set by hand because Mark uses document.querySelector, which does not look inside
  // shadow roots.
  auto in = el(ctx_, p, nullptr, "77");
  ASSERT_TRUE(in) << in.error().Message();
  // Asking the handle for its own id proves that it refers to the inner input and not to the host
  // or the outer input.
  auto id = p.CallFunctionOn(ctx_, in->objectID, "function () { return this.id; }");
  ASSERT_TRUE(id);
  EXPECT_EQ(id->Value, "in");

  auto gone = el(ctx_, p, nullptr, "999");
  ASSERT_FALSE(gone);
  EXPECT_TRUE(base::Is(gone.error(), errFieldDisappeared));
  EXPECT_EQ(gone.error().Message(), "field disappeared from the page");
  // A marker with quotes in it cannot break out of the selector.
  auto odd = el(ctx_, p, nullptr, "1\"], input, [x=\"");
  // Placed raw between the quotes of an attribute selector, this id would close it and add a bare
  // "input" alternative, which would match the page's first input. Not found is the right answer.
  ASSERT_FALSE(odd);
  EXPECT_TRUE(base::Is(odd.error(), errFieldDisappeared));

  // click looks the element up through el, so the lookup's error has to come back unchanged.
  base::Status st = click(ctx_, p, nullptr, "999");
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), errFieldDisappeared));
}

// Both pages carry the same marker 5, so a refusal on the second one can only come from its
// address and not from a missing element.
TEST_F(ElementTest, LeavingTheAllowedAddressesStopsEveryAccess) {
  cdp::Page p = Served("/form", R"(<input id="a" data-zt-id="5">)");
  destinationTest dest = OnlyHost("site.test");
  EXPECT_TRUE(checkDestination(ctx_, p, dest));
  EXPECT_TRUE(el(ctx_, p, dest, "5"));
  EXPECT_TRUE(checkDestination(ctx_, p, nullptr));

  site_->Reply("GET", "/elsewhere", testserver::Reply::HTML(200, R"(<input id="a" data-zt-id="5">)"));
  ASSERT_TRUE(p.Navigate(ctx_, At("other.test", "/elsewhere")));
  base::Status st = checkDestination(ctx_, p, dest);
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), ErrRecipeNotAuthorized));
  EXPECT_EQ(st.error().Message(), "apply: recipe not authorized");
  auto e = el(ctx_, p, dest, "5");
  ASSERT_FALSE(e);
  EXPECT_TRUE(base::Is(e.error(), ErrRecipeNotAuthorized));
  st = click(ctx_, p, dest, "5");
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), ErrRecipeNotAuthorized));
  auto d = discover(ctx_, p, dest, {});
  ASSERT_FALSE(d);
  EXPECT_TRUE(base::Is(d.error(), ErrRecipeNotAuthorized));
  // Without a test every address is allowed.
  EXPECT_TRUE(el(ctx_, p, nullptr, "5"));
}

// The expected texts differ by kind. A text input keeps its outer blanks, while option texts are
// trimmed, have inner white space collapsed and are joined with a comma, giving "Alpha one,
// Gamma". A chosen option with an empty value, such as "Choose", reads as empty. A combobox gives
// its typed value followed by the text near it, here "Bra Country". File and radio inputs give
// nothing even when checked, and neither does a marker that no element has.
TEST_F(ElementTest, ReadsWhatAControlShows) {
  cdp::Page p = Page(R"(
    <input id="t" data-zt-id="1" value="  Ada  ">
    <textarea id="ta" data-zt-id="2">line one
line two</textarea>
    <select id="s" data-zt-id="3" multiple>
      <option value="">  Select  </option><option value="a" selected>  Alpha
      one </option><option value="b">Beta</option><option value="c" selected>Gamma</option></select>
    <div><span>Country</span><div><input id="c" data-zt-id="4" role="combobox" value="Bra"></div></div>
    <input id="f" data-zt-id="5" type="file">
    <input id="r" data-zt-id="6" type="radio" checked>
    <select data-zt-id="7"><option value="" selected>Choose</option></select>)");
  struct Case {
    const char* id;
    const char* kind;
    const char* want;
  } cases[] = {
      {"1", "text", "  Ada  "},
      {"2", "textarea", "line one\nline two"},
      {"3", "select", "Alpha one, Gamma"},
      {"7", "select", ""},
      {"4", "combobox", "Bra Country"},
      {"5", "file", ""},
      {"6", "radio", ""},
      {"99", "text", ""},
  };
  for (const Case& c : cases) {
    control ctl;
    ctl.ID = c.id;
    ctl.Kind = c.kind;
    EXPECT_EQ(read(ctx_, p, ctl), c.want) << c.id << " " << c.kind;
  }
}

TEST_F(ElementTest, ACheckboxClickedOnceEndsChecked) {
  cdp::Page p = Page(R"(<label><input id="box" type="checkbox"> I agree</label>
    <script>window.clicks = 0; window.trusted = false;
    document.getElementById('box').addEventListener('click', function (e) { window.clicks++; window.trusted = e.isTrusted; });</script>)");
  std::vector<std::string> actions;
  // Nobody watches, so pointing does not pause.
  base::Context ctx = WithWatched(
      WithPointer(ctx_, std::make_shared<pointer>([&](const PointerEvent& ev) { actions.push_back(ev.Kind); })),
      [] { return false; });
  // The handler counts clicks as well as looking at the box, because three clicks would also leave
  // it checked.
  ASSERT_TRUE(click(ctx, p, nullptr, Mark(p, "#box")));
  EXPECT_EQ(Eval(p, "document.getElementById('box').checked"), true);
  EXPECT_EQ(Eval(p, "window.clicks"), 1);
  EXPECT_EQ(Eval(p, "window.trusted"), true);  // the real click, not the page's own
  EXPECT_EQ(actions, std::vector<std::string>{"click"});
  // The watch that decides on the fallback is gone after the click.
  EXPECT_EQ(Eval(p, "Object.keys(document.getElementById('box')).length"), 0);
}

// The handler spins for 2600 ms against a click limit of 2 s. Page script runs on one thread, so
// nothing in the page can answer before the loop ends. A second click would make the count 2 and
// leave the box unchecked.
TEST_F(ElementTest, ASlowRealClickIsNotFollowedByASecondOne) {
  // The page's click handler holds the page longer than the real click may
  // take, so the browser's answer to the click comes late; the click did
  // land, and a fallback click would toggle the box back.
  cdp::Page p = Page(R"(<input id="box" type="checkbox">
    <script>window.clicks = 0;
    document.getElementById('box').addEventListener('click', function () {
      window.clicks++;
      var until = Date.now() + 2600;
      while (Date.now() < until) {}
    });</script>)");
  std::string id = Mark(p, "#box");
  ASSERT_TRUE(click(ctx_, p, nullptr, id));
  EXPECT_EQ(Eval(p, "window.clicks"), 1);
  EXPECT_EQ(Eval(p, "document.getElementById('box').checked"), true);
}

// The cover fills the viewport above the button, so a click at the button's centre lands on the
// cover.
TEST_F(ElementTest, ACoveredElementGetsThePagesOwnClick) {
  cdp::Page p = Page(R"(<button id="b" style="position:absolute;left:10px;top:10px;width:120px;height:40px">Next</button>
    <div id="cover" style="position:fixed;left:0;top:0;width:100%;height:100%;z-index:5"></div>
    <script>window.hits = []; document.getElementById('b').onclick = function () { window.hits.push('button'); };
    document.getElementById('cover').onclick = function () { window.hits.push('cover'); };</script>)");
  ASSERT_TRUE(click(ctx_, p, nullptr, Mark(p, "#b")));
  // The order matters: the real click was tried first and hit the cover, and only then did the
  // button get its own click.
  EXPECT_EQ(Eval(p, "window.hits.join(',')"), "cover,button");
}

TEST_F(ElementTest, ATinyCheckboxIsClickedOnce) {
  // Drawn boxes often hide the real input at zero size; the real click
  // misses it and the fallback clicks it, once.
  cdp::Page p = Page(R"(<input id="box" type="checkbox" style="width:0;height:0;margin:0;padding:0;border:0;opacity:0">
    <script>window.clicks = 0; document.getElementById('box').addEventListener('click', function () { window.clicks++; });</script>)");
  ASSERT_TRUE(click(ctx_, p, nullptr, Mark(p, "#box")));
  // The count covers both attempts together: exactly one of them may toggle the box.
  EXPECT_EQ(Eval(p, "window.clicks"), 1);
  EXPECT_EQ(Eval(p, "document.getElementById('box').checked"), true);
}

// Each button's handlers keep the "first" value of their own draw call: true for the marked
// button, false for its replacement. The press removes the marked button before the release, so it
// gets no click from the mouse, and any click counted in "stale" would come from the fallback.
TEST_F(ElementTest, AnElementRedrawnByThePressIsNotClickedAgain) {
  // Script-built widgets often redraw on the press; the old element must
  // not get a click of its own afterwards.
  cdp::Page p = Page(R"(<div id="m"></div>
    <script>window.stale = 0;
    function draw(first) {
      var b = document.createElement('button');
      b.id = 'b'; b.textContent = 'Open'; b.style.cssText = 'width:200px;height:40px';
      b.addEventListener('mousedown', function () { if (first) draw(false); });
      b.addEventListener('click', function () { if (first) window.stale++; });
      document.getElementById('m').replaceChildren(b);
    }
    draw(true);</script>)");
  ASSERT_TRUE(click(ctx_, p, nullptr, Mark(p, "#b")));
  EXPECT_EQ(Eval(p, "window.stale"), 0);
}

TEST_F(ElementTest, AClickScrollsTheElementIntoView) {
  cdp::Page p = Page(R"(<div style="height:4000px"></div><button id="b">Far down</button>
    <script>window.hit = 0; document.getElementById('b').onclick = function () { window.hit++; };</script>)");
  ASSERT_TRUE(click(ctx_, p, nullptr, Mark(p, "#b")));
  EXPECT_EQ(Eval(p, "window.hit"), 1);
  // The spacer is 4000 pixels high, so 1000 is passed at any usual window height.
  EXPECT_GT(Eval(p, "window.scrollY").get<double>(), 1000);
}

}  // namespace
TEST_F(ElementTest, AClickThatLoadsAnotherPageIsDone) {
  // The link's click replaces the document the click's own check runs in.
  site_->Reply("GET", "/moved", testserver::Reply::HTML(200, "<h1>Moved</h1>"));
  cdp::Page p = Served("/link", R"(<a id="go" href="/moved" style="display:block;width:200px;height:40px">Apply</a>)");
  ASSERT_TRUE(click(ctx_, p, nullptr, Mark(p, "#go")));
  // The click may return before the new document is there, so the path is polled every 100 ms, up
  // to 50 times or about 5 s.
  for (int i = 0; i < 50 && Eval(p, "location.pathname") != "/moved"; i++) ASSERT_TRUE(sleep(ctx_, 100 * base::Millisecond));
  EXPECT_EQ(Eval(p, "location.pathname"), "/moved");
}

}  // namespace kestrova::apply
