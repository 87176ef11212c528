#pragma once
// The LinkedIn browser and its assistant: the shared types and helpers of
// the whole package.
//
// The user's LinkedIn session lives in one Chromium profile folder. Every
// part of the program that wants a LinkedIn page borrows the one browser of
// that folder from its Host (host.h) or, when none is registered, takes the
// folder's profile gate and starts a browser of its own. Page texts are
// compared with the package's phrase lists after foldLabel.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "platform/cdp/browser.h"
#include "platform/cdp/page.h"

namespace kestrova::linkedin {

namespace json = base::json;

// ---------------------------------------------------------------- the site

// The LinkedIn site's domain ("linkedin.com"), a setting so tests can point
// the package at a loopback fixture site. Process-wide.
void SetDomain(std::string domain);
std::string Domain();
// The site's address: "https://www." followed by the domain.
std::string SiteURL();

// ---------------------------------------------------------------- text and pacing

// Runs of white space made one space, trimmed, lower case.
std::string lower(std::string_view s);
// lower with the accented letters of the fold table made plain and the curly
// apostrophes made straight: how page texts meet the phrase lists.
std::string foldLabel(std::string_view s);
// Waits d, or gives the context's error when it ends first.
base::Status sleep(const base::Context& ctx, base::Duration d);
// Sleeps a random time in [shortest, longest), drawn uniformly.
base::Status humanPause(const base::Context& ctx, base::Duration shortest, base::Duration longest);
// The bounds of a human pause, for the pauses that are settings.
struct PauseRange {
  base::Duration Shortest;
  base::Duration Longest;
};
base::Status humanPause(const base::Context& ctx, const PauseRange& range);
// Closes the page (its target) with a 3-second deadline.
void hostClose(const cdp::Page& page);

// ---------------------------------------------------------------- blocks

// LinkedIn wants the user to act: sign in again ("captcha", "checkpoint",
// "signed_out").
struct NeedsYouError {
  std::string Kind;
  std::string Detail;
  std::string Message() const;
};
// LinkedIn refused (every other block kind).
struct BlockedError {
  std::string Kind;
  std::string Detail;
  std::string Message() const;
};
// A NeedsYouError for "captcha", "checkpoint" and "signed_out", a
// BlockedError for every other kind.
base::Error blockError(const std::string& kind, const std::string& detail);
bool IsNeedsYou(const base::Error& err);
// "restricted", "checkpoint", "signed_out" or empty, from the path alone.
std::string pathBlock(std::string_view path);

// One entry of the block table.
struct blockSpec {
  std::string Kind;
  std::vector<std::string> Paths, Tails, Titles, Selectors, Texts, Scopes;
};
// The block table, walked in order; the first hit wins.
const std::vector<blockSpec>& blockTable();
// Where warning texts are looked for when an entry has no scopes of its own.
const std::vector<std::string>& warningScopes();

// ---------------------------------------------------------------- addresses

struct parsedURL {
  std::string scheme, host, path, query;  // host lower-cased, without port
  std::string raw_query;
};
// The parsed address and whether it is LinkedIn's (the domain itself or a
// subdomain).
std::pair<parsedURL, bool> parseLinkedIn(std::string_view address);
bool IsFeedURL(std::string_view address);
bool IsLoginURL(std::string_view address);
bool IsRestrictedURL(std::string_view address);
bool isRestrictedPath(std::string_view path);
bool IsLoginTitle(std::string_view title);
// The public profile name of a "/in/<name>" address, or empty.
std::string SlugFromURL(std::string_view address);
bool HasSessionCookie(const std::vector<cdp::Cookie>& cookies);
// Whether the target is gone (or the browser does not answer in 2 s).
bool windowGone(const cdp::Browser& browser, const std::string& target_id);

const std::vector<std::string>& signedOutPaths();
const std::vector<std::string>& checkpointPaths();

// "the LinkedIn browser window was closed before your profile was read".
extern const base::Error ErrWindowClosed;

// ---------------------------------------------------------------- display

// Hides what Show showed; acts once.
using HideFunc = std::function<void()>;

// Where the host shows one page at a time in the application window (the
// in-app LinkedIn view). Called with the host's lock held: a display must
// not call back into the host.
class Display {
 public:
  virtual ~Display() = default;
  virtual HideFunc Show(const cdp::Page& page, const std::string& kind) = 0;
};
// Optionally implemented by a Display: the kind of the shown page changed.
class KindSetter {
 public:
  virtual ~KindSetter() = default;
  virtual void SetKind(const std::string& kind) = 0;
};

// ---------------------------------------------------------------- assist steps

using TaskKind = std::string;

// One assist step: what to put where on LinkedIn.
struct Task {
  std::string PositionID;
  TaskKind Kind;
  std::string Text;
  std::string Company;
  std::string Title;
  std::string ProfileURL;
  std::string Name;
  std::map<std::string, std::string> Extra;  // visited in name order
  std::string Hint;
  bool Save = false;
};

using OutcomeKind = std::string;

// How an assist step ended.
struct Outcome {
  OutcomeKind Kind;  // "submitted", "already", "dismissed", "blocked", "window_closed", "timed_out"
  std::string Block;
  std::string Detail;
  std::string Via;
  bool Filled = false;
  bool Weekly = false;
  bool WithoutNote = false;
};

// A step's progress: "launching", "opening", "waiting_for_login", "waiting",
// "saving", "needs_open", "fallback".
using Phase = std::string;
using PhaseFunc = std::function<void(const Phase& phase, const std::string& detail)>;

// One element of a scrubbed page outline, in document order.
struct OutlineNode {
  int64_t Depth = 0;
  std::string Tag;
  std::vector<std::string> Class;
  std::string Role;
  std::string View;
  std::string Label;
  std::string Href;
  std::string Text;
  bool Hidden = false;
  std::string ID;
  std::string Name;
  std::string Type;
  std::string Placeholder;
  bool Editable = false;
};
KESTROVA_JSON(OutlineNode, M("d", &Self::Depth), M("t", &Self::Tag), M("c", &Self::Class, OmitEmpty),
              M("role", &Self::Role, OmitEmpty), M("view", &Self::View, OmitEmpty),
              M("label", &Self::Label, OmitEmpty), M("href", &Self::Href, OmitEmpty), M("x", &Self::Text, OmitEmpty),
              M("hidden", &Self::Hidden, OmitEmpty), M("id", &Self::ID, OmitEmpty),
              M("name", &Self::Name, OmitEmpty), M("type", &Self::Type, OmitEmpty),
              M("ph", &Self::Placeholder, OmitEmpty), M("edit", &Self::Editable, OmitEmpty))

// The scrubbed record of a LinkedIn page read or step that went wrong; an
// absent list is written as null.
struct Diagnostic {
  base::Time At;
  std::string What;
  std::string Problem;
  std::string Path;
  std::optional<std::vector<std::string>> Found;
  std::optional<std::vector<std::string>> Missing;
  std::string Browser;
  bool Headless = false;
  std::optional<std::vector<std::string>> Lines;
  std::optional<std::vector<OutlineNode>> Outline;
  bool Cut = false;
};
KESTROVA_JSON(Diagnostic, M("at", &Self::At), M("what", &Self::What), M("problem", &Self::Problem),
              M("path", &Self::Path), M("found", &Self::Found), M("missing", &Self::Missing),
              M("browser", &Self::Browser), M("headless", &Self::Headless), M("lines", &Self::Lines),
              M("outline", &Self::Outline), M("cut", &Self::Cut))

}  // namespace kestrova::linkedin
