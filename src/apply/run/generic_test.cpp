// The form search, its word patterns and off-limits hosts, on fixture pages
// in a real headless Chromium.
#include "apply/run/generic.h"

#include <gtest/gtest.h>

#include <string>

#include "apply/fields/kept_page.h"
#include "apply/page/discover.h"
#include "apply/page/errors.h"
#include "apply/page/site_testing.h"
#include "apply/page/tab_testing.h"
#include "apply/step/formmap.h"
#include "base/format.h"
#include "base/json.h"
#include "base/text.h"

namespace kestrova::apply {
namespace {

// ---- without a browser ----

TEST(GenericAdapter, OffLimitsHosts) {
  // The rows mix bare domains, subdomains, an upper-case name and the empty host, so the match has
  // to ignore case and reach below the registered domain without refusing hosts it does not know.
  struct Case {
    const char* host;
    const base::Error* want;  // null: allowed
  } cases[] = {
      {"br.indeed.com", &ErrIndeedPage},
      {"INDEED.com", &ErrIndeedPage},
      {"www.linkedin.com", &ErrJobBoardPage},
      {"br.jooble.org", &ErrJobBoardPage},
      {"www.glassdoor.com.br", &ErrJobBoardPage},
      {"acme.vagas.solides.com.br", &ErrSolidesElsewhere},
      {"vagas.solides.com.br", &ErrSolidesElsewhere},
      {"acme.rhgestor.com.br", &ErrSolidesElsewhere},
      {"acme.recrutei.com.br", &ErrRecruteiAccount},
      {"careers.acme.example", nullptr},
      {"boards.greenhouse.io", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    base::Status st = offLimitsHost(c.host);
    // An allowed host ends its row here, because the checks below read an error that a successful
    // status does not have.
    if (!c.want) {
      EXPECT_TRUE(st) << c.host << ": " << st.error().Message();
      continue;
    }
    // Must be an ASSERT: going on after a success would ask for an error that is not there.
    ASSERT_FALSE(st) << c.host;
    EXPECT_TRUE(base::Is(st.error(), *c.want)) << c.host << ": " << st.error().Message();
    // Every refusal also has to match ErrNoAdapter, so a caller that tests for the general error
    // need not know the particular site.
    EXPECT_TRUE(base::Is(st.error(), ErrNoAdapter)) << c.host;
  }
  // Indeed is refused as Indeed, not as any job board.
  EXPECT_FALSE(base::Is(offLimitsHost("www.indeed.com").error(), ErrJobBoardPage));
}

// The word patterns as the page scripts read them: whole button texts,
// without regard to case and around punctuation.
TEST(GenericAdapter, WordPatterns) {
  // The page scripts compile these patterns with the "i" flag, and the (?i) prefix gives the same
  // reading here. The closed-posting pattern is used unwrapped further down because it brings its
  // own flag.
  auto caseless = [](const std::string& p) { return base::Regex::MustCompile("(?i)" + p); };
  base::Regex submit = caseless(submitWords()), next = caseless(nextWords()), apply = caseless(applyWords());
  EXPECT_TRUE(submit.Match("Submit Application"));
  EXPECT_TRUE(submit.Match("  Enviar candidatura →"));
  // The near misses matter as much as the matches: a button that merely starts with a submit, next
  // or apply word must not be taken for the real one, or the program would press the wrong
  // control.
  EXPECT_FALSE(submit.Match("Submit a ticket"));
  EXPECT_TRUE(next.Match("Save & Continue"));
  EXPECT_TRUE(next.Match("Próxima etapa"));
  EXPECT_FALSE(next.Match("Next job"));
  EXPECT_TRUE(apply.Match("Apply for this job"));
  EXPECT_TRUE(apply.Match("Quero me candidatar!"));
  EXPECT_FALSE(apply.Match("Apply filters to search"));
  EXPECT_TRUE(closedPostingPattern().Match("Sorry, this job is no longer accepting applications."));
  EXPECT_TRUE(closedPostingPattern().Match("ESTA VAGA FOI ENCERRADA"));
  EXPECT_FALSE(closedPostingPattern().Match("We are hiring: apply below"));
}

// ---- the form search ----

class GenericFormTest : public testing::OneTab<testing::BrowserTest> {
 protected:
  // The id attribute of the element the program keeps as the root `root`.
  std::string keptID(const cdp::Page& p, const std::string& root) {
    // Goes through the program's own handle for the root and not through the data-zt-root
    // attribute, which the page is free to rewrite.
    const std::string h = keptRootHandle(ctx_, p, root);
    // The placeholder equals none of the expected ids, so a lost root shows up as a failed
    // comparison.
    if (h.empty()) return "<none>";
    base::Result<cdp::RemoteObject> r = p.CallFunctionOn(ctx_, h, "function () { return this.id; }", {}, byValue());
    (void)p.ReleaseObject(ctx_, h);
    // The handle is already released at this point, so a failed call or an answer that is no
    // string does not keep it alive.
    return r && r->Value.is_string() ? r->Value.get<std::string>() : "<none>";
  }
  // Asks for the answer as a plain value; a remote reference would need a release of its own.
  static cdp::EvalOptions byValue() {
    cdp::EvalOptions o;
    o.ReturnByValue = true;
    return o;
  }
};

// Compares the chosen container by its id attribute, since the number in the root name is the
// program's own and cannot be written into the table.
TEST_F(GenericFormTest, ChoosesAndJudgesTheForm) {
  // Two rows worked through: the newsletter's single email field starts at 1 + 2 - 5 = -2, yet it
  // is chosen as the sole candidate and merely fails to count as an application. In the outer and
  // inner row both containers hold the same four controls and score alike, so the size decides:
  // the inner one has 5 descendants, the outer one 8.
  struct Case {
    const char* name;
    const char* html;
    const char* root_id;  // "" when no root is chosen
    int64_t fields;
    bool application;
    const char* wall;
  } cases[] = {
      {"newsletter", R"(<h1>Senior engineer</h1><p>About the role.</p>
         <form id="news"><input type="email" name="email"><button>Subscribe</button></form>)",
       "news", 1, false, ""},
      {"application", R"(<h1>Senior engineer</h1>
         <form id="app"><input name="first"><input name="last"><input type="email" name="email">
         <button type="submit">Submit application</button></form>)",
       "app", 3, true, ""},
      {"résumé file with one other field", R"(<form id="cv"><input name="name"><input type="file" name="resume"></form>)",
       "cv", 2, true, ""},
      {"file input shown through its parent", R"(<form id="cv"><input name="name">
         <label>Upload<input type="file" style="opacity:0;width:0;height:0;position:absolute"></label></form>)",
       "cv", 2, true, ""},
      {"smaller container nearly as good", R"(<form id="outer"><p>Intro</p><div id="inner">
         <input name="a"><input name="b"><input type="email" name="c"><textarea name="d"></textarea>
         <button>Send</button></div><p>Footnote</p></form>)",
       "inner", 4, true, ""},
      {"sign-in form", R"(<form id="login"><input type="email" name="u"><input type="password" name="p">
         <button>Continue</button></form>)",
       "login", 2, false, "login"},
      {"sign-up by a second password", R"(<form id="signup"><input type="email"><input type="password">
         <input type="password"><button>Create account</button></form>)",
       "signup", 3, false, "account"},
      {"sign-up by its words", R"(<form id="signup"><h2>Create an account</h2><input type="email">
         <input type="password"><button>Continue</button></form>)",
       "signup", 2, false, "account"},
      {"no controls", R"(<h1>Senior engineer</h1><p>Read about us.</p>)", "", 0, false, ""},
      {"only a password outside any form", R"(<div id="pw"><input type="password"></div>)", "pw", 1, false, "login"},
      {"page chrome, search and cookie boxes", R"(<header><input name="email" type="email"></header>
         <form role="search"><input name="where"></form><input name="q"><input placeholder="Search jobs">
         <label>Keywords <input name="kw"></label><input aria-label="Busca"><form action="/busca"><input name="c"></form>
         <div id="CookieConsent"><input type="checkbox" name="ok"></div><nav><input name="x"></nav>
         <input type="hidden" name="h"><input name="gone" disabled><input name="none" style="display:none">)",
       "", 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cdp::Page p = Page(c.html);
    std::optional<foundForm> f = findForm(ctx_, p);
    ASSERT_TRUE(f.has_value());
    // An empty root_id means that no container may be kept at all, which is a different claim from
    // keeping one that has no id.
    if (*c.root_id) {
      EXPECT_EQ(keptID(p, f->Root), c.root_id) << f->Root;
    } else {
      EXPECT_EQ(f->Root, "");
    }
    // Counts usable controls, not inputs in the markup: the transparent file input is counted
    // through its visible label, while the chrome and search row has many inputs and must give 0.
    EXPECT_EQ(f->Fields, c.fields);
    EXPECT_EQ(f->Application, c.application);
    // The wall is independent of the root. The lone password outside any form still gets its div
    // as root, through the common ancestor, and reports "login" as well.
    EXPECT_EQ(f->Wall, c.wall);
  }
}

TEST_F(GenericFormTest, HeadingAndMarks) {
  // Longer than the 160 characters the search keeps, so the cut is seen. The hidden h1 and the
  // empty h2 come earlier in the page and have to be passed over.
  std::string long_title(200, 'x');
  cdp::Page p = Page(R"(<h1 style="display:none">Hidden</h1><h2></h2><h2>)" + long_title +
                     R"(</h2><form id="f"><input name="a"><input name="b"><input name="c"></form>)");
  // Searched twice on one unchanged page: the root of the second answer must equal the first, or a
  // root held by a caller would go stale with each new search.
  std::optional<foundForm> first = findForm(ctx_, p);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->Heading, std::string(160, 'x'));
  // The container keeps its mark, and writes no page counter.
  std::optional<foundForm> again = findForm(ctx_, p);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->Root, first->Root);
  EXPECT_TRUE(keptRootName(first->Root)) << first->Root;
  // String() turns a missing variable into the text "undefined", which comes back as an ordinary
  // value to compare.
  auto seq = p.Evaluate(ctx_, "String(window.__ztSeq)");
  ASSERT_TRUE(seq);
  EXPECT_EQ(*seq, "undefined");
  EXPECT_EQ(keptID(p, first->Root), "f");
}

// A page that writes the root's mark itself: on the container before the
// search, with the counter the mark once came from, and on a decoy earlier
// in the page once the search marked the container. The search keeps its
// own number and the listing, the read and a search again all take the
// container the search chose.
TEST_F(GenericFormTest, ARootMarkThePageWritesMovesNothing) {
  // The decoy stands first in the page, so a lookup by attribute alone would reach it before the
  // form. Its input lies inside a nav and is therefore no control to the search, which leaves the
  // form's three.
  cdp::Page p = Page(R"(<nav id="decoy" data-zt-root="1000000"><label>Decoy <input name="decoy"></label></nav>
    <form id="app" data-zt-root="1000000"><input name="first"><input name="last"><input type="email" name="email">
    <button type="submit">Submit application</button></form><script>window.__ztSeq = 0;</script>)");
  std::optional<foundForm> f = findForm(ctx_, p);
  ASSERT_TRUE(f.has_value());
  ASSERT_TRUE(f->Application);
  EXPECT_EQ(keptID(p, f->Root), "app");
  // The number the page wrote beforehand must not be adopted, since the decoy carries the same
  // one.
  EXPECT_NE(f->Root, "[data-zt-root=\"1000000\"]");
  // Now the decoy holds the genuine mark and the form a false one. Code that trusted the attribute
  // would list "decoy" from here on, where the three checks below expect first, last and email.
  ASSERT_TRUE(p.Evaluate(ctx_, R"(var app = document.getElementById("app");
    document.getElementById("decoy").setAttribute("data-zt-root", app.getAttribute("data-zt-root"));
    app.setAttribute("data-zt-root", "x"); window.__ztSeq = 100; true)"));
  auto names = [](const std::vector<std::string>& got) { return base::Join(got, ","); };
  base::Result<std::vector<control>> listed = discover(ctx_, p, {}, {.Root = f->Root});
  ASSERT_TRUE(listed) << listed.error().Message();
  std::vector<std::string> got;
  for (const control& c : *listed) got.push_back(c.Name);
  EXPECT_EQ(names(got), "first,last,email");
  // The read takes its own path to the root, apart from the listing above, so it is checked
  // separately. Its records arrive as JSON text and have to be decoded before the names can be
  // compared.
  base::Result<formRead> read = readForm(ctx_, p, {}, "kestrova-read-marks", {.Root = f->Root});
  ASSERT_TRUE(read) << read.error().Message();
  std::vector<control> records;
  ASSERT_TRUE(base::json::Unmarshal(read->Records, records));
  got.clear();
  for (const control& c : records) got.push_back(c.Name);
  EXPECT_EQ(names(got), "first,last,email");
  // The form is recognised as the container already kept, even though its attribute now says "x",
  // and so keeps its root name.
  std::optional<foundForm> again = findForm(ctx_, p);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->Root, f->Root);
}

TEST_F(GenericFormTest, AFailedSearchFindsNothing) {
  // With getClientRects throwing, the script cannot finish. The answer must then be empty, not a
  // foundForm without a root: the latter says that the search ran and saw no form.
  cdp::Page p = Page(R"(<form><input name="a"></form><script>
    Element.prototype.getClientRects = function () { throw new Error("broken page"); };</script>)");
  EXPECT_FALSE(findForm(ctx_, p).has_value());
}

TEST_F(GenericFormTest, ClosedPosting) {
  cdp::Page closed = Page("<h1>Engineer</h1><p>This job is no longer accepting applications.</p>");
  EXPECT_TRUE(closedPosting(ctx_, closed));
  cdp::Page open = Page("<h1>Engineer</h1><p>Apply below.</p>");
  EXPECT_FALSE(closedPosting(ctx_, open));
  // Only the first 20000 characters are read.
  cdp::Page inside = Page("<p>" + std::string(19980, 'a') + " page not found</p>");
  // The phrase and the space before it end at character 19980 + 15 = 19995, just inside the limit.
  EXPECT_TRUE(closedPosting(ctx_, inside));
  // Here the letters alone use up all 20000 characters, so nothing of the phrase is read.
  cdp::Page after = Page("<p>" + std::string(20000, 'a') + " page not found</p>");
  EXPECT_FALSE(closedPosting(ctx_, after));
  // Hidden text is not the page's text.
  cdp::Page hidden = Page(R"(<p>Apply below.</p><p style="display:none">Page not found</p>)");
  // Pages often carry such notices ready but hidden, and counting them would call an open posting
  // closed.
  EXPECT_FALSE(closedPosting(ctx_, hidden));
}

TEST_F(GenericFormTest, OutlineOfTheFormOrThePage) {
  // The link stands outside the form on purpose: it is what tells an outline of the whole page
  // from one of the form.
  cdp::Page p = Page(R"(<form id="f"><label for="n">Full name</label><input id="n" name="n" required>
    <button type="submit">Send</button></form><a href="/about">About us</a>)");
  std::optional<foundForm> f = findForm(ctx_, p);
  // The root is read on the next line, so an empty answer has to stop the test here.
  ASSERT_TRUE(f.has_value());
  std::string outline = outlineOf(ctx_, p, f->Root, "");
  EXPECT_NE(outline.find("field text \"Full name\" *\n"), std::string::npos) << outline;
  EXPECT_NE(outline.find("button button \"Send\" in-form\n"), std::string::npos) << outline;
  // An unmatched root outlines the whole page.
  std::string whole = outlineOf(ctx_, p, "#missing", "");
  EXPECT_NE(whole.find("field text \"Full name\" *\n"), std::string::npos) << whole;
  // The field appears in both outlines and proves nothing about their extent; the link can come
  // only from the whole body.
  EXPECT_NE(whole.find("\"About us\""), std::string::npos) << whole;
}

// ---- openers and the search with them ----

class GenericSearchTest : public testing::OneTabSite {
 protected:
  // Passes as an application on three controls and a submit button, so a search that lands on this
  // page can end there with no wall in the way.
  static constexpr const char* kForm = R"(<h1>Apply</h1><form id="app"><input name="first"><input name="last">
    <input type="email" name="email"><button type="submit">Submit application</button></form>)";
  // A page whose only way on is one link.
  static std::string linkTo(const std::string& text, const std::string& href) {
    // The link fills the first placeholder and the text the second, the reverse of the parameter
    // order.
    return base::Sprintf(R"(<h1>Engineer</h1><main><a href="%s">%s</a></main>)", href, text);
  }
};

TEST_F(GenericSearchTest, NextOpenerSkipsAggregatorsAndTried) {
  // The page covers the reasons for passing an opener over: an aggregator's link, avoided words in
  // the link or in the name, and a hidden element. Two usable openers remain, both outside the
  // main content.
  cdp::Page p = Served("/openers", R"(<main>
      <a id="agg" href="https://br.jooble.org/job/1">Apply now</a>
      <a id="li" href="https://www.linkedin.com/jobs/view/1">Apply</a>
      <a id="in" href="https://www.indeed.com/viewjob?jk=1">Apply</a>
      <a id="google" href="/x">Apply with Google</a>
      <a id="off" href="/y" disabled style="display:none">Apply</a>
    </main>
    <button id="btn">Candidatar-se</button>
    <a id="far" href="/far">Apply here</a>)");
  // The script lists neither the linkedin nor the Indeed link (its avoid
  // words see the link too); the aggregator link is listed and skipped.
  auto listed = p.CallFunction(ctx_, openerScript(), {applyWords(), avoidWords()});
  ASSERT_TRUE(listed);
  std::vector<std::string> texts;
  for (const auto& o : *listed) texts.push_back(o["text"].get<std::string>());
  // Order by rank: the link in the main content has 1, the button outside it 2, the link outside
  // it 3.
  EXPECT_EQ(texts, (std::vector<std::string>{"Apply now", "Candidatar-se", "Apply here"}));

  std::optional<opener> o = nextOpener(ctx_, p, {});
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->Text, "Candidatar-se");
  EXPECT_EQ(o->Href, "");
  // A button has no link, so its key is made with an empty one, just as the opener reports it.
  triedOpeners tried{openerKey("Candidatar-se", "")};
  o = nextOpener(ctx_, p, tried);
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->Text, "Apply here");
  // The link comes back resolved against the page, not as the "/far" of the markup.
  EXPECT_EQ(o->Href, At("site.test", "/far"));
  // Keys are built from the opener's own text and link; the bare "/far" would make a different key
  // and the opener would be offered again.
  tried.insert(openerKey(o->Text, o->Href));
  // The aggregator's link is still on the page and was never put in the set, so it is being
  // refused for its host and not for having been tried.
  EXPECT_FALSE(nextOpener(ctx_, p, tried).has_value());
}

// Openers are followed only on the web: a mail or file link is neither
// taken from the list nor clicked when the AI mapping names it.
TEST_F(GenericSearchTest, OpenersOffTheWebAreNotFollowed) {
  // All three links match the apply words and share one rank, so the mail and file links come
  // earlier in the list and have to be skipped to reach the third.
  cdp::Page p = Served("/schemes", R"HTML(<main>
      <a id="mail" href="mailto:jobs@example.com">Apply now</a>
      <a id="file" href="file:///etc/passwd">Apply</a>
      <a id="js" href="javascript:void(0)">Apply here</a>
    </main>)HTML");
  std::optional<opener> o = nextOpener(ctx_, p, {});
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->Text, "Apply here");
  // With the third one tried, just the mail and file links are left, and neither may be offered as
  // a last choice.
  EXPECT_FALSE(nextOpener(ctx_, p, {openerKey(o->Text, o->Href)}).has_value());
  // Gives the mail link a known id by hand, which reaches clickOpener directly, without the
  // filtering in nextOpener.
  auto mail = p.CallFunction(ctx_, R"(function () {
    var a = document.getElementById('mail'); a.setAttribute('data-zt-id', '4242'); return 1; })");
  ASSERT_TRUE(mail);
  base::Status clicked = clickOpener(ctx_, p, "4242");
  ASSERT_FALSE(clicked);
  // The same error as for an element that is gone, so the caller handles both alike.
  EXPECT_TRUE(clicked.error() == ErrFormNotFound);
}

TEST_F(GenericSearchTest, OverlayOpenersComeFirst) {
  // The frame's address holds "/applications/new", which switches the overlay branch on. The
  // overlay button then ranks -1 and goes ahead of the "Apply" link, which has 1 although it
  // stands earlier in the page.
  cdp::Page p = Served("/overlay", R"(<turbo-frame id="f" src="/jobs/1/applications/new"></turbo-frame>
    <main><a href="/apply">Apply</a></main>
    <div role="button" data-action="click->apply#showFormOverlay">I'm interested</div>
    <div role="button" data-action="click->apply#showFormOverlay">Sign in to apply</div>)");
  std::optional<opener> o = nextOpener(ctx_, p, {});
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->Text, "I'm interested");
  EXPECT_EQ(o->Href, "");
}

TEST_F(GenericSearchTest, ClickOpenerStaysInTheTab) {
  site_->Reply("GET", "/opened", testserver::Reply::HTML(200, kForm));
  // The target attribute would normally open a second tab and leave this page where it was.
  cdp::Page p = Served("/click", R"(<a id="go" href="/opened" target="_blank">Apply</a>)");
  std::optional<opener> o = nextOpener(ctx_, p, {});
  ASSERT_TRUE(o.has_value());
  base::Status clicked = clickOpener(ctx_, p, o->ID);
  ASSERT_TRUE(clicked) << clicked.error().Message();
  // Read from the same page object as before the click, so the new path proves that this tab
  // moved.
  auto here = p.Evaluate(ctx_, "location.pathname");
  ASSERT_TRUE(here);
  EXPECT_EQ(here->get<std::string>(), "/opened");
  // No element carries this id; the click must report that and not wait for a load that will not
  // come.
  base::Status gone = clickOpener(ctx_, p, "999999");
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error() == ErrFormNotFound);
}

TEST_F(GenericSearchTest, FindsTheFormBehindAnOpener) {
  site_->Reply("GET", "/behind/form", testserver::Reply::HTML(200, kForm));
  cdp::Page p = Served("/behind", linkTo("Apply now", "/behind/form"));
  // The first page holds no controls, so success needs the whole round: search, click the opener,
  // wait for the load, search again.
  genericFound r = findGeneric(ctx_, p, 10 * base::Second);
  ASSERT_TRUE(r.Err) << r.Err.error().Message();
  EXPECT_EQ(r.How, "generic finder");
  // A root name works as a CSS selector on the page too, which is how the element is found here.
  auto id = p.CallFunction(ctx_, "function (s) { return document.querySelector(s).id; }", {r.Root});
  ASSERT_TRUE(id);
  EXPECT_EQ(id->get<std::string>(), "app");
}

TEST_F(GenericSearchTest, ThreeOpenersAtMostAndNoneTwice) {
  // /chain/1 -> /chain/2 -> /chain/3 -> /chain/4 -> the form: the fourth
  // opener is never clicked. Every later page shows the first opener again,
  // ahead of its own.
  auto chain = [](const std::string& text, const std::string& href) {
    // The first link repeats the opener already clicked, with the same text and address and thus
    // the same key. A search that forgot its tried set would go round to /chain/2 and never reach
    // the second link.
    return base::Sprintf(R"(<main><a href="/chain/2">Apply</a><a href="%s">%s</a></main>)", href, text);
  };
  site_->Reply("GET", "/chain/2", testserver::Reply::HTML(200, chain("Apply now", "/chain/3")));
  site_->Reply("GET", "/chain/3", testserver::Reply::HTML(200, chain("Apply here", "/chain/4")));
  site_->Reply("GET", "/chain/4", testserver::Reply::HTML(200, chain("Apply online", "/chain/form")));
  site_->Reply("GET", "/chain/form", testserver::Reply::HTML(200, kForm));
  // The log is cleared before the first page is served, so the counts at the end belong to this
  // search alone.
  site_->ClearLog();
  cdp::Page p = Served("/chain/1", linkTo("Apply", "/chain/2"));
  base::Time start = base::Now();
  // An opener clicked is followed whatever the time: the three clicks come
  // before the search looks at its deadline.
  genericFound r = findGeneric(ctx_, p, base::Second);
  ASSERT_FALSE(r.Err);
  EXPECT_TRUE(r.Err.error() == ErrFormNotFound) << r.Err.error().Message();
  EXPECT_EQ(r.Root, "");
  // Running out of clicks does not end the search: it waits out its budget, as the page might
  // still show a form by itself.
  EXPECT_GE(base::Now().Sub(start), base::Second);
  EXPECT_EQ(site_->Count("GET", "/chain/2"), 1);
  EXPECT_EQ(site_->Count("GET", "/chain/3"), 1);
  EXPECT_EQ(site_->Count("GET", "/chain/4"), 1);
  // The link on /chain/4 matches the apply words and was not tried before, so the limit of three
  // clicks is what keeps it from being followed.
  EXPECT_EQ(site_->Count("GET", "/chain/form"), 0);
}

TEST_F(GenericSearchTest, WallsEndTheSearchAtOnce) {
  // The rows take the three walls by different signs: one password, one password with sign-up
  // wording in the form's text, and a captcha frame on a page without any controls.
  struct Case {
    const char* name;
    const char* html;
    const base::Error* want;
  } cases[] = {
      {"sign-in form", R"(<form><input type="email"><input type="password"><button>Log in</button></form>)",
       &ErrSignInWall},
      {"sign-up form", R"(<form><p>Sign up to apply</p><input type="email"><input type="password"></form>)",
       &ErrAccountWall},
      {"captcha instead of the form", R"(<p>Checking your browser</p><iframe title="Captcha" src="about:blank"></iframe>)",
       &ErrCaptchaWall},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cdp::Page p = Served(base::Sprintf("/wall/%d", n++), c.html);
    base::Time start = base::Now();
    // The budget is twice the time allowed below, so a search that merely ran into its deadline
    // would fail the test.
    genericFound r = findGeneric(ctx_, p, 20 * base::Second);
    ASSERT_FALSE(r.Err);
    EXPECT_TRUE(base::Is(r.Err.error(), *c.want)) << r.Err.error().Message();
    // A wall is also a kind of ErrFormNotFound, which lets a caller that does not care for the
    // reason test for one error.
    EXPECT_TRUE(base::Is(r.Err.error(), ErrFormNotFound));
    EXPECT_LT(base::Now().Sub(start), 10 * base::Second);
    EXPECT_EQ(r.Root, "");
  }
}

TEST_F(GenericSearchTest, AnOpenerToAnOffLimitsSiteStops) {
  // A form that could be filled is waiting on the refused host, so the failure can come only from
  // the host and not from a missing form.
  site_->Reply("GET", "/r/job", testserver::Reply::HTML(200, kForm));
  cdp::Page p = Served("/offlimits", linkTo("Apply now", At("acme.recrutei.com.br", "/r/job")));
  genericFound r = findGeneric(ctx_, p, 10 * base::Second);
  ASSERT_FALSE(r.Err);
  EXPECT_TRUE(base::Is(r.Err.error(), ErrRecruteiAccount)) << r.Err.error().Message();
  // The root has to stay empty on failure, as a caller might otherwise start filling.
  EXPECT_EQ(r.Root, "");
}

TEST_F(GenericSearchTest, WithoutAMapperItEndsAtTheDeadline) {
  cdp::Page p = Served("/nothing", R"(<h1>Engineer</h1><p>Send your CV by post.</p><button>Share</button>)");
  base::Time start = base::Now();
  // Well below the default wait before the AI mapping, so the search ends on its deadline without
  // reaching that step.
  genericFound r = findGeneric(ctx_, p, 500 * base::Millisecond);
  base::Duration took = base::Now().Sub(start);
  ASSERT_FALSE(r.Err);
  EXPECT_TRUE(r.Err.error() == ErrFormNotFound) << r.Err.error().Message();
  // The way of searching is reported on failure too, for the caller's messages.
  EXPECT_EQ(r.How, "generic finder");
  // The lower bound shows that the search did not give up early, the upper one that it did not run
  // far past its budget.
  EXPECT_GE(took, 500 * base::Millisecond);
  EXPECT_LT(took, 8 * base::Second);
}

TEST_F(GenericSearchTest, TheAIMappingNamesTheOpener) {
  site_->Reply("GET", "/ai/form", testserver::Reply::HTML(200, kForm));
  // Neither button matches the apply words, so the opener script lists nothing and the mapping is
  // the one way to the form.
  cdp::Page p = Served("/ai", R"(<h1>Engineer</h1><button>Share</button>
    <button onclick="location.href='/ai/form'">Let's go</button>)");
  int asked = 0;
  std::string heading;
  // The mapper writes to the two locals above by reference, so they have to outlive the search.
  base::Context mapped = WithFormMapper(ctx_, [&](const base::Context&, const tasks::MapFormRequest& req) {
    ++asked;
    heading = req.Heading;
    tasks::MapFormResponse out;
    for (const tasks::MapFormControl& c : req.Controls) {
      // The answer refers to a control by the id sent in the request. The "other" role given to
      // the second button must not lead to a click.
      if (c.Text == "Let's go") out.Controls.push_back({.ID = c.ID, .Role = "apply"});
      if (c.Text == "Share") out.Controls.push_back({.ID = c.ID, .Role = "other"});
    }
    return base::Result<tasks::MapFormResponse>(out);
  });
  base::Time start = base::Now();
  // Shortens the wait before the mapping from its default of 3 s to 500 ms, which keeps the test
  // quick.
  genericFound r = findGeneric(mapped, p, 15 * base::Second, 500 * base::Millisecond);
  ASSERT_TRUE(r.Err) << r.Err.error().Message();
  EXPECT_EQ(r.How, "AI mapping");
  EXPECT_NE(r.Root, "");
  // Once is enough: after the click the ordinary search finds the form, while the report still
  // credits the mapping.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(heading, "Engineer");
  // The mapping is asked only after the page had its chance.
  EXPECT_GE(base::Now().Sub(start), 500 * base::Millisecond);
}

TEST_F(GenericSearchTest, TheAIMappingIsAskedOnce) {
  cdp::Page p = Served("/ai/none", R"(<h1>Engineer</h1><button>Share</button>)");
  int asked = 0;
  base::Context mapped = WithFormMapper(ctx_, [&](const base::Context&, const tasks::MapFormRequest&) {
    ++asked;
    // An empty mapping is a valid answer that names no opener, so it must use up the single
    // request just as a useful one would.
    return base::Result<tasks::MapFormResponse>(tasks::MapFormResponse{});
  });
  // The mapping is asked after 500 ms, and the search goes on for 700 ms
  // more, two passes or more that could ask again.
  genericFound r = findGeneric(mapped, p, 1200 * base::Millisecond, 500 * base::Millisecond);
  ASSERT_FALSE(r.Err);
  EXPECT_TRUE(r.Err.error() == ErrFormNotFound) << r.Err.error().Message();
  // The mapping was asked but led nowhere, so the report stays with the generic finder.
  EXPECT_EQ(r.How, "generic finder");
  EXPECT_EQ(asked, 1);
}

TEST_F(GenericSearchTest, TheContextEndsTheWait) {
  cdp::Page p = Served("/wait", R"(<p>Nothing here yet.</p>)");
  // The context runs out long before the 20 s budget, so the two ends cannot be confused.
  auto [short_ctx, cancel] = base::WithTimeout(ctx_, 800 * base::Millisecond);
  genericFound r = findGeneric(short_ctx, p, 20 * base::Second);
  cancel();
  ASSERT_FALSE(r.Err);
  // The caller has to see the context's own error here; ErrFormNotFound would claim that the page
  // had been given its full time.
  EXPECT_TRUE(base::Is(r.Err.error(), base::DeadlineExceeded)) << r.Err.error().Message();
}

}  // namespace
}  // namespace kestrova::apply
