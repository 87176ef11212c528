#pragma once
// The background LinkedIn reader: the user's statistics and connections,
// read one at a time in a tab of its own wherever a signed-in LinkedIn
// browser is available (a given browser, the shared host's, the assistant's
// window, or one of its own under the profile gate), closed afterwards.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/errors.h"
#include "base/sync.h"
#include "base/url.h"
#include "linkedin/diagnostics.h"
#include "linkedin/linkedin.h"
#include "linkedin/people.h"
#include "linkedin/stats.h"
#include "platform/cdp/browser.h"
#include "platform/cdp/page.h"

namespace kestrova::linkedin {

// How long one read polls a page for its numbers or its cards.
inline constexpr base::Duration kReadPollFor = 15 * base::Second;
// The time between two passes of a read over its page.
inline constexpr base::Duration kReadPollEvery = 700 * base::Millisecond;
// How long a statistics read goes on before an unchanged count ends it.
inline constexpr base::Duration kReadSettleAfter = 2 * base::Second;
// The pause between the dashboard and the profile page of a statistics read.
inline constexpr PauseRange kProfilePause{800 * base::Millisecond, 2 * base::Second};

struct ReaderOptions {
  std::string UserDataDir;
  // The assistant's usable browser, or none (the application passes the
  // assistant's LiveBrowser); may be empty.
  std::function<std::optional<cdp::Browser>()> Share;
  std::string Base;  // empty: the LinkedIn site
  std::optional<cdp::Browser> Browser;
  // How long the statistics reads and the connections read poll a page.
  base::Duration PollFor = kReadPollFor;
  // The time between two passes over the page.
  base::Duration PollEvery = kReadPollEvery;
  // How long a statistics read goes on before an unchanged count ends it.
  base::Duration SettleAfter = kReadSettleAfter;
  // The pause before a statistics read goes on to the profile page.
  PauseRange ProfilePause = kProfilePause;
};

// The statistics read found none of the five numbers on either page;
// callers recognise it by identity.
extern const base::Error ErrNoNumbers;

struct StatsResult {
  StatsReport Report;
  std::optional<Diagnostic> Diag;
};

// The five numbers read from a page by a script answering {url, lines,
// cards}, every `every` for at most `limit`, until all five are found or the
// same count has been read four times in a row after the first `settle`. `best`
// is the most complete reading (the newer of two equal ones); it comes with
// the context's error when the context ends during a wait, and is empty
// with "read the page: …" when nothing was read and the last pass failed.
struct statsRead {
  linkedin::Stats Stats;
  rawLines Answer;
};
base::Status readStatsLines(const base::Context& ctx, const cdp::Page& page, const std::string& script,
                            const std::vector<json::Value>& args, statsRead& best,
                            base::Duration limit = kReadPollFor, base::Duration every = kReadPollEvery,
                            base::Duration settle = kReadSettleAfter);

class Reader {
 public:
  explicit Reader(ReaderOptions opts);

  // The report (with its diagnostic) also comes with an error.
  base::Status Stats(const base::Context& ctx, StatsResult& out);
  // The profiles collected so far also come with an error.
  base::Status Connections(const base::Context& ctx, NetworkPage& out);

 private:
  struct readSession {
    Reader* r;
    cdp::Page page;
    base::Context ctx;
    bool headless = false;
    std::string browser;

    base::Status open(const std::string& path);
    std::string url();
    base::Status check();
  };
  using ReadFunc = std::function<base::Status(const base::Context&, readSession&)>;

  base::Status run(const base::Context& ctx, const ReadFunc& read);
  base::Status inOwn(const base::Context& ctx, const ReadFunc& read);
  base::Status inTab(const base::Context& ctx, const cdp::Browser& b, bool metrics, bool background, bool host,
                     const ReadFunc& read, const std::function<HideFunc(const cdp::Page&)>& show = {});
  std::pair<parsedURL, bool> ours(std::string_view address) const;
  base::Status statsRead(const base::Context& ctx, readSession& s, StatsResult& out);
  // Waits (at most 15 s) until the page shows the user's own profile address
  // in place of "/in/me/".
  void waitForSlug(const base::Context& ctx, readSession& s);
  base::Status connectionsRead(const base::Context& ctx, readSession& s, NetworkPage& out);

  ReaderOptions opts_;
  std::string base_;
  base::Semaphore turn_{1};
};

}  // namespace kestrova::linkedin
