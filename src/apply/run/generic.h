#pragma once
// The form search every filler shares, the generic adapter's
// (generic_adapter.h) above all: the generic adapter brings no knowledge of
// the site and hands the page to the engine's form run, which finds the form
// with the search below. The search scores every container of visible
// controls and keeps the one that looks like an application form, tells a sign-in or sign-up wall from a form, clicks at most three
// "apply" openers to reach a form not yet shown, asks the AI form mapping
// for an opener as a last resort, and stops at once on a site the app never
// automates.
//
// The helpers beside it (closed posting, form outline, off-limits host) are
// used by the form run, the step wizard and the board fillers.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "apply/run/adapters.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/regex.h"
#include "base/time.h"
#include "base/url.h"
#include "platform/cdp/page.h"

namespace kestrova::apply {

// Word patterns. The first four are handed to page scripts, which compile
// them without regard to case; they are plain pattern texts for that reason.
// Submit buttons ("Submit application", "Enviar candidatura", ...).
const std::string& submitWords();
// A wizard's next-step buttons ("Next", "Continuar", ...).
const std::string& nextWords();
// Controls that open an application form ("Apply now", "Quero me candidatar").
const std::string& applyWords();
// Openers never taken: other sites' sign-ins and the job boards.
const std::string& avoidWords();
// Page text saying the posting is closed or gone; carries its own case flag.
const base::Regex& closedPostingPattern();

// The form the page's form search chose.
struct foundForm {
  std::string Root;          // the container as the program keeps it (keptRootName); empty when none
  int64_t Fields = 0;        // controls inside it
  bool File = false;         // it holds a file input
  bool Application = false;  // it looks like an application form
  std::string Wall;          // "", "login" or "account"
  std::string Heading;       // the page's first visible heading, at most 160 characters
};
KESTROVA_JSON(foundForm,
    M("root", &Self::Root),
    M("fields", &Self::Fields),
    M("file", &Self::File),
    M("application", &Self::Application),
    M("wall", &Self::Wall),
    M("heading", &Self::Heading))

// A control that may open the application form.
struct opener {
  std::string ID;    // its data-zt-id reference
  std::string Text;  // at most 80 characters
  std::string Href;  // an anchor's resolved link; empty for other elements
};
KESTROVA_JSON(opener,
    M("id", &Self::ID),
    M("text", &Self::Text),
    M("href", &Self::Href))

// The openers already clicked in one search, each as text, NUL, link.
using triedOpeners = std::set<std::string>;
// The key of an opener in a triedOpeners set.
std::string openerKey(std::string_view text, std::string_view href);

// Runs the form search on the page (5 s limit) and keeps the chosen
// container as a root under data-zt-root with a number of the program's
// own (keepRoot; a container kept already keeps its number). Nothing when
// the script failed or its answer did not decode.
std::optional<foundForm> findForm(const base::Context& ctx, const cdp::Page& page);

// How findGeneric reached the form, for the caller's reports.
inline constexpr std::string_view kHowGenericFinder = "generic finder";
inline constexpr std::string_view kHowAIMapping = "AI mapping";

struct genericFound {
  std::string Root;  // set only on success
  std::string How;   // "generic finder" or "AI mapping", as current at the end
  base::Status Err;
};
// How long the page has to show a form before the AI form mapping is asked
// for an opener.
inline constexpr base::Duration kGenericMapperAfter = 3 * base::Second;

// Finds the application form within `budget`, clicking up to three openers
// and, once the page had `mapperAfter`, an opener the AI form mapping names.
// Ends with the wall errors, a refusal of an off-limits site,
// ErrFormNotFound at the deadline or the context's error.
genericFound findGeneric(const base::Context& ctx, const cdp::Page& page, base::Duration budget,
                         base::Duration mapperAfter = kGenericMapperAfter);

// The next opener of the page not yet tried whose link does not lead to
// Indeed or a job aggregator; nothing when there is none.
std::optional<opener> nextOpener(const base::Context& ctx, const cdp::Page& page, const triedOpeners& tried);

// Clicks the opener with that data-zt-id in the same tab and waits for the
// page to load; ErrFormNotFound when the element is gone.
base::Status clickOpener(const base::Context& ctx, const cdp::Page& page, const std::string& id);

// The refusal for the page's current host (offLimitsHost), or none.
base::Status offLimits(const base::Context& ctx, const cdp::Page& page);
// ErrIndeedPage, ErrJobBoardPage, ErrSolidesElsewhere or ErrRecruteiAccount
// for a host the app never fills; none for any other.
base::Status offLimitsHost(std::string_view host);

// The page's first 20000 characters of rendered text say the posting is
// closed or gone. A failed read gives false.
bool closedPosting(const base::Context& ctx, const cdp::Page& page);

// The short outline of the form under `root` (the whole body when empty or
// unmatched) for failure reports and AI requests.
std::string outlineOf(const base::Context& ctx, const cdp::Page& page, const std::string& root,
                      const std::string& choice_buttons);

// The page scripts, written with the engine's preamble and called with
// their values as JSON arguments.
// (submit words, next words) -> {el: the chosen container or null, info:
// foundForm without its root}.
const std::string& formSearchScript();
// (apply words, avoid words) -> the first five openers by rank.
const std::string& openerScript();
// (limit) -> the body's rendered text, its first `limit` UTF-16 code units.
const std::string& bodyTextScript();

}  // namespace kestrova::apply
