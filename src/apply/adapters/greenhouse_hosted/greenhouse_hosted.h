#pragma once
// Greenhouse boards embedded in an employer's own careers page: before a
// Greenhouse recipe finds its form, the posting's embedded application is
// opened in place of the employer's page, unless the page already shows
// the form or a frame holding it.
#include <string>
#include <vector>

#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "jobs/job.h"
#include "platform/cdp/page.h"
#include "recipes/recipe.h"

namespace kestrova::apply {

// What the employer's page shows (one reading of it).
struct greenhouseEmbed {
  std::string Iframe;             // the frame the recipe's frame selector finds; empty: none
  std::vector<std::string> URLs;  // the page's Greenhouse addresses, in page order
  bool Form = false;              // one of the recipe's form roots is on the page
  bool Embed = false;             // a Greenhouse embed is on the page
  bool Ready = false;             // the document has finished loading
};
KESTROVA_JSON(greenhouseEmbed, M("iframe", &Self::Iframe), M("urls", &Self::URLs), M("form", &Self::Form),
              M("embed", &Self::Embed), M("ready", &Self::Ready))

// How long the employer's page is waited for before the application is
// opened (or the page is left as it is).
struct greenhouseHostedWaits {
  // For the page to show the form or its Greenhouse frame.
  base::Duration Embed = 10 * base::Second;
  // When the job's own id names the board: a loaded page without any
  // Greenhouse embed.
  base::Duration Named = 3 * base::Second;
};

// Opens the Greenhouse application of the employer-hosted posting the tab
// shows ("gh_jid"), waiting for the page as `waits` says. Errors: the posting is gone (ErrPostingGone), the
// application address is outside the recipe's hosts in a strict run
// (ErrRecipeNotAuthorized), the navigation's, the context's while waiting
// for the page. Everything else leaves the tab as it is, without error.
base::Status greenhouseHosted(const base::Context& ctx, const cdp::Page& tab, const recipes::Recipe& recipe,
                              bool strict, const jobs::Job& job, const greenhouseHostedWaits& waits = {});

}  // namespace kestrova::apply
