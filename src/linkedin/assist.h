#pragma once
// The LinkedIn assistant: one assist step at a time in the user's own
// LinkedIn window. It opens the page, waits for the user to be signed in,
// finds the step's dialog and box, types the prepared text, marks the
// buttons the user has to press and explains in a banner what to do, then
// watches the page until LinkedIn confirms, the user leaves the dialog, a
// warning shows or time runs out. It never presses Send; the only button it
// ever presses is the Save of a profile edit whose task allows it.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "linkedin/company.h"
#include "linkedin/diagnostics.h"
#include "linkedin/host.h"
#include "linkedin/jobs.h"
#include "linkedin/people.h"
#include "linkedin/stats.h"
#include "linkedin/linkedin.h"

namespace kestrova::linkedin {

// ---------------------------------------------------------------- step tables

// One button of a step: its role and how it is found.
struct buttonSpec {
  std::string Name;
  std::vector<std::string> Selectors;
  std::vector<std::string> Labels;  // folded; a trailing "*" is a prefix
  std::vector<std::string> Scopes;
};

// How the page scripts find one kind's step; its JSON form is the first
// argument of every assist page script.
struct dialogSpec {
  std::vector<std::string> Dialogs;
  std::vector<std::string> Messaging;
  std::vector<std::string> Fields;
  std::vector<std::string> FieldLabels;
  std::vector<std::string> Match;
  std::vector<buttonSpec> Submit;
  std::vector<buttonSpec> Openers;
  std::vector<std::string> Toasts;
  std::vector<std::string> Success;
  std::vector<std::string> Already;
  std::vector<std::string> AlreadyScopes;
  std::vector<std::string> TextScopes;
  std::vector<blockSpec> Blocks;
  std::vector<std::string> Weekly;
  bool SingleLine = false;
  std::map<std::string, std::vector<std::string>> Extra;
  std::vector<buttonSpec> Choose;
  std::vector<std::string> CardTexts;
  bool NoFill = false;
  std::vector<std::string> Hosts;
  std::vector<std::string> Quota;
  bool Chat = false;
  bool Bare = false;
};

json::Value specJSON(const dialogSpec& s);

// The most characters a kind's text may have; nullopt for an unknown kind.
std::optional<int64_t> kindLimit(const TaskKind& kind);
// The kind's page path with one "%s" for a profile name ("" when unknown).
std::string kindPath(const TaskKind& kind);
// The kind's page spec; nullptr when the kind has none.
const dialogSpec* kindSpec(const TaskKind& kind);
// The banner word of the kind ("Save", "Send", "Send without a note", "hide").
std::string kindWord(const TaskKind& kind);
// The spec with the lists every look at the page needs set.
dialogSpec stepSpec(const TaskKind& kind, const std::vector<std::string>& hosts);

// Refuses a task before anything is opened.
base::Status CheckTask(const Task& t);
// The English button word in the page's language ("pt..." or "es...").
std::string linkedInWord(const std::string& lang, const std::string& word);
// The words kept in a diagnostic outline.
const std::vector<std::string>& assistWords();
// The base followed by the kind's path with the slug escaped (a query value
// for "invite", a path segment for every other kind).
std::string assistURL(const std::string& base, const TaskKind& kind, const std::string& slug);

// ---------------------------------------------------------------- the probe

struct probeResult {
  std::string URL;
  bool OnSite = false;
  std::string Lang;
  std::string Block;
  std::string BlockHit;
  bool Weekly = false;
  bool Dialog = false;
  bool Field = false;
  std::string DialogText;
  std::string DialogTail;
  std::string Value;
  bool Matched = false;
  bool Quota = false;
  bool Submit = false;
  std::string Opener;
  std::vector<std::string> Toasts;
  bool Already = false;
  bool Listening = false;
  std::string Last;
  std::string LastName;
  int64_t Seq = 0;
  int64_t PageClicks = 0;
};
KESTROVA_JSON(probeResult, M("url", &Self::URL), M("onSite", &Self::OnSite), M("lang", &Self::Lang),
              M("block", &Self::Block), M("blockHit", &Self::BlockHit), M("blockWeekly", &Self::Weekly),
              M("dialog", &Self::Dialog), M("field", &Self::Field), M("dialogText", &Self::DialogText),
              M("dialogTail", &Self::DialogTail), M("value", &Self::Value), M("matched", &Self::Matched),
              M("quota", &Self::Quota), M("submit", &Self::Submit), M("opener", &Self::Opener),
              M("toasts", &Self::Toasts), M("already", &Self::Already), M("listening", &Self::Listening),
              M("last", &Self::Last), M("lastName", &Self::LastName), M("seq", &Self::Seq),
              M("pageClicks", &Self::PageClicks))

// The page scripts of a step; each is a function called with JSON arguments.
namespace scripts {
const std::string& probe();          // (spec)
const std::string& fieldLocator();   // (spec) -> element or null
const std::string& extraLocator();   // (spec, box name) -> element or null
const std::string& saveLocator();    // (spec) -> element or null
const std::string& positionLocator();  // (edit-link selectors, wanted texts, position id) -> address
const std::string& banner();         // (spec, text, filled) -> true
const std::string& cleanup();        // () -> true
const std::string& focus();          // called on an element
const std::string& readBack();       // called on an element
const std::string& outline();        // (limit)
// A script function of the given parameters: the library, then the body.
std::string withLib(std::string_view params, std::string_view body);
}  // namespace scripts

// ---------------------------------------------------------------- the assistant

struct AssistOptions {
  std::string UserDataDir;
  base::Duration LoginTimeout;
  base::Duration StepTimeout;
  base::Duration FindTimeout;
  base::Duration Poll;
  base::Duration SaveDelay;
  // How long LinkedIn's Premium offer must stand in place of the note box
  // before the step ends on the note quota (zero: 3 s).
  base::Duration QuotaWait;
  std::function<void(const Diagnostic&)> Diagnose;
  std::string Base;
  std::optional<cdp::Browser> Browser;
};

class Assistant {
 public:
  explicit Assistant(AssistOptions opts);
  ~Assistant();
  Assistant(const Assistant&) = delete;
  Assistant& operator=(const Assistant&) = delete;

  bool Open();
  void Close();
  void CloseWindow();
  // One step; blocks until it ends.
  base::Result<Outcome> Do(const base::Context& ctx, Task t, const PhaseFunc& phase);

  // ---- window and site (also used by the window's readers) ----
  base::Result<cdp::Page> ensure(const PhaseFunc& phase);
  bool gone();
  void setKind(const cdp::Page& page, const std::string& kind);
  // Navigates and waits (at most 30 s) for the load; ctx is the caller's
  // (a step or a read), so cancelling it stops the navigation too.
  base::Status navigate(const cdp::Page& page, const std::string& address, const base::Context& ctx);
  base::Result<json::Value> eval(const cdp::Page& page, const std::string& script,
                                 const std::vector<json::Value>& args);
  std::pair<parsedURL, bool> ours(std::string_view address) const;
  std::string slugOf(std::string_view address) const;
  std::vector<std::string> siteHosts() const;
  bool isLogin(std::string_view address, std::string_view title) const;
  bool isRestricted(std::string_view address) const;
  bool pickerShown(const cdp::Page& page);
  bool urlHasProfile(std::string_view address, const std::string& slug) const;
  const std::string& base() const { return base_; }
  const AssistOptions& options() const { return opts_; }
  // The step lock; steps and window reads take it by try-lock.
  std::mutex& stepLock() { return run_; }

  // ---- the step's parts ----
  base::Result<probeResult> probe(const cdp::Page& page, const dialogSpec& spec);
  std::string banner(const Phase& phase, const std::string& opener, const std::string& word,
                     const std::string& lang, const Task& t) const;

  // ---- the window's readers (window.cpp, company_read.cpp, people_read.cpp,
  // jobs_read.cpp, stats_read.cpp) ----
  // The window's page and its browser, read under mu.
  std::optional<cdp::Page> windowPage();
  std::optional<cdp::Browser> windowBrowser();
  // The window's browser while it is usable (it answers within 2 s); none
  // when the assistant is closed. The background reader reads in it.
  std::optional<cdp::Browser> LiveBrowser();
  struct signInResult {
    std::string slug;
    std::optional<Outcome> outcome;
  };
  base::Result<signInResult> signIn(const base::Context& ctx, const cdp::Page& page, const PhaseFunc& phase);

  base::Status goTo(const base::Context& ctx, const std::string& path);
  // Runs a read script in the page the window shows; its answer decoded.
  template <class T>
  base::Status current(const base::Context& ctx, T& target, const std::string& script,
                       const std::vector<json::Value>& args) {
    TRY_ASSIGN(json::Value v, currentValue(ctx, script, args));
    return json::Unmarshal(v.dump(), target);
  }
  base::Result<json::Value> currentValue(const base::Context& ctx, const std::string& script,
                                         const std::vector<json::Value>& args);
  base::Status checkBlocked(const cdp::Page& page);
  base::Status OpenPage(const base::Context& ctx, const std::string& name);
  std::string WindowPage(const base::Context& ctx);

  base::Status OpenCompanySearch(const base::Context& ctx, const std::string& name);
  base::Result<std::vector<CompanyHit>> ReadCompanyResults(const base::Context& ctx);
  base::Status OpenCompany(const base::Context& ctx, const std::string& slug);
  // The company as far as it was read, also with an error.
  base::Status ReadCompany(const base::Context& ctx, Company& out);

  base::Status OpenPeopleSearch(const base::Context& ctx, const std::string& id, const std::string& keywords);
  base::Result<std::vector<Person>> ReadPeople(const base::Context& ctx);
  std::pair<base::Result<std::vector<Person>>, PeopleDiag> readPeople(const base::Context& ctx);
  base::Result<NetworkPage> ReadNetwork(const base::Context& ctx);

  base::Result<Stats> ReadStats(const base::Context& ctx);
  base::Result<Stats> RefreshStats(const base::Context& ctx);

  // The posting as far as it was read, also with an error.
  base::Status ReadJob(const base::Context& ctx, JobPosting& out);
  base::Status OpenJob(const base::Context& ctx, const std::string& id, JobPosting& out);
  base::Result<JobSearch> ReadJobSearch(const base::Context& ctx);
  base::Result<JobPoster> ReadJobPoster(const base::Context& ctx);

 private:
  // A browser tab on the site.
  struct tab {
    cdp::Page page;
    std::string url;
    std::string title;
    bool current = false;
  };
  struct peopleAttempt {
    std::vector<Person> people;
    bool done = false;
    std::optional<base::Error> err;
  };
  std::unique_lock<std::mutex> tryStep();
  bool isPeopleSearch(const tab& t) const;
  std::vector<tab> siteTabs(const base::Context& ctx, const cdp::Page& window);
  tab chooseTab(const std::vector<tab>& tabs);
  peopleAttempt readPeopleOnce(const base::Context& ctx, const cdp::Page& window, PeopleDiag& diag, bool last);

  base::Result<cdp::Page> ensureHosted(std::shared_ptr<Host> host, const PhaseFunc& phase);
  void stopLocked();
  base::Result<std::pair<std::string, std::optional<Outcome>>> positionURL(const base::Context& ctx,
                                                                           const cdp::Page& page,
                                                                           const std::string& slug, const Task& t);
  base::Result<Outcome> watch(const base::Context& ctx, const cdp::Page& page, const PhaseFunc& phase,
                              const Task& t);
  // watch, reading the phase last reported through `last`.
  base::Result<Outcome> watchWith(const base::Context& ctx, const cdp::Page& page, const PhaseFunc& report,
                                  const Phase& last, const Task& t);
  base::Status fillAll(const cdp::Page& page, const std::string& text, const std::map<std::string, std::string>& extra,
                       const dialogSpec& spec);
  base::Status fill(const cdp::Page& page, const std::string& locator, const std::vector<json::Value>& args,
                    const std::string& text, bool chat);
  base::Status saveNow(const cdp::Page& page, const std::string& text, const dialogSpec& spec,
                       const probeResult& last);
  void diagnose(const cdp::Page& page, const std::string& problem, const Task& t);
  std::optional<cdp::Browser> browserLocked() const;

  AssistOptions opts_;
  std::string base_;
  std::mutex run_;

  std::mutex mu_;
  base::Context ctx_;
  base::CancelFunc cancel_;
  std::shared_ptr<cdp::Launcher> l_;
  std::optional<cdp::Browser> b_;
  std::optional<cdp::Page> page_;
  std::optional<cdp::Browser> shared_;
  std::function<void()> host_done_;
  HideFunc host_hide_;
  std::shared_ptr<Host> host_;
  std::string slug_;
  bool closed_ = false;
};

// The confirming toast: the first current toast not among those at fill
// time that holds one of the success phrases (folded); else empty.
std::string newSuccess(const std::vector<std::string>& now, const std::vector<std::string>& at_fill,
                       const std::vector<std::string>& success);
// The chat's tail holds the first 80 code points of the folded text.
bool posted(const std::string& tail, const std::string& text);
// The person's own invitation link as "connect" opener selectors.
std::vector<std::string> inviteAnchors(const std::string& slug);
std::vector<buttonSpec> withInviteAnchor(std::vector<buttonSpec> openers, const std::string& slug);

extern const base::Error ErrStepBusy;

}  // namespace kestrova::linkedin
