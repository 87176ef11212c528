#pragma once
// What a form's send looks for, and how the page is read before and after
// it: the submit rules, the page view, the baseline taken before the click,
// and the verdict from the page's own evidence. Nothing here sends anything.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/json.h"
#include "base/regex.h"
#include "base/time.h"
#include "platform/cdp/page.h"

namespace kestrova::apply {

// How a form is sent and how its confirmation is recognised.
struct submitSpec {
  std::vector<std::string> Buttons;     // submit controls, tried in order
  std::string ButtonText;               // pattern for a submit control's text
  std::vector<std::string> Success;     // elements whose text proves receipt
  std::vector<std::string> SuccessURL;  // fragments of a confirmation address
  std::optional<base::Regex> SuccessText;
  std::string Errors;                   // elements with the form's error messages
  base::Duration Timeout{};             // 0: 30 s
  // How long a failed submit request, or an error text on the form, must
  // stand after the click before it counts (a confirmation may still
  // follow); 0: 2 s.
  base::Duration Settle{};
  std::string root;                     // the form root in use
  bool generic = false;                 // made by a generic fallback
  std::string fallback;                 // "data-zt-id" of a submit control found by the wizard
  std::string fallbackHow;              // "generic finder" or "AI mapping"
  bool needNative = false;              // only a 2xx/3xx submit answer or a new address confirms
};

// What the page shows.
struct pageView {
  std::string URL;
  std::string Ready;
  std::string Title;
  std::string Body;
  std::string Heading;
  std::vector<std::string> Success;
  bool Root = false;
  std::string Errors;
  bool Code = false;
};
KESTROVA_JSON(pageView, M("url", &Self::URL), M("ready", &Self::Ready), M("title", &Self::Title),
              M("body", &Self::Body), M("heading", &Self::Heading), M("success", &Self::Success),
              M("root", &Self::Root), M("errors", &Self::Errors), M("code", &Self::Code))

// The baseline taken just before the submit click.
struct before {
  std::string address;
  int64_t textHits = 0;
  std::vector<bool> successSeen;
  std::string title;    // trimmed, at most 200 characters
  std::string heading;  // first non-blank line, trimmed, at most 200 characters
  int64_t genericHits = 0;
  bool code = false;
};

// The generic confirmation phrases (English, Portuguese, Spanish).
const base::Regex& genericConfirmation();

// Reads the page evidence within 5 s; false and an empty view when the page
// cannot be read.
std::pair<bool, pageView> viewPage(const base::Context& ctx, const cdp::Page& page, const submitSpec& rules);
// The baseline; counts stay zero when the page cannot be read, the address
// then comes from the browser when it can.
before snapshot(const base::Context& ctx, const cdp::Page& page, const submitSpec& rules);
// The rules's own evidence. `accepted`: a submit request was answered
// 200-399.
std::pair<std::string, bool> confirmedOwn(bool accepted, const pageView& v, const submitSpec& rules,
                                          const before& b);
// The verdict: (confirmation text, confirmed, by), by "generic finder" when
// only the generic phrases confirmed.
std::tuple<std::string, bool, std::string> confirmedBy(bool accepted, const pageView& v, const submitSpec& rules,
                                                       const before& b);
// The trimmed line of `text` around the bytes [start, end).
std::string lineAt(std::string_view text, size_t start, size_t end);
// The first non-blank line, trimmed; empty when none.
std::string firstLine(std::string_view text);
// The page still runs scripts (answers within 5 s).
bool answers(const base::Context& ctx, const cdp::Page& page);

}  // namespace kestrova::apply
