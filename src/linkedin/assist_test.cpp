// Assist steps against a loopback fixture site that imitates LinkedIn's
// markup, in Debian's chromium.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "i18n/i18n.h"
#include "linkedin/assist.h"
#include "linkedin/linkedin_testing.h"
#include "platform/testserver/server.h"

namespace kestrova::linkedin {
namespace {

using namespace std::chrono_literals;

// Runs assist steps and page scripts in a real browser against small pages that a loopback server
// hands out, then checks the outcome, the reported phases, the diagnostics and what is left in the
// page. The browser and its profile directory are shared by the suite, while the server is new for
// each test, so addresses differ between tests. A test registers its pages first, since a step
// starts loading them at once, and then calls Do, on a second thread when it has to act during the
// step. The phase log and the diagnostics list are written from callbacks and have their own
// locks.
const char* kProfile = R"(<!doctype html><html lang="en"><title>Jane Doe | LinkedIn</title><body><main>
<section class="pv-top-card"><h1>Jane Doe</h1><p>Recruiter</p></section></main></body></html>)";

// Records what a step reports, with entry i of the times belonging to entry i of the phases. The
// callback holds a pointer to this object, so the log must outlive the step that uses it. The lock
// is needed because some tests poll the log while the step runs on another thread.
struct phaseLog {
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> list;
  std::vector<std::chrono::steady_clock::time_point> at;
  PhaseFunc func() {
    return [this](const Phase& p, const std::string& d) {
      std::lock_guard g(mu);
      list.emplace_back(p, d);
      at.push_back(std::chrono::steady_clock::now());
    };
  }
  // Hands out a copy made under the lock, so the caller can walk the names while the step goes on
  // reporting.
  std::vector<std::string> names() {
    std::lock_guard g(mu);
    std::vector<std::string> out;
    for (auto& [p, d] : list) out.push_back(p);
    return out;
  }
  bool saw(const std::string& p) {
    auto n = names();
    return std::find(n.begin(), n.end(), p) != n.end();
  }
};

class AssistTest : public ::testing::Test {
 protected:
  // An ASSERT here only leaves this function, so a failed launch keeps browser_ null. SetUp checks
  // for that before a test touches the browser.
  static void SetUpTestSuite() {
    dir_ = new std::string((std::filesystem::temp_directory_path() /
                            ("kestrova-assist-" + std::to_string(::getpid()))).string());
    // The directory name holds the process id, which the system can reuse, so leftovers under the
    // same name are cleared before the launch.
    std::filesystem::remove_all(*dir_);
    chrome_ = new testing::ChromeWrapper(*dir_ + "-chromium");
    auto r = launchProfile(base::Background(), *dir_, false);
    ASSERT_TRUE(r) << r.error().Message();
    browser_ = new Launched(*r);
  }
  static void TearDownTestSuite() {
    // The pointer is null when the launch failed. The browser has to end before its profile
    // directory is removed below, as a running one could still write there.
    if (browser_) {
      CloseGracefully(browser_->b, browser_->l.get());
      browser_->l->Kill();
      delete browser_;
      browser_ = nullptr;
    }
    delete chrome_;
    chrome_ = nullptr;
    std::filesystem::remove_all(*dir_);
    delete dir_;
  }
  void SetUp() override {
    ASSERT_NE(browser_, nullptr);
    i18n::Set("en");
    auto s = testserver::Server::Start();
    ASSERT_TRUE(s);
    srv_ = std::move(*s);
    // The sign-in asks for /in/me/ and learns the member's slug from where it lands. Tasks without
    // a ProfileURL depend on this: a headline step opens /in/jane-doe/edit/intro/ because of this
    // redirect.
    srv_->Reply("GET", "/in/me/", testserver::Reply::Redirect(302, "/in/jane-doe/"));
    page("/in/jane-doe/", kProfile);
  }
  void page(const std::string& path, const std::string& html) {
    srv_->Reply("GET", path, testserver::Reply::HTML(200, html));
  }
  // The options of the tests' assistants; save: the pause before a Save
  // click (zero: the program's 2 s).
  AssistOptions options(base::Duration step = 20 * base::Second, base::Duration find = 15 * base::Second,
                        base::Duration save = {}) {
    AssistOptions o;
    o.UserDataDir = *dir_;
    // The base ends in a slash here and has none in the tests that build their own options. The
    // pending-invitation test expects a single slash before preload, so the join must cope with
    // the extra one.
    o.Base = srv_->URL() + "/";
    // With a browser handed in, the assistant starts none of its own, which is why the phase lists
    // of these tests begin with opening, while those with a host or an own window begin with
    // launching.
    o.Browser = browser_->b;
    o.Poll = 100 * base::Millisecond;
    o.StepTimeout = step;
    o.FindTimeout = find;
    o.SaveDelay = save;
    o.LoginTimeout = 10 * base::Second;
    // The callback keeps a pointer to the fixture, so an assistant built from these options must
    // be gone before the fixture is.
    o.Diagnose = [this](const Diagnostic& d) {
      std::lock_guard g(diag_mu_);
      diags_.push_back(d);
    };
    return o;
  }
  std::unique_ptr<Assistant> assistant(base::Duration step = 20 * base::Second,
                                       base::Duration find = 15 * base::Second, base::Duration save = {}) {
    return std::make_unique<Assistant>(options(step, find, save));
  }
  // The fixture site's open tab, attached from the test's side.
  std::optional<cdp::Page> sitePage() {
    auto [ctx, cancel] = base::WithTimeout(base::Background(), 5 * base::Second);
    auto targets = browser_->b.Targets(ctx);
    std::optional<cdp::Page> out;
    if (targets) {
      for (const auto& t : *targets) {
        // The shared browser can hold other tabs, so a tab counts only when it is a page whose
        // address starts with this test's own server. If several match, the last one attached is
        // returned; if none does, the result is empty.
        if (t.Type == "page" && t.URL.starts_with(srv_->URL())) {
          if (auto p = browser_->b.Attach(ctx, t.TargetID)) out = *p;
        }
      }
    }
    cancel();
    return out;
  }
  json::Value evalIn(const cdp::Page& p, const std::string& expr) {
    auto [ctx, cancel] = base::WithTimeout(base::Background(), 5 * base::Second);
    auto v = p.Evaluate(ctx, expr);
    cancel();
    // A failed or timed-out evaluation becomes JSON null, the same value a missing property of the
    // page gives. Loops that poll for a value can therefore just try again on null.
    return v ? *v : json::Value(nullptr);
  }

  static std::string* dir_;
  inline static testing::ChromeWrapper* chrome_ = nullptr;
  static Launched* browser_;
  std::unique_ptr<testserver::Server> srv_;
  std::mutex diag_mu_;
  std::vector<Diagnostic> diags_;
};
std::string* AssistTest::dir_ = nullptr;
Launched* AssistTest::browser_ = nullptr;

// The host here is the public site's, yet a step given this address opens pages below Base: the
// pending-invitation test ends at the server's address with vanityName=jane-doe, so what counts is
// the slug.
const std::string kProfileURL = "https://www.linkedin.com/in/jane-doe/";

// The headline form; a MutationObserver keeps what the assistant showed.
std::string headlineForm(const std::string& extra_script) {
  // An entry joins the banner's text and the mark on the Save button with a bar, and is kept only
  // when it differs from the one before. The log lives in the page, so states that last a moment
  // can be checked after the assistant has cleaned up, as long as the page is not reloaded. The
  // click counter does not exist until the first click, so reading it as null means that no click
  // came. The extra script runs last and can find the form's elements.
  return R"(<!doctype html><html lang="en"><title>Edit intro</title><body><main>
<div role="dialog" id="dlg"><h2>Edit intro</h2><label>Headline*</label>
<input id="headline-8f2" type="text" value="Old headline">
<button data-view-name="profile-form-save" id="save">Save</button></div></main>
<script>
window.__log = [];
const save = document.getElementById('save');
new MutationObserver(() => {
  const b = document.getElementById('zt-assist-banner');
  const entry = (b ? b.textContent : '') + '|' + (save.getAttribute('data-zt-assist') || '');
  if (window.__log[window.__log.length - 1] !== entry) window.__log.push(entry);
}).observe(document.documentElement, { subtree: true, childList: true, attributes: true, characterData: true });
save.addEventListener('click', () => {
  window.saveClicks = (window.saveClicks || 0) + 1;
  document.getElementById('dlg').remove();
  const t = document.createElement('div');
  t.className = 'artdeco-toast-item';
  t.textContent = 'Profile updated';
  document.body.appendChild(t);
});
)" + extra_script + "</script></body></html>";
}

// The whole path of a step that may press Save itself: fill the box, pause, click, and wait for
// the toast that the page shows in answer to the click.
TEST_F(AssistTest, HeadlineWithSaveIsSavedAfterTheDelayAndConfirmedByTheToast) {
  page("/in/jane-doe/edit/intro/", headlineForm(""));
  auto a = assistant();
  phaseLog log;
  auto out = a->Do(base::Background(), {.Kind = "headline", .Text = "  Data   engineer  ", .Save = true}, log.func());
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(out->Kind, "submitted");
  // The value app stands for a click by the assistant. The same success reads toast, enter or
  // click in the tests below, where the confirmation comes another way.
  EXPECT_EQ(out->Via, "app");
  EXPECT_EQ(out->Detail, "profile updated");
  EXPECT_TRUE(out->Filled);
  EXPECT_EQ(log.names(), (std::vector<std::string>{"opening", "waiting", "saving"}));
  // The times follow the phase list checked just above, so index 1 is waiting and index 2 is
  // saving. The delay was left at zero, which means 2 s; the bound of 1900 ms allows 100 ms for
  // timing differences.
  EXPECT_GE(log.at[2] - log.at[1], 1900ms);
  EXPECT_TRUE(a->Open());
  auto p = sitePage();
  ASSERT_TRUE(p);
  // A count of exactly 1 also shows that the click was not repeated while the step waited for its
  // confirmation.
  EXPECT_EQ(evalIn(*p, "window.saveClicks"), 1);
  // The text went in on one line, and nothing the assistant added is left.
  EXPECT_EQ(evalIn(*p, "document.querySelectorAll('[data-zt-assist], #zt-assist-banner, #zt-assist-style').length"),
            0);
  json::Value seen = evalIn(*p, "window.__log");
  bool outlined = false, saving = false;
  for (const auto& e : seen) {
    std::string s = e.get<std::string>();
    // The ending proves that Save was already marked while this banner stood. The check for the
    // second banner looks at the start alone, so it holds whatever the mark is by then.
    outlined |= s.starts_with("Kestrova filled this in and saves it in a moment.") && s.ends_with("|submit");
    saving |= s.starts_with("Kestrova clicked Save. Waiting for LinkedIn to confirm.");
  }
  EXPECT_TRUE(outlined) << seen.dump();
  EXPECT_TRUE(saving) << seen.dump();
}

// The page plays the user: 200 ms after the first input event it appends to the typed text, giving
// Data engineer (mine). The step must notice that the box no longer holds its own text and leave
// the click to the user. The listener runs once, so the suffix is added a single time however many
// input events the typing causes.
TEST_F(AssistTest, AUserEditBeforeTheDelayMeansNoClick) {
  page("/in/jane-doe/edit/intro/", headlineForm(R"(
const box = document.getElementById('headline-8f2');
box.addEventListener('input', () => setTimeout(() => { box.value = box.value + ' (mine)'; }, 200), { once: true });
)"));
  // The edit comes well inside a 1 s pause before the click, and the step
  // goes on long enough after it to show the user's own Save in its banner.
  auto a = assistant(3 * base::Second, 15 * base::Second, base::Second);
  phaseLog log;
  auto out = a->Do(base::Background(), {.Kind = "headline", .Text = "Data engineer", .Save = true}, log.func());
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(out->Kind, "timed_out");
  EXPECT_TRUE(out->Filled);
  EXPECT_FALSE(log.saw("saving"));
  auto p = sitePage();
  ASSERT_TRUE(p);
  // Null means the counter was never created, so the Save listener did not run. The box value on
  // the next line comes from the same tab and shows that it still answers.
  EXPECT_TRUE(evalIn(*p, "window.saveClicks").is_null());
  EXPECT_EQ(evalIn(*p, "document.getElementById('headline-8f2').value"), "Data engineer (mine)");
  json::Value seen = evalIn(*p, "window.__log");
  bool asks = false;
  for (const auto& e : seen) {
    // Compares the whole entry, mark included: the banner must ask for the user's click and the
    // button must still be outlined for it.
    asks |= e.get<std::string>() ==
            "Kestrova filled this in. Check it, then click Save yourself. Kestrova never clicks it.|submit";
  }
  EXPECT_TRUE(asks) << seen.dump();
}

// Half a second after the first input the page drops the dialog and adds an alert, as if the user
// had sent the note. No button is pressed, so the toast is the sole evidence and Via reads toast.
// The toast appears after the fill, which matters because toasts already present at that time do
// not count as confirmation.
TEST_F(AssistTest, TheNoteIsTypedAndTheInvitationToastConfirmsIt) {
  page("/preload/custom-invite/", R"(<!doctype html><html lang="en"><body><main>
<section class="pv-top-card"><h1>Jane Doe</h1></section></main>
<div role="dialog" id="dlg"><h2>Add a note to your invitation to Jane Doe</h2>
<textarea name="message"></textarea><button aria-label="Send invitation">Send</button></div>
<script>
document.querySelector('textarea').addEventListener('input', () => setTimeout(() => {
  document.getElementById('dlg').remove();
  const t = document.createElement('div');
  t.setAttribute('role', 'alert');
  t.textContent = 'Invitation sent to Jane Doe';
  document.body.appendChild(t);
}, 500), { once: true });
</script></body></html>)");
  auto a = assistant();
  phaseLog log;
  auto out = a->Do(base::Background(),
                   {.Kind = "invite", .Text = "Hi Jane,\r\nabout the role", .ProfileURL = kProfileURL, .Name = "Jane Doe"},
                   log.func());
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(out->Kind, "submitted");
  EXPECT_EQ(out->Via, "toast");
  // Details carry the folded text, hence lower case here although the page writes Invitation sent
  // to Jane Doe.
  EXPECT_EQ(out->Detail, "invitation sent to jane doe");
  EXPECT_TRUE(out->Filled);
  EXPECT_FALSE(out->WithoutNote);
}

// The dialog offers a premium link and a way to send without a note, but no text box and no Add a
// note button. That combination is what separates a used-up quota from a gate the user can still
// open.
TEST_F(AssistTest, ThePremiumUpsellInPlaceOfTheNoteBoxIsTheNoteQuota) {
  page("/preload/custom-invite/", R"(<!doctype html><html lang="en"><body><main>
<section class="pv-top-card"><h1>Jane Doe</h1></section></main>
<div role="dialog"><h2>No free personalized invitations left</h2><a href="/premium/products/">Try Premium</a>
<button aria-label="Send without a note">Send without a note</button></div></body></html>)");
  // The offer must stand its whole wait: a shorter one than the program's.
  AssistOptions o = options();
  o.QuotaWait = base::Second;
  auto a = std::make_unique<Assistant>(o);
  auto start = std::chrono::steady_clock::now();
  auto out = a->Do(base::Background(),
                   {.Kind = "invite", .Text = "Hi Jane", .ProfileURL = kProfileURL, .Name = "Jane Doe"}, nullptr);
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(out->Kind, "blocked");
  EXPECT_EQ(out->Block, "note_quota");
  EXPECT_EQ(out->Detail, "premium");
  EXPECT_FALSE(out->Filled);
  // The bound is a lower one: the time also covers the sign-in and the page load, so it catches an
  // offer acted on at first sight without limiting a slow run.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
}

TEST_F(AssistTest, NoDialogReloadsTheProfileOnceThenFallsBackWithOneDiagnostic) {
  page("/preload/custom-invite/", R"(<!doctype html><html lang="en"><body><main>
<section class="pv-top-card"><h1>Jane Doe</h1></section></main></body></html>)");
  // Nothing ever shows, so the step waits out its whole time: the reload
  // after half the 1 s search, the fallback after the search, the end after
  // 3 s.
  auto a = assistant(3 * base::Second, base::Second);
  phaseLog log;
  auto out = a->Do(base::Background(),
                   {.Kind = "invite", .Text = "Hi Jane", .ProfileURL = kProfileURL, .Name = "Jane Doe"}, log.func());
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(out->Kind, "timed_out");
  ASSERT_TRUE(log.saw("fallback"));
  // The list is read without its lock here because Do has returned and nothing reports any more.
  // For the fallback phase the second string is the address the user is sent to.
  for (auto& [p, d] : log.list) {
    if (p == "fallback") {
      EXPECT_EQ(d, srv_->URL() + "/in/jane-doe/");
    }
  }
  EXPECT_EQ(srv_->Count("GET", "/in/jane-doe/"), 2);  // after the sign-in, and the one reload
  std::lock_guard g(diag_mu_);
  // The dialog stays missing over many looks, with a poll every 100 ms for up to 3 s, yet the
  // problem may be reported just once per step.
  ASSERT_EQ(diags_.size(), 1u);
  EXPECT_EQ(diags_[0].What, "assist-invite");
  EXPECT_EQ(diags_[0].Problem, "no_dialog");
  // The slug is replaced by a star, so the path tells the kind of page without telling whose it
  // is.
  EXPECT_EQ(diags_[0].Path, "/in/*/");
  bool name_scrubbed = false;
  ASSERT_TRUE(diags_[0].Outline.has_value());
  EXPECT_FALSE(diags_[0].Lines.has_value());
  for (const auto& n : *diags_[0].Outline) {
    EXPECT_NE(n.Text, "Jane Doe");
    // Text outside the kept words is replaced by its length. Jane Doe is 4 + 1 + 3 = 8 characters
    // with the space, and the tag stays readable.
    name_scrubbed |= n.Tag == "h1" && n.Text == "[8 chars]";
  }
  EXPECT_TRUE(name_scrubbed);
  auto text = json::Marshal(diags_[0]);
  ASSERT_TRUE(text);
  // Fixes the written form: lists that were not set appear as null instead of being left out, and
  // in this order. The second check shows the opposite rule for outline nodes, where a node
  // without text carries just its depth and tag.
  EXPECT_NE(text->find("\"found\":null,\"missing\":null,\"browser\":\"\",\"headless\":false,\"lines\":null"),
            std::string::npos)
      << *text;
  EXPECT_NE(text->find("{\"d\":0,\"t\":\"body\"}"), std::string::npos) << *text;
}

// Two steps run one after the other on the same assistant, and both end before anything is typed:
// the first on the Pending button of the profile card, the second on a warning that is there when
// the page loads.
TEST_F(AssistTest, APendingInvitationIsAlreadyAndAWeeklyLimitIsBlocked) {
  page("/preload/custom-invite/", R"(<!doctype html><html lang="en"><body><main>
<section class="pv-top-card"><h1>Jane Doe</h1><button aria-label="Pending, click to withdraw invitation">Pending</button>
</section></main></body></html>)");
  auto a = assistant();
  auto out = a->Do(base::Background(), {.Kind = "invite_bare", .ProfileURL = kProfileURL, .Name = "Jane Doe"}, nullptr);
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(out->Kind, "already");
  EXPECT_EQ(out->Detail, srv_->URL() + "/preload/custom-invite/?vanityName=jane-doe");

  // Registering the same path again replaces the earlier page, so the second step meets the
  // warning at the address where the first one met the pending invitation.
  page("/preload/custom-invite/", R"(<!doctype html><html lang="en"><body><main>
<section class="pv-top-card"><h1>Jane Doe</h1></section></main>
<div role="alert">You’ve reached the weekly invitation limit. Try again next week.</div></body></html>)");
  out = a->Do(base::Background(), {.Kind = "invite", .Text = "Hi", .ProfileURL = kProfileURL, .Name = "Jane"}, nullptr);
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(out->Kind, "blocked");
  EXPECT_EQ(out->Block, "limit");
  // The detail is the phrase that matched, not the whole warning, so the rest of the sentence can
  // vary without changing it.
  EXPECT_EQ(out->Detail, "weekly invitation limit");
  EXPECT_TRUE(out->Weekly);
}

// No toast and no button click occur here. The evidence is that the box empties while the
// conversation above it gains the text. That comparison uses the first 80 code points; this
// message has 33, so all of it must be found. The page makes both changes in one task, so a probe
// cannot see the box empty before the text is listed.
TEST_F(AssistTest, AMessageTypedInTheChatAndPostedIsSubmittedByEnter) {
  page("/in/jane-doe/", R"(<!doctype html><html lang="en"><body><main>
<section class="pv-top-card"><h1>Jane Doe</h1><button aria-label="Message Jane">Message</button></section></main>
<div class="msg-overlay-conversation-bubble"><h2>Jane Doe</h2><ul class="list"></ul>
<div class="msg-form"><div class="msg-form__contenteditable" contenteditable="true" aria-label="Write a message…"></div>
<button class="msg-form__send-button">Send</button></div></div>
<script>
const box = document.querySelector('.msg-form__contenteditable');
box.addEventListener('input', () => setTimeout(() => {
  const li = document.createElement('li');
  li.textContent = box.innerText;
  document.querySelector('.list').appendChild(li);
  box.textContent = '';
}, 500), { once: true });
</script></body></html>)");
  auto a = assistant();
  phaseLog log;
  auto out = a->Do(base::Background(),
                   {.Kind = "message", .Text = "Hello Jane, thanks for your time.", .ProfileURL = kProfileURL,
                    .Name = "Jane Doe"},
                   log.func());
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(out->Kind, "submitted");
  EXPECT_EQ(out->Via, "enter");
  EXPECT_TRUE(out->Filled);
}

// The future is declared after the assistant and the log, so it is destroyed first, and the
// destructor of a future from std::async waits for its task. An ASSERT that leaves the test early
// therefore cannot pull either object from under the running step.
TEST_F(AssistTest, ClosingTheTabDuringAStepIsWindowClosedAndASecondStepIsRefused) {
  page("/in/jane-doe/edit/intro/", headlineForm(""));
  auto a = assistant();
  phaseLog log;
  auto step = std::async(std::launch::async, [&] {
    return a->Do(base::Background(), {.Kind = "headline", .Text = "Data engineer"}, log.func());
  });
  auto until = std::chrono::steady_clock::now() + 20s;
  while (!log.saw("waiting") && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(log.saw("waiting"));
  // The second call returns at once with an error, because the step lock is taken by try-lock and
  // does not queue. The first step is not disturbed and goes on to its own end.
  auto busy = a->Do(base::Background(), {.Kind = "headline", .Text = "x"}, nullptr);
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().Message(), "another LinkedIn step is already running");
  auto p = sitePage();
  ASSERT_TRUE(p);
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 5 * base::Second);
  ASSERT_TRUE(browser_->b.CloseTarget(ctx, p->TargetID()));
  cancel();
  auto out = step.get();
  ASSERT_TRUE(out) << out.error().Message();
  // A closed tab is an outcome and not an error, so the caller still learns that the text had been
  // filled in.
  EXPECT_EQ(out->Kind, "window_closed");
  EXPECT_TRUE(out->Filled);
  // The browser itself still runs for the other tests; the assistant counts as open by its own
  // tab.
  EXPECT_FALSE(a->Open());
}

// Both entries belong to Acme, so the company alone cannot decide and the title has to. The task
// writes ACME and analyst against Acme and Analyst in the page, so the match must ignore case. The
// link that adds a position has an address of the same shape, but its item holds neither wanted
// text.
TEST_F(AssistTest, AnExperienceEntryIsFoundByCompanyAndTitle) {
  page("/in/jane-doe/details/experience/", R"(<!doctype html><html lang="en"><body><main><ul>
<li><h3>Data Engineer</h3><p>Acme</p><a href="/in/jane-doe/edit/forms/position/111/" aria-label="Edit Data Engineer">Edit</a></li>
<li><h3>Analyst</h3><p>Acme</p><a href="/in/jane-doe/edit/forms/position/222/" aria-label="Edit Analyst">Edit</a></li>
<li><a href="/in/jane-doe/edit/forms/position/new/">Add position</a></li>
</ul></main></body></html>)");
  page("/in/jane-doe/edit/forms/position/222/", R"(<!doctype html><html lang="en"><body><main>
<div role="dialog" id="dlg"><h2>Edit experience</h2><p>Acme</p><textarea id="position-description"></textarea>
<button data-view-name="profile-form-save">Save</button></div></main>
<script>
document.querySelector('textarea').addEventListener('input', () => setTimeout(() => {
  document.getElementById('dlg').remove();
  const t = document.createElement('div');
  t.className = 'artdeco-toast-item';
  t.textContent = 'Position updated';
  document.body.appendChild(t);
}, 300), { once: true });
</script></body></html>)");
  auto a = assistant();
  auto out = a->Do(base::Background(),
                   {.Kind = "experience", .Text = "Built the reports.", .Company = "ACME", .Title = "analyst"}, nullptr);
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(out->Kind, "submitted");
  EXPECT_EQ(out->Via, "toast");
  // The counts prove that the right form was opened directly, and that the other entry was not
  // opened and dropped on the way.
  EXPECT_EQ(srv_->Count("GET", "/in/jane-doe/edit/forms/position/222/"), 1);
  EXPECT_EQ(srv_->Count("GET", "/in/jane-doe/edit/forms/position/111/"), 0);
}

// Stands in for the app's display and keeps the calls it gets as a list of words. The hide
// function returned by Show holds a pointer to this object, so the display must live until the
// window is hidden. The lock covers calls that arrive from different threads.
class RecordingDisplay final : public Display, public KindSetter {
 public:
  HideFunc Show(const cdp::Page&, const std::string& kind) override {
    std::lock_guard g(mu_);
    events_.push_back("show " + kind);
    return [this] {
      std::lock_guard g(mu_);
      events_.push_back("hide");
    };
  }
  void SetKind(const std::string& kind) override {
    std::lock_guard g(mu_);
    // Repeats in a row are dropped, so the expected list does not depend on how often a step sets
    // the same kind. A change back, such as view, assist, view, is still kept in full.
    if (events_.empty() || events_.back() != "kind " + kind) events_.push_back("kind " + kind);
  }
  std::vector<std::string> events() {
    std::lock_guard g(mu_);
    return events_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> events_;
};

// The host and the options share one directory and the options carry no browser, so the assistant
// has to use the registered host's browser. It shows its window through the display.
TEST_F(AssistTest, WithARegisteredHostTheWindowIsAPageOfTheHostsBrowserShownInTheApp) {
  page("/in/jane-doe/edit/intro/", headlineForm(""));
  std::string dir = *dir_ + "-host";
  auto display = std::make_shared<RecordingDisplay>();
  auto host = NewHost(dir, display);
  RegisterHost(host);
  AssistOptions o;
  o.UserDataDir = dir;
  o.Base = srv_->URL();
  o.Poll = 100 * base::Millisecond;
  o.SaveDelay = 200 * base::Millisecond;
  Assistant a(o);
  phaseLog log;
  auto out = a.Do(base::Background(), {.Kind = "headline", .Text = "Data engineer", .Save = true}, log.func());
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(out->Kind, "submitted");
  EXPECT_EQ(log.names(), (std::vector<std::string>{"launching", "opening", "waiting", "saving"}));
  // The window is shown as view, becomes assist while the step needs it and goes back to view when
  // the step ends, without being hidden in between.
  EXPECT_EQ(display->events(),
            (std::vector<std::string>{"show view", "kind assist", "kind view"}));
  EXPECT_TRUE(a.Open());
  a.CloseWindow();
  EXPECT_FALSE(a.Open());
  // CloseWindow runs the function that Show returned. The host can be disabled after that, once no
  // window depends on it.
  EXPECT_EQ(display->events().back(), "hide");
  EXPECT_TRUE(host->TryDisable());
  host->Close();
  std::filesystem::remove_all(dir);
}

// The probe against small pages, one look each.
TEST_F(AssistTest, TheProbeReadsDialogsBoxesWarningsAndQuota) {
  // The kind selects the page spec, the markup becomes the body of an otherwise empty page, and
  // the check looks at a single probe of it. Fields that a check leaves out are not tested for
  // that case.
  struct Case {
    std::string name, kind, html;
    std::function<void(const probeResult&)> check;
  };
  const std::vector<Case> cases = {
      {"chat above an edit: the edit dialog is the step's", "headline",
       R"(<main></main><div role="dialog"><input id="headline-1"><button data-view-name="profile-form-save">Save</button></div>
<div role="dialog" class="msg-overlay-conversation-bubble"><div class="msg-form__contenteditable" contenteditable="true">hi</div></div>)",
       [](const probeResult& r) {
         EXPECT_TRUE(r.OnSite);
         EXPECT_TRUE(r.Dialog);
         EXPECT_TRUE(r.Field);
         EXPECT_TRUE(r.Submit);
         // The chat box holds hi and comes later in the page, so an empty value proves that the
         // headline input was read.
         EXPECT_EQ(r.Value, "");
       }},
      {"a box named only by its label", "headline",
       R"(<main><form><div><label>Título*</label><div><input id="x-93ab" type="text" value="Old"></div></div></form></main>)",
       [](const probeResult& r) {
         // The id x-93ab says nothing about the box, so it must be found through its label, which
         // is accented and ends in an asterisk. No dialog is present; a form in the main part is
         // enough.
         EXPECT_TRUE(r.Field);
         EXPECT_EQ(r.Value, "Old");
       }},
      {"another field's label stands between: no box yet", "headline",
       R"(<main><form><div><label>Headline</label><label>Industry</label><input id="x-1" type="text" value="Tech"></div></form></main>)",
       [](const probeResult& r) { EXPECT_FALSE(r.Field); }},
      {"a warning typed into the step's own box is no block", "invite",
       R"(<main></main><div role="dialog"><p>Jane Doe</p><textarea name="message">you're out of invitations</textarea></div>)",
       [](const probeResult& r) {
         // The warning's words stand inside the text area the step itself fills. Counting them
         // would let the user's own text stop the step.
         EXPECT_EQ(r.Block, "");
         EXPECT_TRUE(r.Field);
         EXPECT_TRUE(r.Matched);
       }},
      {"a limit warning inside the chat overlay is no block", "invite",
       R"(<main></main><div id="msg-overlay"><div role="dialog">slow down</div></div>)",
       [](const probeResult& r) { EXPECT_EQ(r.Block, ""); }},
      {"the unavailable words in the main heading", "headline",
       R"(<main><h1>This Page Doesn't Exist</h1></main>)",
       [](const probeResult& r) {
         // The words count here because they stand in the main heading; the next case puts them in
         // a paragraph and expects no block. The hit is reported in folded form.
         EXPECT_EQ(r.Block, "unavailable");
         EXPECT_EQ(r.BlockHit, "this page doesn't exist");
       }},
      {"the same words in a plain paragraph", "headline", R"(<main><p>this page doesn't exist</p></main>)",
       [](const probeResult& r) { EXPECT_EQ(r.Block, ""); }},
      {"a captcha frame", "headline", R"(<main><iframe title="CAPTCHA challenge"></iframe></main>)",
       [](const probeResult& r) {
         EXPECT_EQ(r.Block, "captcha");
         EXPECT_EQ(r.BlockHit, "iframe");
       }},
      {"Premium in place of the note box", "invite",
       R"(<main></main><div role="dialog"><a href="/premium/x">Premium</a></div>)",
       [](const probeResult& r) { EXPECT_TRUE(r.Quota); }},
      {"Premium beside Add a note is no quota", "invite",
       R"(<main></main><div role="dialog"><a href="/premium/x">Premium</a><button aria-label="Add a note">Add a note</button></div>)",
       [](const probeResult& r) {
         // An Add a note button means the box can still be reached, so the premium link beside it
         // is mere advertising and the step asks for that button instead.
         EXPECT_FALSE(r.Quota);
         EXPECT_EQ(r.Opener, "add_note");
       }},
      {"a hidden dialog is not there", "headline",
       R"(<main></main><div role="dialog" style="display:none"><input id="headline-1"></div>)",
       [](const probeResult& r) { EXPECT_FALSE(r.Dialog); }},
      {"the city box of the introduction, named by its label", "location",
       R"(<main></main><div role="dialog"><label>Cidade</label><input id="x-7" value="Porto"><button data-view-name="profile-form-save">Salvar</button></div>)",
       [](const probeResult& r) {
         EXPECT_TRUE(r.Field);
         EXPECT_EQ(r.Value, "Porto");
         EXPECT_TRUE(r.Submit);
       }},
      {"a new language's box", "language",
       R"(<main></main><div role="dialog"><input id="language-name-1"><select id="proficiency-1"><option>Native</option></select><button>Save</button></div>)",
       [](const probeResult& r) {
         EXPECT_TRUE(r.Field);
         EXPECT_TRUE(r.Submit);
       }},
      {"a new project's name box, named by its label", "project",
       R"(<main></main><div role="dialog"><label>Nombre del proyecto</label><input id="x-3"><textarea id="x-description"></textarea><button>Guardar</button></div>)",
       [](const probeResult& r) {
         EXPECT_TRUE(r.Field);
         EXPECT_TRUE(r.Submit);
       }},
      {"the job titles of open to work, with LinkedIn's own button word", "open_to_work",
       R"(<main></main><div role="dialog"><input placeholder="Add a job title"><button>Adicionar ao perfil</button></div>)",
       [](const probeResult& r) {
         EXPECT_TRUE(r.Field);
         EXPECT_TRUE(r.Submit);
       }},
      {"the internal opportunities card in Portuguese", "internal_mobility",
       R"(<main><section><div class="artdeco-card"><p>Recrutadores da sua empresa podem ver que você está aberto</p><button aria-label="ocultar cartão">×</button></div></section></main>)",
       [](const probeResult& r) {
         // The page has no element with the dialog role. For this kind the card takes the dialog's
         // place, and its small dismiss button, known by its label and not its cross, is the
         // submit.
         EXPECT_TRUE(r.Dialog);
         EXPECT_TRUE(r.Submit);
       }},
      {"the internal opportunities card", "internal_mobility",
       R"(<main><section><div class="artdeco-card"><p>Open to internal opportunities</p><button aria-label="Dismiss card">×</button></div></section></main>)",
       [](const probeResult& r) {
         EXPECT_TRUE(r.Dialog);
         EXPECT_TRUE(r.Submit);
       }},
  };
  auto a = assistant();
  // One window serves all the cases and is navigated from page to page, so a case must not rely on
  // state left by the one before it.
  auto win = a->ensure(nullptr);
  ASSERT_TRUE(win);
  for (size_t i = 0; i < cases.size(); i++) {
    SCOPED_TRACE(cases[i].name);
    std::string path = "/probe/" + std::to_string(i);
    page(path, "<!doctype html><html lang=\"pt-BR\"><body>" + cases[i].html + "</body></html>");
    ASSERT_TRUE(a->navigate(*win, srv_->URL() + path, base::Background()));
    // The site's hosts go into the spec because the pages come from the loopback server; with a
    // foreign host list the probe reports OnSite as false, as the last check shows.
    auto r = a->probe(*win, stepSpec(cases[i].kind, a->siteHosts()));
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_EQ(r->Lang, "pt-BR");
    cases[i].check(*r);
  }
  // Another site's tab: never the site's, whatever its markup.
  auto other = a->probe(*win, stepSpec("headline", {"example.test"}));
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->OnSite);
}

// Acme with Engineer fits one item and gives its address in absolute form. Acme with Analyst fits
// two, 111 and 222, so the answer is empty unless an id chooses. An id that fits no entry gives
// nothing even when the texts fit just one, and an empty company gives nothing either, so a
// doubtful match does not open the wrong form.
TEST_F(AssistTest, ThePositionLocatorNeedsOneEntry) {
  auto a = assistant();
  auto win = a->ensure(nullptr);
  ASSERT_TRUE(win);
  page("/details", R"(<!doctype html><body><main><ul>
<li><p>Acme</p><p>Analyst</p><a href="/e/edit/forms/position/111/">Edit</a></li>
<li><p>Acme</p><p>Analyst</p><a href="/e/edit/forms/position/222/">Edit</a></li>
<li><p>Acme</p><p>Engineer</p><a href="/e/edit/forms/position/333/">Edit</a></li>
</ul></main></body>)");
  ASSERT_TRUE(a->navigate(*win, srv_->URL() + "/details", base::Background()));
  json::Value sels = json::Value::array({"a[href*=\"/edit/forms/position/\"]", "a[href*=\"/edit/position/\"]"});
  auto locate = [&](std::string company, std::string title, std::string id) {
    auto r = a->eval(*win, scripts::positionLocator(), {sels, json::Value::array({company, title}), id});
    // The question mark stands for a failed script or an answer that is not a string, which keeps
    // such a failure apart from the empty string that means no entry was chosen.
    return r && r->is_string() ? r->get<std::string>() : std::string("?");
  };
  EXPECT_EQ(locate("acme", "engineer", ""), srv_->URL() + "/e/edit/forms/position/333/");
  EXPECT_EQ(locate("acme", "analyst", ""), "");
  EXPECT_EQ(locate("acme", "analyst", "222"), srv_->URL() + "/e/edit/forms/position/222/");
  EXPECT_EQ(locate("acme", "engineer", "999"), "");
  EXPECT_EQ(locate("", "engineer", ""), "");
}

// The first request for /in/me/ lands on the login page, which moves to the feed after 800 ms, as
// a finished sign-in does. The feed does not name the member, so the assistant has to ask for
// /in/me/ again, and this time it reaches the profile. That makes the two requests counted below.
TEST_F(AssistTest, SignInIsAwaitedAndAFeedLandingGoesBackToTheProfile) {
  // Atomic because the server may call the handler on a thread other than the test's.
  std::atomic<int> me{0};
  srv_->Handle("GET", "/in/me/", [&](const testserver::Request&) {
    return me++ == 0 ? testserver::Reply::Redirect(302, "/login") : testserver::Reply::Redirect(302, "/in/jane-doe/");
  });
  page("/login", R"(<!doctype html><title>Sign in | LinkedIn</title><body>
<script>setTimeout(() => { location.href = '/feed/'; }, 800);</script></body>)");
  page("/feed/", "<!doctype html><title>Feed</title><body><main>feed</main></body>");
  page("/in/jane-doe/edit/intro/", headlineForm(""));
  auto a = assistant(20 * base::Second, 15 * base::Second, 200 * base::Millisecond);
  phaseLog log;
  auto out = a->Do(base::Background(), {.Kind = "headline", .Text = "Data engineer", .Save = true}, log.func());
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(out->Kind, "submitted");
  EXPECT_EQ(log.names(), (std::vector<std::string>{"waiting_for_login", "opening", "waiting", "saving"}));
  EXPECT_EQ(me.load(), 2);

  auto b = assistant();
  // This reply takes the place of the handler above. The browser resolves the two dots, so
  // /checkpoint/../x/login/login-restriction becomes /x/login/login-restriction, which is
  // restricted through its last two segments. The expected detail is that resolved path without
  // the query.
  srv_->Reply("GET", "/in/me/", testserver::Reply::Redirect(302, "/checkpoint/../x/login/login-restriction?u=42"));
  page("/x/login/login-restriction", "<!doctype html><title>Restricted</title>");
  out = b->Do(base::Background(), {.Kind = "headline", .Text = "x"}, nullptr);
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(out->Kind, "blocked");
  EXPECT_EQ(out->Block, "restricted");
  EXPECT_EQ(out->Detail, "/x/login/login-restriction");
}

// The gate closes without a toast and without a text box ever showing, so the step must conclude
// from the user's click on the marked button that the invitation went out, and that it carried no
// note.
TEST_F(AssistTest, SendWithoutANoteFromTheGateDialog) {
  page("/preload/custom-invite/", R"(<!doctype html><html lang="en"><body><main>
<section class="pv-top-card"><h1>Jane Doe</h1></section></main>
<div role="dialog" id="gate"><h2>Add a note to your invitation?</h2>
<button aria-label="Add a note">Add a note</button>
<button aria-label="Send without a note" id="bare">Send without a note</button></div>
<script>document.getElementById('bare').addEventListener('click', () => document.getElementById('gate').remove());</script>
</body></html>)");
  auto a = assistant();
  phaseLog log;
  auto step = std::async(std::launch::async, [&] {
    return a->Do(base::Background(), {.Kind = "invite", .Text = "Hi Jane", .ProfileURL = kProfileURL, .Name = "Jane Doe"},
                 log.func());
  });
  auto until = std::chrono::steady_clock::now() + 20s;
  while (!log.saw("needs_open") && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(log.saw("needs_open"));
  // With needs_open the second string names the button the user should press to reach the note
  // box.
  EXPECT_EQ(log.list.back().second, "add_note");
  // The user's own click, as a real input event. The step reports that it
  // needs the user and marks the buttons (and starts listening for the
  // click) later in the same pass, so the click waits for the mark.
  auto p = sitePage();
  ASSERT_TRUE(p);
  const char* mark = "document.getElementById('bare').getAttribute('data-zt-assist')";
  while (evalIn(*p, mark).is_null() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
  ASSERT_FALSE(evalIn(*p, mark).is_null());
  // The middle of the button, left plus half the width and top plus half the height, in viewport
  // coordinates, which is what the mouse event call expects.
  json::Value at = evalIn(*p, "(() => { const r = document.getElementById('bare').getBoundingClientRect();"
                              " return [r.left + r.width / 2, r.top + r.height / 2]; })()");
  ASSERT_TRUE(at.is_array());
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 5 * base::Second);
  // The browser makes a click out of a press and a release at the same point, so both are sent, in
  // this order.
  for (const char* type : {"mousePressed", "mouseReleased"}) {
    ASSERT_TRUE(p->Call(ctx, "Input.dispatchMouseEvent",
                        {{"type", type}, {"x", at[0]}, {"y", at[1]}, {"button", "left"}, {"clickCount", 1}}));
  }
  cancel();
  auto out = step.get();
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(out->Kind, "submitted");
  EXPECT_EQ(out->Via, "click");
  EXPECT_TRUE(out->WithoutNote);
  EXPECT_FALSE(out->Filled);
}

// Neither a browser nor a host is given, so ensure has to launch a browser with a window of its
// own. The profile gate must stay taken for as long as that browser uses the directory.
TEST_F(AssistTest, WithoutAHostTheAssistantRunsItsOwnWindowAndHoldsTheGateWhileItRuns) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "a browser with a window needs a display (ctest runs under Xvfb)";
  std::string dir = *dir_ + "-own";
  std::filesystem::remove_all(dir);
  AssistOptions o;
  o.UserDataDir = dir;
  o.Base = srv_->URL();
  Assistant a(o);
  phaseLog log;
  auto page = a.ensure(log.func());
  ASSERT_TRUE(page) << page.error().Message();
  EXPECT_EQ(log.names(), std::vector<std::string>{"launching"});
  EXPECT_TRUE(a.Open());
  EXPECT_FALSE(tryAcquireProfile(dir).second);  // the gate is held while the window's browser runs
  auto again = a.ensure(nullptr);
  ASSERT_TRUE(again);
  // The same target id shows that a second ensure reuses the open window; a second launch on this
  // directory would run into the gate held by the first.
  EXPECT_EQ(again->TargetID(), page->TargetID());
  a.Close();
  EXPECT_FALSE(a.Open());
  // The gate is polled for up to 5 s because the browser may need a moment to exit after Close
  // returns.
  EXPECT_TRUE(testing::gateFreedWithin(dir, 5s));
  // Close is final: a later ensure fails with an error instead of opening a new window.
  auto after = a.ensure(nullptr);
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().Message(), "the LinkedIn assistant is shut down");
  std::filesystem::remove_all(dir);
}

// The task does not allow Save, so the step fills the box and waits for the user until the test
// cancels it. Cancelling gives the context's error and no outcome, unlike a timeout or a closed
// tab, but the page still has to be cleaned.
TEST_F(AssistTest, ACancelledStepEndsWithTheContextsErrorAndCleansThePage) {
  page("/in/jane-doe/edit/intro/", headlineForm(""));
  auto a = assistant();
  phaseLog log;
  auto [ctx, cancel] = base::WithCancel(base::Background());
  // The step gets its own copy of the context, while the assistant and the log are used by
  // reference and must outlive it.
  auto step = std::async(std::launch::async, [&, ctx = ctx] {
    return a->Do(ctx, {.Kind = "headline", .Text = "Data engineer"}, log.func());
  });
  auto until = std::chrono::steady_clock::now() + 20s;
  while (!log.saw("waiting") && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(log.saw("waiting"));
  auto p = sitePage();
  ASSERT_TRUE(p);
  // The step reports "waiting" once the form is filled and draws the banner
  // later in the same pass.
  const char* banner = "document.getElementById('zt-assist-banner')?.textContent ?? null";
  // The script gives null until the banner exists, and this wait shares its 20 s limit with the
  // one above.
  while (evalIn(*p, banner).is_null() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(evalIn(*p, banner),
            "Kestrova filled this in. Check it, then click Save yourself. Kestrova never clicks it.");
  EXPECT_EQ(evalIn(*p, "document.getElementById('save').getAttribute('data-zt-assist')"), "submit");
  EXPECT_EQ(evalIn(*p, "document.getElementById('dlg').getAttribute('data-zt-assist')"), "dialog");
  cancel();
  auto out = step.get();
  ASSERT_FALSE(out);
  EXPECT_TRUE(base::Is(out.error(), base::Canceled));
  // The marks, the banner and the style element must all be gone, while the form itself stays as
  // it was. The missing click count on the last check shows that cancelling does not save.
  EXPECT_EQ(evalIn(*p, "document.querySelectorAll('[data-zt-assist], #zt-assist-banner, #zt-assist-style').length"),
            0);
  EXPECT_TRUE(evalIn(*p, "window.saveClicks").is_null());
}

// The headline is 221 characters long and is refused with a message that names this length. The
// request count of zero shows that the refusal comes before the sign-in, and no window is left
// open.
TEST_F(AssistTest, ARefusedTaskOpensNothing) {
  auto a = assistant();
  auto out = a->Do(base::Background(), {.Kind = "headline", .Text = std::string(221, 'h')}, nullptr);
  ASSERT_FALSE(out);
  EXPECT_NE(out.error().Message().find("221"), std::string::npos);
  EXPECT_FALSE(a->Open());
  EXPECT_EQ(srv_->Count("GET", "/in/me/"), 0);
}

}  // namespace
}  // namespace kestrova::linkedin
