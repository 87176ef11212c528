// The package's pure parts: text folding, addresses, blocks, the launch's
// switches and password store, the task check, step addresses, scrubbing
// and the banner's sentences.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "base/text.h"
#include "chromium/chromium.h"
#include "i18n/i18n.h"
#include "linkedin/assist.h"
#include "linkedin/host.h"

namespace kestrova::linkedin {
namespace {

TEST(TextTest, FoldLabelTrimsSpacesLowersAndFoldsTheTableOnly) {
  EXPECT_EQ(foldLabel("  Ação   DA\tÉquipe ’n‘ Über  ñ ç ý "), "acao da equipe 'n' uber n c ý");
  EXPECT_EQ(lower("  Two   Words \n"), "two words");
  EXPECT_EQ(foldLabel(""), "");
}

TEST(TextTest, HumanPauseStaysWithinItsBoundsAndStopsOnCancel) {
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(humanPause(base::Background(), 20 * base::Millisecond, 40 * base::Millisecond));
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(20));
  auto [ctx, cancel] = base::WithCancel(base::Background());
  cancel();
  auto st = sleep(ctx, 10 * base::Second);
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), base::Canceled));
}

TEST(AddressTest, LinkedInAddressesAndPages) {
  struct Case {
    std::string url;
    bool feed, login, restricted;
    std::string slug;
  };
  const Case cases[] = {
      {"HTTPS://WWW.LinkedIn.COM:443/feed/", true, false, false, ""},
      {"https://linkedin.com/feed", true, false, false, ""},
      {"https://xlinkedin.com/feed/", false, false, false, ""},
      {"https://www.linkedin.com.evil.example/feed/", false, false, false, ""},
      {"https://www.linkedin.com/in/me/", false, false, false, "me"},
      {"https://www.linkedin.com/in/", false, false, false, ""},
      {"https://www.linkedin.com/in/jane-doe/details/experience/", false, false, false, "jane-doe"},
      {"https://www.linkedin.com/company/acme/", false, false, false, ""},
      {"https://www.linkedin.com/login?x=1", false, true, false, ""},
      {"https://www.linkedin.com/LOGIN", false, false, false, ""},
      {"https://www.linkedin.com/checkpoint/challenge", false, true, false, ""},
      {"https://www.linkedin.com/a/LOGIN/Login-Restriction/", false, true, true, ""},
      {"not a url at all", false, false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(IsFeedURL(c.url), c.feed);
    EXPECT_EQ(IsLoginURL(c.url), c.login);
    EXPECT_EQ(IsRestrictedURL(c.url), c.restricted);
    EXPECT_EQ(SlugFromURL(c.url), c.slug);
  }
  EXPECT_FALSE(parseLinkedIn("https://xlinkedin.com/").second);
  EXPECT_TRUE(parseLinkedIn("https://sub.LINKEDIN.com/").second);
}

TEST(AddressTest, SignInTitlesAndSessionCookies) {
  EXPECT_TRUE(IsLoginTitle("eNTRAR | linkedIN"));
  EXPECT_TRUE(IsLoginTitle("Iniciar sesión | LinkedIn"));
  EXPECT_FALSE(IsLoginTitle("Feed | LinkedIn"));
  EXPECT_FALSE(IsLoginTitle("   "));
  auto c = [](std::string name, std::string value, std::string domain) {
    cdp::Cookie k;
    k.Name = std::move(name);
    k.Value = std::move(value);
    k.Domain = std::move(domain);
    return k;
  };
  EXPECT_FALSE(HasSessionCookie({c("li_at", "", ".linkedin.com")}));
  EXPECT_TRUE(HasSessionCookie({c("li_at", "v", ".linkedin.com")}));
  EXPECT_FALSE(HasSessionCookie({c("li_at", "v", ".example.com")}));

  auto kept = sessionOf({c("JSESSIONID", "1", "www.linkedin.com"), c("li_at", "v", ".linkedin.com"),
                         c("li_at", "v", "other.example"), c("x", "1", "xlinkedin.com")});
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].Domain, "www.linkedin.com");
  EXPECT_EQ(kept[1].Domain, ".linkedin.com");
  EXPECT_TRUE(sessionOf({c("li_at", "", ".linkedin.com"), c("JSESSIONID", "1", "www.linkedin.com")}).empty());
}

TEST(AddressTest, TheDomainIsASetting) {
  SetDomain("linkedin.test");
  EXPECT_TRUE(IsFeedURL("https://www.linkedin.test/feed/"));
  EXPECT_FALSE(IsFeedURL("https://www.linkedin.com/feed/"));
  EXPECT_EQ(SiteURL(), "https://www.linkedin.test");
  SetDomain("linkedin.com");
}

TEST(BlockTest, ErrorsByKind) {
  base::Error e = blockError("unavailable", "h1");
  ASSERT_NE(base::As<BlockedError>(e), nullptr);
  EXPECT_FALSE(IsNeedsYou(e));
  EXPECT_TRUE(e.Message().ends_with("(unavailable)"));
  base::Error n = blockError("captcha", "iframe");
  EXPECT_TRUE(IsNeedsYou(base::Wrap(n, "read")));
  EXPECT_EQ(n.Message(), "LinkedIn showed a captcha: sign in to LinkedIn again");
  EXPECT_EQ(blockError("signed_out", "").Message(), "you're signed out of LinkedIn: sign in to LinkedIn again");
  EXPECT_EQ(pathBlock("/login/login-restriction"), "restricted");
  EXPECT_EQ(pathBlock("/checkpoint/x"), "checkpoint");
  EXPECT_EQ(pathBlock("/authwall"), "signed_out");
  EXPECT_EQ(pathBlock("/Login"), "");
  EXPECT_EQ(blockTable().size(), 8u);
  EXPECT_EQ(blockTable().back().Kind, "unavailable");
}

TEST(LaunchTest, SwitchSetGolden) {
  auto l = NewLauncher(base::Background(), "/tmp/profile dir");
  std::vector<std::string> args = l->Args();
  std::vector<std::string> want = {
      "--disable-background-timer-throttling",
      "--disable-backgrounding-occluded-windows",
      "--disable-blink-features=AutomationControlled",
      "--disable-breakpad",
      "--disable-component-extensions-with-background-pages",
      "--disable-dev-shm-usage",
      "--disable-features=TranslateUI," + std::string(chromium::kQuietFeatures),
      "--disable-hang-monitor",
      "--disable-ipc-flooding-protection",
      "--disable-prompt-on-repost",
      "--disable-renderer-backgrounding",
      "--enable-features=NetworkService,NetworkServiceInProcess",
      "--no-first-run",
      "--no-startup-window",
      "--user-data-dir=/tmp/profile dir",
      "--window-size=1200,900",
  };
  // What depends on the machine: the password store and the sandbox switch
  // as root. And the switches that keep the browser's own services quiet,
  // which every browser the program starts takes from one list.
  std::vector<std::string> quiet = chromium::QuietArgs();
  std::vector<std::string> rest;
  for (const auto& a : args) {
    if (a.starts_with("--password-store=") || a == "--no-sandbox") continue;
    if (!a.starts_with("--disable-features=") && std::ranges::find(quiet, a) != quiet.end()) continue;
    rest.push_back(a);
  }
  EXPECT_EQ(rest, want);
  for (const std::string& q : quiet) {
    if (!q.starts_with("--disable-features=")) {
      EXPECT_THAT(args, ::testing::Contains(q));
    }
  }
  for (const char* bad : {"enable-automation", "use-mock-keychain", "disable-client-side-phishing-detection",
                          "disable-site-isolation-trials", "disable-popup-blocking", "disable-default-apps",
                          "force-color-profile", "metrics-recording-only", "headless", "remote-debugging-port"}) {
    EXPECT_FALSE(l->Has(bad)) << bad;
  }
  auto h = headlessLauncher(base::Background(), "/tmp/p");
  EXPECT_EQ(h->Get("headless"), "new");
}

TEST(LaunchTest, PasswordStore) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string want;
  };
  const Case cases[] = {
      {{{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}, "gnome-libsecret"},
      {{{"XDG_CURRENT_DESKTOP", "KDE"}, {"KDE_SESSION_VERSION", "4"}}, "kwallet"},
      {{{"XDG_CURRENT_DESKTOP", " KDE "}, {"KDE_SESSION_VERSION", "6"}}, "kwallet6"},
      {{{"XDG_CURRENT_DESKTOP", "LXQt"}}, "basic"},
      {{}, "basic"},
      {{{"DESKTOP_SESSION", "xubuntu-xfce"}}, "gnome-libsecret"},
      {{{"DESKTOP_SESSION", "kde-plasma"}, {"KDE_SESSION_VERSION", "5"}}, "kwallet5"},
      {{{"DESKTOP_SESSION", "other"}, {"GNOME_DESKTOP_SESSION_ID", "x"}}, "gnome-libsecret"},
      {{{"DESKTOP_SESSION", "other"}, {"KDE_FULL_SESSION", "true"}}, "kwallet"},
  };
  for (const auto& c : cases) {
    auto env = [&](std::string_view k) {
      auto it = c.env.find(std::string(k));
      return it == c.env.end() ? std::string() : it->second;
    };
    EXPECT_EQ(passwordStore("linux", env), c.want);
  }
  EXPECT_EQ(passwordStore("windows", [](std::string_view) { return std::string("GNOME"); }), "");
}

TEST(TaskTest, CheckTask) {
  i18n::Set("en");
  std::string accented220;
  for (int i = 0; i < 220; i++) accented220 += "é";
  struct Case {
    Task t;
    std::string err;  // empty: accepted; else a part of the message
  };
  const std::string profile = "https://www.linkedin.com/in/jane-doe/";
  const Case cases[] = {
      {{.Kind = "headline", .Text = std::string(220, 'a')}, ""},
      {{.Kind = "headline", .Text = accented220}, ""},
      {{.Kind = "headline", .Text = std::string(221, 'a')}, "the text is 221 characters; LinkedIn allows at most 220"},
      {{.Kind = "about", .Text = "   "}, "there is no text to fill in"},
      {{.Kind = "bogus", .Text = "x"}, "unknown LinkedIn step \"bogus\""},
      {{.Kind = "invite_bare", .ProfileURL = profile}, ""},
      {{.Kind = "invite_bare", .ProfileURL = "https://www.linkedin.com/in/me/"}, "the recruiter needs a linkedin.com/in/"},
      {{.Kind = "invite", .Text = "hi", .ProfileURL = "https://www.linkedin.com/company/x/"}, "the recruiter needs"},
      {{.Kind = "skill", .Text = "C++", .Save = true}, ""},
      {{.Kind = "open_to_work", .Text = "Engineer", .Save = true}, "needs your own choice"},
      {{.Kind = "language", .Text = "Portuguese", .Save = true}, "needs your own choice"},
      {{.Kind = "headline", .Text = "x", .Hint = "h", .Save = true}, "needs your own choice"},
      {{.Kind = "invite", .Text = "hi", .ProfileURL = profile, .Save = true}, "needs your own choice"},
      {{.Kind = "project", .Text = "P", .Extra = {{"description", std::string(2001, 'd')}}},
       "the description is 2001 characters"},
      {{.Kind = "project", .Text = "P", .Extra = {{"description", std::string(2000, 'd')}}}, ""},
      {{.Kind = "project", .Text = std::string(256, 'p')}, "the text is 256 characters"},
      {{.Kind = "project", .Text = std::string(255, 'p')}, ""},
      {{.Kind = "project", .Text = "P", .Save = true}, ""},
      {{.Kind = "internal_mobility", .Save = true}, "needs your own choice"},
      {{.Kind = "language", .Text = std::string(61, 'l')}, "the text is 61 characters"},
      {{.Kind = "location", .Text = std::string(101, 'c')}, "the text is 101 characters"},
      {{.Kind = "headline", .Text = "x", .Extra = {{"description", "d"}}}, "unknown box \"description\""},
      {{.Kind = "experience", .Text = "did things", .Company = "  "}, "the position has no company"},
      {{.Kind = "internal_mobility"}, ""},
      {{.Kind = "location", .Text = "Recife", .Save = true}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t.Kind + " / " + c.err);
    auto st = CheckTask(c.t);
    if (c.err.empty()) {
      EXPECT_TRUE(st) << st.error().Message();
    } else {
      ASSERT_FALSE(st);
      EXPECT_NE(st.error().Message().find(c.err), std::string::npos) << st.error().Message();
    }
  }
  i18n::Set("pt-BR");
  auto st = CheckTask({.Kind = "headline", .Text = std::string(221, 'a')});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(),
            "o texto tem 221 caracteres; o LinkedIn permite no máximo 220 aqui, então encurte antes");
  i18n::Set("en");
}

TEST(TaskTest, ButtonWordsAndStepAddresses) {
  EXPECT_EQ(linkedInWord("pt-BR", "Add a note"), "Adicionar nota");
  EXPECT_EQ(linkedInWord("es-419", "More"), "Más");
  EXPECT_EQ(linkedInWord("de", "Save"), "Save");
  EXPECT_EQ(linkedInWord("pt", "Unknown"), "Unknown");
  const std::string base = "https://www.linkedin.com";
  EXPECT_EQ(assistURL(base, "language", "jane-doe-42"), base + "/in/jane-doe-42/edit/forms/language/new/");
  EXPECT_EQ(assistURL(base, "location", "a b"), base + "/in/a%20b/edit/intro/");
  EXPECT_EQ(assistURL(base, "invite", "a b&c"), base + "/preload/custom-invite/?vanityName=a+b%26c");
  EXPECT_EQ(assistURL(base, "message", "x/y?"), base + "/in/x%2Fy%3F/");
  EXPECT_EQ(assistURL(base, "project", "a;b,c"), base + "/in/a%3Bb%2Cc/edit/forms/project/new/");
  EXPECT_EQ(assistURL(base, "invite", "a-b_c.d~é"), base + "/preload/custom-invite/?vanityName=a-b_c.d~%C3%A9");
  EXPECT_EQ(assistURL(base, "open_to_work", "jane"), base + "/in/jane/opportunities/job-opportunities/edit/");
  EXPECT_EQ(assistURL(base, "internal_mobility", "jane"), base + "/in/jane/");
  const auto& words = assistWords();
  EXPECT_EQ(words.front(), "save");
  EXPECT_NE(std::find(words.begin(), words.end(), "anadir una nota"), words.end());
}

TEST(TaskTest, InviteAnchorsEscapeTheSlugInsideTheSelector) {
  auto sels = inviteAnchors("jo\"e d");
  ASSERT_EQ(sels.size(), 4u);
  EXPECT_EQ(sels[0], "a[href$=\"/preload/custom-invite/?vanityName=jo\\\"e d\" i]");
  EXPECT_EQ(sels[3], "a[href*=\"/preload/custom-invite/?vanityName=jo%22e+d&\" i]");
  auto openers = withInviteAnchor(kindSpec("invite")->Openers, "jane");
  ASSERT_EQ(openers.size(), 4u);
  EXPECT_EQ(openers[0].Name, "add_note");
  EXPECT_EQ(openers[1].Name, "connect");
  EXPECT_TRUE(openers[1].Labels.empty());
  auto bare = withInviteAnchor(kindSpec("invite_bare")->Openers, "jane");
  EXPECT_EQ(bare[0].Selectors.size(), 2u);
}

TEST(TaskTest, ToastsAndPostedMessages) {
  EXPECT_EQ(newSuccess({"profile updated"}, {"profile updated"}, {"profile updated"}), "");
  EXPECT_EQ(newSuccess({"old", "Invitation sent to Jane"}, {"old"}, {"invitation sent"}), "Invitation sent to Jane");
  EXPECT_EQ(newSuccess({"something else"}, {}, {"saved"}), "");
  EXPECT_TRUE(posted("... earlier\nhello  jane, about the role", "Hello Jane, about the role"));
  EXPECT_FALSE(posted("hello", ""));
  std::string long_text(100, 'x');
  EXPECT_TRUE(posted(std::string(80, 'x'), long_text));
}

TEST(DiagnosticTest, ScrubbingKeepsStructureOnly) {
  EXPECT_EQ(scrubPath(""), "");
  EXPECT_EQ(scrubPath("https://www.linkedin.com/in/jane-doe/details/?x=1#f"), "/in/*/details/");
  EXPECT_EQ(scrubPath("/in/me/"), "/in/me/");
  EXPECT_EQ(scrubPath("/company/12345/"), "/company/*/");
  EXPECT_EQ(scrubPath("/jobs/view/3812345678/"), "/jobs/view/9999999999/");
  EXPECT_EQ(scrubPath("/a/" + std::string(61, 'z')), "/a/…");
  EXPECT_EQ(scrubPath("https://host"), "/");
  EXPECT_EQ(scrubIdent("urn:li:fsd_profile:ACoAAB123"), "urn:li:fsd_profile:*");
  EXPECT_EQ(scrubIdent("field42name7"), "field99name9");
  EXPECT_EQ(scrubText("Jane Doe"), "[8 chars]");
  EXPECT_EQ(scrubText("1 / 20 →"), "9 / 99 →");
  EXPECT_EQ(scrubText("Analytics & Tools:"), "analytics & tools:");
}

TEST(BannerTest, SentencesInTheInterfaceLanguageWordsInThePagesLanguage) {
  Assistant a({.UserDataDir = "/nonexistent"});
  i18n::Set("en");
  Task headline{.Kind = "headline", .Text = "x", .Save = true};
  EXPECT_EQ(a.banner("waiting", "", linkedInWord("pt-BR", "Save"), "pt-BR", headline),
            "Kestrova filled this in and saves it in a moment. To change the text first, edit it here and click "
            "Salvar yourself.");
  headline.Save = false;
  headline.Hint = "Keep it short.";
  EXPECT_EQ(a.banner("waiting", "", "Save", "en", headline),
            "Kestrova filled this in. Check it, then click Save yourself. Kestrova never clicks it. Keep it short.");
  Task invite{.Kind = "invite", .Text = "hi"};
  EXPECT_EQ(a.banner("needs_open", "connect", "Send", "pt-BR", invite),
            "Click \"Conectar\" (it may be under \"Mais\"), then \"Adicionar nota\", to open the note box. Kestrova "
            "pastes your note there; you click Enviar.");
  EXPECT_EQ(a.banner("needs_open", "add_note", "Send", "en", invite),
            "Click \"Add a note\" to open the note box. Kestrova pastes your note there; you click Send.");
  Task bare{.Kind = "invite_bare"};
  EXPECT_EQ(a.banner("waiting", "", "Send without a note", "en", bare),
            "Click \"Send without a note\" yourself to send the invitation. Kestrova never clicks it. Your message "
            "about the job is kept for when they accept.");
  EXPECT_EQ(a.banner("opening", "", "Save", "en", headline), "");
  Task card{.Kind = "internal_mobility"};
  i18n::Set("pt-BR");
  EXPECT_EQ(a.banner("waiting", "", "hide", "en", card),
            "A Kestrova destacou este card. Para ocultá-lo, clique você mesmo no botão de ocultar (×).");
  EXPECT_EQ(a.banner("saving", "", "Salvar", "pt", headline),
            "A Kestrova clicou em Salvar. Aguardando a confirmação do LinkedIn.");
  i18n::Set("en");
}

TEST(AssistantTest, SiteTestsWithALoopbackBase) {
  Assistant a({.UserDataDir = "/nonexistent", .Base = "http://127.0.0.1:8123/"});
  EXPECT_EQ(a.base(), "http://127.0.0.1:8123");
  EXPECT_EQ(a.siteHosts(), std::vector<std::string>{"127.0.0.1"});
  EXPECT_TRUE(a.ours("http://127.0.0.1:8123/in/x/").second);
  EXPECT_FALSE(a.ours("http://127.0.0.1:9999/in/x/").second);
  EXPECT_EQ(a.slugOf("http://127.0.0.1:8123/in/me/"), "me");
  EXPECT_EQ(a.slugOf("http://127.0.0.1:8123/in/jane/details/experience/"), "jane");
  EXPECT_EQ(a.slugOf("http://127.0.0.1:8123/company/acme/"), "");
  EXPECT_TRUE(a.urlHasProfile("http://127.0.0.1:8123/preload/custom-invite/?vanityName=Jane-Doe", "jane-doe"));
  EXPECT_FALSE(a.urlHasProfile("http://127.0.0.1:8123/preload/custom-invite/?vanityName=john", "jane-doe"));
  EXPECT_TRUE(a.isLogin("http://127.0.0.1:8123/uas/login", ""));
  EXPECT_TRUE(a.isRestricted("http://127.0.0.1:8123/x/login/login-restriction"));
  EXPECT_FALSE(a.Open());
  a.Close();
  a.Close();
  auto page = a.ensure(nullptr);
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error().Message(), "the LinkedIn assistant is shut down");
  Assistant site({.UserDataDir = "/nonexistent"});
  EXPECT_EQ(site.siteHosts(), std::vector<std::string>{"linkedin.com"});
  EXPECT_EQ(site.base(), "https://www.linkedin.com");
}

}  // namespace
}  // namespace kestrova::linkedin
