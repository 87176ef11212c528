#pragma once
// The page half of the send guard: a script installed in every new document
// of a guarded tab, its frames and its windows, before the page's own
// scripts, that stops form submissions, programmatic submits, beacons,
// web-socket sends and service-worker registration until the engine lifts it
// with the run's token; and the dry-run banner and disabled submit buttons
// that tell the user this tab cannot send.
//
// Submits are caught as submit events (on the window, in every shadow root
// made by script and in the open ones the parser makes from templates) and,
// for forms no listener can reach (closed roots from templates), as the
// navigation every form submission of the window ends in.
//
// The network guard (guard.h) is the control: a page that gets round this
// script (another realm's prototypes, say) still cannot send, because every
// sending request is failed on the wire. This script keeps pages from even
// trying, so they do not show a "sent" state or retry.
#include <string>
#include <string_view>
#include <vector>

#include "apply/answers/common_options.h"
#include "base/context.h"
#include "base/errors.h"
#include "platform/cdp/page.h"

namespace kestrova::apply {

// The page script. Both tokens may be empty (then nothing can lift the
// page-wide block, or no form can be allowed alone); `banner` shows the
// dry-run banner; `lang` picks the banner's language (bannerLang).
//
// The tokens live only in variables of the script's own closure: no page
// global, property or readable function body holds them, so a page script
// cannot read them back; assigning to the lift properties compares inside
// the closure.
std::string guardScript(std::string_view submitToken, std::string_view formToken, bool banner,
                        std::string_view lang);

// 32 lower-case hex characters from 16 bytes of the system's secure random
// source.
std::string newToken();

// bannerLang ("pt", "es" or "en" for a language tag; an empty tag means the
// interface language) is the answer side's, shared with its option lists.

// The banner's text and the disabled buttons' tooltip in a bannerLang
// language.
std::string bannerText(std::string_view lang);
std::string disabledTooltip(std::string_view lang);

// Greys out the page's submit buttons in a dry run that stops before its
// send: the given selectors, the standard submit controls and, when
// `textPattern` is not empty, buttons whose text matches it (ignoring case).
// Does nothing for a run embedded in the live view. Failures are ignored: the
// buttons only tell the user; the guard is what keeps the tab from sending.
void disableSubmits(const base::Context& ctx, const cdp::Page& page,
                    const std::vector<std::string>& selectors, std::string_view textPattern);

}  // namespace kestrova::apply
