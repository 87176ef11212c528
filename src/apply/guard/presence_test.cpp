// The page presence checks on fixture pages in a real headless Chromium.
#include "apply/guard/presence.h"

#include <gtest/gtest.h>

#include "apply/page/browser_testing.h"
#include "apply/page/errors.h"

namespace kestrova::apply {
namespace {


class PresenceTest : public testing::BrowserTest {};

TEST_F(PresenceTest, VisibleText) {
  cdp::Page p = Page(R"(<p id="t">Hello</p><p id="e"></p><div aria-hidden="true"><p id="h">Hidden</p></div>
    <p id="n" style="display:none">None</p><p id="v" style="visibility:hidden">Invisible</p>
    <div id="host"></div><button id="icon"><svg xmlns="http://www.w3.org/2000/svg" aria-label="Close"></svg></button>
    <script>document.getElementById('host').attachShadow({mode:'open'}).innerHTML='<span>in shadow</span>';</script>)");
  // The empty #e is shown but has no text, so only `any` tells its two rows apart. #h is hidden
  // through its parent's aria-hidden. #host has text only in its open shadow root and #icon only
  // in the aria-label of its svg, and both count as text. "[[" does not parse.
  struct Case {
    const char* sel;
    bool any;
    bool want;
  } cases[] = {
      {"#t", false, true},  {"#e", false, false}, {"#e", true, true},   {"#h", true, false},
      {"#n", true, false},  {"#v", true, false},  {"[[", true, false},  {"#host", false, true},
      {"#icon", false, true}, {"#missing", true, false},
  };
  for (const Case& c : cases) EXPECT_EQ(visibleText(ctx_, p, c.sel, c.any), c.want) << c.sel << " any=" << c.any;
}

TEST_F(PresenceTest, WaitVisible) {
  // The div is added 300 ms after the script runs, so a single early check would miss it.
  cdp::Page p = Page(R"(<script>setTimeout(function () {
    var d = document.createElement('div'); d.id = 'late'; document.body.appendChild(d); d.textContent = 'x';
  }, 300);</script>)");
  EXPECT_TRUE(waitVisible(ctx_, p, "#late", 5 * base::Second));
  base::Time start = base::Now();
  // A selector that cannot parse does not end the wait early: it is polled like an absent element
  // for the full 400 ms.
  EXPECT_FALSE(waitVisible(ctx_, p, "[[bad", 400 * base::Millisecond));
  EXPECT_GE(base::Now().Sub(start), 400 * base::Millisecond);
  // #late is on the page by now, so false can only come from the ended context, which is looked at
  // before the page.
  auto [c, cancel] = base::WithCancel(ctx_);
  cancel();
  EXPECT_FALSE(waitVisible(c, p, "#late", 5 * base::Second));
}

TEST_F(PresenceTest, Walls) {
  cdp::Page both = Page(R"(<input type="password"><iframe src="about:blank?recaptcha"></iframe>)");
  base::Error e = wallOf(ctx_, both);
  EXPECT_TRUE(base::Is(e, ErrSignInWall));
  // The wall errors also match ErrFormNotFound, so a caller that tests for that one alone still
  // catches a wall.
  EXPECT_TRUE(base::Is(e, ErrFormNotFound));
  EXPECT_EQ(e.Message(), "apply: application form not found: the site asks to sign in first");

  // The src names no captcha service, so the title alone has to match, whatever its case.
  cdp::Page captcha = Page(R"(<iframe title="reCAPTCHA challenge" src="about:blank"></iframe>)");
  e = wallOf(ctx_, captcha);
  EXPECT_TRUE(base::Is(e, ErrCaptchaWall));
  EXPECT_FALSE(base::Is(e, ErrSignInWall));

  // A password field that is in the document but not shown is no wall.
  cdp::Page hiddenPassword = Page(R"(<input type="password" style="display:none"><p>form gone</p>)");
  e = wallOf(ctx_, hiddenPassword);
  EXPECT_TRUE(base::Is(e, ErrFormNotFound));
  EXPECT_FALSE(base::Is(e, ErrSignInWall));
  EXPECT_FALSE(base::Is(e, ErrCaptchaWall));
}

TEST_F(PresenceTest, CheckboxCaptcha) {
  // Both addresses contain "recaptcha" and "/anchor", so size=invisible alone decides. The
  // selectors read the src attribute as text, which lets an about:blank frame stand in for the
  // real one.
  cdp::Page invisible = Page(R"(<iframe src="about:blank#recaptcha/anchor?size=invisible"></iframe>)");
  EXPECT_FALSE(visibleText(ctx_, invisible, kCheckboxCaptcha, true));
  cdp::Page tick = Page(R"(<iframe src="about:blank#recaptcha/anchor?k=1"></iframe>)");
  EXPECT_TRUE(visibleText(ctx_, tick, kCheckboxCaptcha, true));
}

}  // namespace
}  // namespace kestrova::apply
