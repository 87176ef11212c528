// One assist step: open the step's page, wait for sign-in, find the box,
// type the text, mark the buttons, and watch the page until the step ends.
#include <chrono>

#include "base/format.h"
#include "base/log.h"
#include "base/sync.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "linkedin/assist.h"

namespace kestrova::linkedin {
namespace {

using steady = std::chrono::steady_clock;

// A shared sentinel: watchWith recognises it with base::Is and gives up saving for good, where
// other save failures are retried.
const base::Error& errTextChanged() {
  static const base::Error e = base::Error::New("the text in the box was changed");
  return e;
}

const base::Error& errNotTaken() {
  static const base::Error e =
      i18n::E("the text box didn't take the text", "a caixa de texto não aceitou o texto");
  return e;
}

// Phases in which the user has to act get their own window kind; the rest, such as "opening" and
// "saving", fall back to "view".
std::string hostKindFor(const Phase& p) {
  if (p == "waiting_for_login") return "sign_in";
  if (p == "waiting" || p == "needs_open" || p == "fallback") return "assist";
  return "view";
}

// Makes typed and read-back text comparable. With collapse, differences in white space vanish;
// without it, line breaks still count, but "a\r\nb " and "a\nb" compare equal. A carriage return
// not followed by a line feed is kept.
std::string normBox(std::string_view s, bool collapse) {
  if (collapse) return base::CollapseSpace(s);
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    out += s[i];
  }
  return base::TrimSpace(out);
}

bool inviteKind(const TaskKind& k) { return k == "invite" || k == "invite_bare"; }

std::string slugFromProfile(const std::string& profile_url) { return SlugFromURL(profile_url); }

// An element handle from a locator script: nullopt when it answered null.
base::Result<std::optional<std::string>> locate(const cdp::Page& page, const base::Context& ctx,
                                                const std::string& script, const std::vector<json::Value>& args) {
  cdp::EvalOptions handle;
  // The element itself must stay in the page and be referred to by handle; returned by value it
  // could not be focused or measured later.
  handle.ReturnByValue = false;
  handle.AwaitPromise = false;
  TRY_ASSIGN(cdp::RemoteObject global, page.EvaluateObject(ctx, "globalThis", handle));
  auto r = page.CallFunctionOn(ctx, global.ObjectID, script, args, handle);
  (void)page.ReleaseObject(ctx, global.ObjectID);  // a leaked handle of the global object costs nothing
  // Checked only after the global handle is released, so that the failing path releases it too.
  if (!r) return base::Fail(r.error());
  if (r->ObjectID.empty() || r->Subtype == "null") return std::optional<std::string>();
  return std::optional<std::string>(r->ObjectID);
}

}  // namespace

// A script answer that does not fit probeResult becomes an error, which watchWith treats like a
// failed evaluation and tries again on its next pass.
base::Result<probeResult> Assistant::probe(const cdp::Page& page, const dialogSpec& spec) {
  TRY_ASSIGN(json::Value v, eval(page, scripts::probe(), {specJSON(spec)}));
  probeResult r;
  TRY(json::Unmarshal(v.dump(), r));
  return r;
}

// Finds the box, focuses it, inserts the text and reads it back to prove that it arrived. The
// five-second limit is built on the background context, so cancelling the step does not cut a fill
// short halfway.
base::Status Assistant::fill(const cdp::Page& page, const std::string& locator, const std::vector<json::Value>& args,
                             const std::string& text, bool chat) {
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 5 * base::Second);
  struct canceller {
    base::CancelFunc f;
    ~canceller() { f(); }
  } c{cancel};
  std::optional<std::string> el;
  // The box may appear late: a null answer is retried every 200 ms until the timeout makes the
  // sleep fail, while a script error ends the fill at once.
  for (;;) {
    TRY_ASSIGN(el, locate(page, ctx, locator, args));
    if (el) break;
    TRY(base::SleepFor(ctx, 200 * base::Millisecond));
  }
  // Input.insertText writes to whatever has the focus, so this has to come first.
  TRY(page.CallFunctionOn(ctx, *el, scripts::focus()));
  TRY(page.Call(ctx, "Input.insertText", {{"text", text}}));
  TRY_ASSIGN(cdp::RemoteObject back, page.CallFunctionOn(ctx, *el, scripts::readBack()));
  (void)page.ReleaseObject(ctx, *el);  // released with the document anyway
  // An answer that is not a string counts as empty and so fails the comparison for any text that
  // is not blank.
  std::string got = back.Value.is_string() ? back.Value.get<std::string>() : "";
  if (normBox(got, chat) != normBox(text, chat)) return base::Fail(errNotTaken());
  return base::Ok();
}

// Stops at the first box that fails and leaves the earlier ones filled; watchWith then repeats the
// whole sequence, up to three times. Blank extras are skipped, and an extra's error carries its
// box name.
base::Status Assistant::fillAll(const cdp::Page& page, const std::string& text,
                                const std::map<std::string, std::string>& extra, const dialogSpec& spec) {
  json::Value js = specJSON(spec);
  TRY(fill(page, scripts::fieldLocator(), {js}, text, spec.Chat));
  // std::map: the extra boxes are filled in name order.
  for (const auto& [name, value] : extra) {
    std::string v = base::TrimSpace(value);
    if (v.empty()) continue;
    if (auto st = fill(page, scripts::extraLocator(), {js, name}, v, false); !st) {
      return base::Fail(base::Errorf("%s: %w", name, st.error()));
    }
  }
  return base::Ok();
}

// Clicks the dialog's Save button for the user. Success means only that the mouse events were
// sent; whether the page accepted them is for watchWith to see from a toast or the closing dialog.
base::Status Assistant::saveNow(const cdp::Page& page, const std::string& text, const dialogSpec& spec,
                                const probeResult& last) {
  // Text the user has edited since the fill must not be saved on their behalf. The value compared
  // comes from the caller's latest probe, not from a fresh read.
  if (normBox(last.Value, spec.SingleLine) != normBox(text, spec.SingleLine)) return base::Fail(errTextChanged());
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 5 * base::Second);
  struct canceller {
    base::CancelFunc f;
    ~canceller() { f(); }
  } c{cancel};
  TRY_ASSIGN(auto el, locate(page, ctx, scripts::saveLocator(), {specJSON(spec)}));
  if (!el) return base::Fail(base::Error::New("the Save button is not there"));
  // Scrolling comes before measuring because the rectangle is relative to the viewport. A button
  // at left 100 with width 80 gives x = 140.
  TRY_ASSIGN(cdp::RemoteObject at,
             page.CallFunctionOn(ctx, *el,
                                 "function() { this.scrollIntoView({ block: 'center', inline: 'nearest' });"
                                 " const r = this.getBoundingClientRect();"
                                 " return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; }"));
  double x = at.Value.value("x", 0.0), y = at.Value.value("y", 0.0);
  TRY(page.Call(ctx, "Input.dispatchMouseEvent", {{"type", "mouseMoved"}, {"x", x}, {"y", y}}));
  TRY(page.Call(ctx, "Input.dispatchMouseEvent",
                {{"type", "mousePressed"}, {"x", x}, {"y", y}, {"button", "left"}, {"buttons", 1}, {"clickCount", 1}}));
  TRY(page.Call(ctx, "Input.dispatchMouseEvent",
                {{"type", "mouseReleased"}, {"x", x}, {"y", y}, {"button", "left"}, {"buttons", 0}, {"clickCount", 1}}));
  return base::Ok();
}

// Does nothing without a callback. A failed outline capture is added to the problem text, so the
// report still goes out.
void Assistant::diagnose(const cdp::Page& page, const std::string& problem, const Task& t) {
  if (!opts_.Diagnose) return;
  Diagnostic d;
  d.At = base::Now();
  d.What = "assist-" + t.Kind;
  d.Problem = problem;
  auto o = captureOutline(page, assistWords());
  if (o) {
    d.Path = o->Path;
    d.Outline = std::move(o->Nodes);
    d.Cut = o->Cut;
  } else {
    d.Problem += "; outline: " + o.error().Message();
  }
  opts_.Diagnose(d);
}

// Looks for the edit link of the task's position on the experience page. The pair holds either an
// address or an outcome that ends the step; with neither, the link was not found in time and Do
// carries on with the page as it is.
base::Result<std::pair<std::string, std::optional<Outcome>>> Assistant::positionURL(const base::Context& ctx,
                                                                                    const cdp::Page& page,
                                                                                    const std::string& slug,
                                                                                    const Task& t) {
  using R = std::pair<std::string, std::optional<Outcome>>;
  if (auto st = navigate(page, assistURL(base_, "experience", slug), ctx); !st) {
    if (base::Is(st.error(), ErrWindowClosed)) return R{"", Outcome{.Kind = "window_closed"}};
    return base::Fail(st.error());
  }
  json::Value wanted = json::Value::array({lower(t.Company), lower(t.Title)});
  json::Value links = json::Value::array({"a[href*=\"/edit/forms/position/\"]", "a[href*=\"/edit/position/\"]"});
  dialogSpec spec = stepSpec("experience", {});
  auto until = steady::now() + opts_.FindTimeout.ToChrono();
  while (steady::now() < until) {
    // A failed probe is ignored here, since the locator call below tells a closed window from a
    // passing error.
    if (auto pr = probe(page, spec); pr && !pr->Block.empty()) {
      return R{"", Outcome{.Kind = "blocked", .Block = pr->Block, .Detail = pr->BlockHit, .Weekly = pr->Weekly}};
    }
    auto r = eval(page, scripts::positionLocator(), {links, wanted, t.PositionID});
    if (!r && gone()) return R{"", Outcome{.Kind = "window_closed"}};
    if (r && r->is_string()) {
      std::string addr = r->get<std::string>();
      // An address from the page is followed only if ours() accepts it; otherwise the search goes
      // on.
      if (!addr.empty() && ours(addr).second) return R{addr, std::nullopt};
    }
    TRY(sleep(ctx, opts_.Poll));
  }
  return R{"", std::nullopt};
}

// Runs one step from start to end: lock, window, sign-in, address, then the watch loop. Expected
// endings such as a closed window or a block come back as an Outcome; errors are left for what
// could not be carried out.
base::Result<Outcome> Assistant::Do(const base::Context& ctx, Task t, const PhaseFunc& phase) {
  TRY(CheckTask(t));
  t.Text = base::TrimSpace(t.Text);
  // A second step is refused at once instead of queued, as both would drive the same page.
  base::TryLockGuard<std::mutex> held(run_);
  if (!held) return base::Fail(ErrStepBusy);

  Phase last;
  std::optional<cdp::Page> bound;
  // Forwards a phase only when it changes, so the loop may report the same one on each pass. It
  // writes last, which watchWith reads by reference to learn the current phase. Until ensure has
  // returned, bound is empty and no window kind is set.
  PhaseFunc report = [&](const Phase& p, const std::string& detail) {
    if (p == last) return;
    last = p;
    if (p != "launching" && bound) setKind(*bound, hostKindFor(p));
    if (phase) phase(p, detail);
  };
  TRY_ASSIGN(cdp::Page page, ensure(report));
  bound = page;
  // Runs on every return from here on. It is declared after the lock and so destroyed before it,
  // which means the next step cannot start until the page is tidied. Its own context lets it work
  // even when the caller's was cancelled.
  struct cleanup {
    Assistant* a;
    cdp::Page page;
    ~cleanup() {
      auto [c, cancel] = base::WithTimeout(base::Background(), 2 * base::Second);
      (void)page.CallFunction(c, scripts::cleanup());  // a closed page has nothing left to clean
      cancel();
      a->setKind(page, "view");
    }
  } tidy{this, page};

  TRY_ASSIGN(signInResult si, signIn(ctx, page, report));
  if (si.outcome) return *si.outcome;
  report("opening", "");

  std::string address;
  if (inviteKind(t.Kind)) {
    address = assistURL(base_, "invite", slugFromProfile(t.ProfileURL));
  } else if (t.Kind == "message") {
    address = assistURL(base_, "message", slugFromProfile(t.ProfileURL));
  } else if (t.Kind == "experience") {
    TRY_ASSIGN(auto pos, positionURL(ctx, page, si.slug, t));
    if (pos.second) return *pos.second;
    address = pos.first;
  } else {
    address = assistURL(base_, t.Kind, si.slug);
  }
  // Empty when no position link was found: the experience page then stays open for the user.
  if (!address.empty()) {
    if (auto st = navigate(page, address, ctx); !st) {
      if (base::Is(st.error(), ErrWindowClosed)) return Outcome{.Kind = "window_closed"};
      return base::Fail(st.error());
    }
  }
  return watchWith(ctx, page, report, last, t);
}

// Enters the loop for a page that is already open, starting as if Do had just reported "opening".
base::Result<Outcome> Assistant::watch(const base::Context& ctx, const cdp::Page& page, const PhaseFunc& phase,
                                       const Task& t) {
  Phase last = "opening";
  return watchWith(ctx, page, phase, last, t);
}

// Each pass probes the page once and decides from that snapshot. Before the fill it waits for the
// right dialog, or reports what the user must do; after it, it looks for signs of submission or
// dismissal. Blocks are checked ahead of both, so nothing is typed or clicked on a blocked page.
base::Result<Outcome> Assistant::watchWith(const base::Context& ctx, const cdp::Page& page, const PhaseFunc& report,
                                           const Phase& last, const Task& t) {
  dialogSpec spec = stepSpec(t.Kind, siteHosts());
  if (t.Kind == "experience") spec.Match = {lower(t.Company)};
  std::string slug;
  if (inviteKind(t.Kind) || t.Kind == "message") {
    slug = slugFromProfile(t.ProfileURL);
    if (inviteKind(t.Kind)) spec.Openers = withInviteAnchor(spec.Openers, slug);
    for (const auto& w : base::Fields(lower(t.Name))) {
      // One-letter words are dropped because an initial would be found in almost any text: "Ana B
      // Silva" adds only "ana" and "silva".
      if (base::RuneCount(w) > 1) spec.Match.push_back(w);
    }
  }
  const std::string word = kindWord(t.Kind);
  const std::string text = spec.SingleLine ? base::CollapseSpace(t.Text) : t.Text;
  const json::Value js = specJSON(spec);

  auto clock = steady::now();
  // filled switches the loop from preparing to watching and is never undone. saves counts failed
  // clicks only, while save_stopped ends saving after the user has edited the text.
  bool filled = false, saved = false, save_stopped = false;
  int fills = 0, saves = 0;
  steady::time_point fill_time{};
  std::vector<std::string> toasts_at_fill;
  steady::time_point quota_since{}, dismiss_since{};
  bool quota_on = false, dismiss_on = false;
  // Starts out true for other kinds, which rules out the single extra navigation that invites get.
  bool reloaded = !inviteKind(t.Kind);
  auto since = [](steady::time_point p) { return steady::now() - p; };

  for (;;) {
    TRY(ctx.Err());
    auto pr = probe(page, spec);
    if (!pr) {
      if (gone()) return Outcome{.Kind = "window_closed", .Filled = filled};
    } else {
      bool site = pr->OnSite && ours(pr->URL).second;
      if (!pr->Block.empty()) {
        return Outcome{.Kind = "blocked", .Block = pr->Block, .Detail = pr->BlockHit, .Filled = filled,
                       .Weekly = pr->Weekly};
      }
      // The quota notice must last for QuotaWait without a break; a text field appearing resets
      // the wait, so a brief notice does not end the step.
      if (pr->Quota && !pr->Field) {
        if (!quota_on) quota_since = steady::now();
        quota_on = true;
        if (since(quota_since) >= opts_.QuotaWait.ToChrono()) {
          return Outcome{.Kind = "blocked", .Block = "note_quota", .Detail = "premium", .Filled = filled};
        }
      } else {
        quota_on = false;
      }
      if (filled) {
        // Comparing with the toasts seen at fill time keeps an older success message from passing
        // as this one's.
        std::string toast = newSuccess(pr->Toasts, toasts_at_fill, spec.Success);
        if (!toast.empty()) {
          return Outcome{.Kind = "submitted", .Detail = toast, .Via = saved ? "app" : "toast", .Filled = true,
                         .WithoutNote = spec.Bare};
        }
        // An emptied message box alone proves nothing, as the user may have cleared it. It counts
        // as sent only after a recorded submit, or when the text shows up at the end of the
        // conversation.
        if (t.Kind == "message" && pr->Dialog && base::TrimSpace(pr->Value).empty()) {
          if (pr->Last == "submit") return Outcome{.Kind = "submitted", .Via = "click", .Filled = true};
          if (posted(pr->DialogTail, text)) return Outcome{.Kind = "submitted", .Via = "enter", .Filled = true};
        }
        // Saving waits until SaveDelay after the fill and is dropped once the user has submitted.
        // A sent click sets saved, so it is not repeated; failed ones are tried three times at
        // most.
        if (t.Save && !saved && !save_stopped && saves < 3 && pr->Dialog && pr->Submit && pr->Last != "submit" &&
            site && since(fill_time) >= opts_.SaveDelay.ToChrono()) {
          auto st = saveNow(page, text, spec, *pr);
          if (!st) {
            if (base::Is(st.error(), errTextChanged())) {
              save_stopped = true;
            } else if (gone()) {
              return Outcome{.Kind = "window_closed", .Filled = true};
            } else {
              saves++;
            }
          } else {
            report("saving", "");
            saved = true;
          }
        }
        if (pr->Dialog) {
          dismiss_on = false;
        } else if (inviteKind(t.Kind) && pr->Already) {
          return Outcome{.Kind = "submitted", .Via = "pending", .Filled = true, .WithoutNote = spec.Bare};
        } else if (pr->Last == "submit") {
          std::string via = saved ? "app" : (pr->LastName == "enter" ? "enter" : "click");
          return Outcome{.Kind = "submitted", .Via = via, .Filled = true, .WithoutNote = spec.Bare};
        } else {
          // A missing dialog must stay away for over two seconds to count as dismissed, since a
          // page can remove and redraw it. The stronger signs of submission above are tested
          // first.
          if (!dismiss_on) dismiss_since = steady::now();
          dismiss_on = true;
          if (since(dismiss_since) > std::chrono::seconds(2)) return Outcome{.Kind = "dismissed", .Filled = true};
        }
      } else {
        bool ready;
        if (t.Kind == "invite_bare") {
          // The bare invite has no text to enter, so unlike the other kinds it does not ask for a
          // field. The URL must still belong to the profile, so that the dialog is not someone
          // else's.
          ready = pr->Dialog && site && urlHasProfile(pr->URL, slug) && (pr->Matched || pr->PageClicks == 0);
        } else if (t.Kind == "invite") {
          ready = pr->Field && pr->Dialog && site && urlHasProfile(pr->URL, slug) &&
                  (pr->Matched || pr->PageClicks == 0);
        } else {
          ready = pr->Field && pr->Matched && site;
        }
        if (ready && spec.NoFill) {
          // Without text to type, being ready counts as filled, and the current toasts become the
          // baseline.
          toasts_at_fill = pr->Toasts;
          report("waiting", "");
          filled = true;
        } else if (ready && fills < 3) {
          auto st = fillAll(page, text, t.Extra, spec);
          if (!st) {
            if (gone()) return Outcome{.Kind = "window_closed", .Filled = false};
            fills++;
            // Reached once only: with fills at 3 the branch above is closed, so the fallback and
            // its diagnostic are not repeated.
            if (fills == 3) {
              report("fallback", pr->URL);
              diagnose(page, "fill_failed", t);
            }
          } else {
            fill_time = steady::now();
            toasts_at_fill = pr->Toasts;
            report("waiting", "");
            filled = true;
          }
        } else {
          bool skip = false;
          // The user may send the invite without a note before the text was typed, which is still
          // a submission.
          if (t.Kind == "invite" && pr->Last == "submit" &&
              (pr->LastName == "send_without_note" || pr->LastName == "send") && !pr->Field) {
            return Outcome{.Kind = "submitted", .Via = "click", .WithoutNote = true};
          }
          if (inviteKind(t.Kind) && pr->Already && !pr->Dialog) return Outcome{.Kind = "already", .Detail = pr->URL};
          if ((inviteKind(t.Kind) || t.Kind == "message") && !pr->Opener.empty() && last != "fallback") {
            report("needs_open", pr->Opener);
            skip = true;
          }
          // Invites get one new navigation after half of FindTimeout: with 20 seconds, after 10.
          // Restarting the clock gives the new page the full FindTimeout and StepTimeout.
          if (!skip && inviteKind(t.Kind) && !reloaded && since(clock) > (opts_.FindTimeout / 2).ToChrono()) {
            if (auto st = navigate(page, assistURL(base_, "message", slug), ctx); !st) {
              if (base::Is(st.error(), ErrWindowClosed)) return Outcome{.Kind = "window_closed"};
              return base::Fail(st.error());
            }
            reloaded = true;
            clock = steady::now();
            continue;
          }
          if (!skip && since(clock) > opts_.FindTimeout.ToChrono() && last != "fallback" && last != "needs_open") {
            report("fallback", pr->URL);
            // Names the first condition that is missing, from the outermost (the dialog) inwards.
            std::string problem = !pr->Dialog ? "no_dialog" : !pr->Field ? "no_field" : !pr->Matched ? "not_matched"
                                                                                                      : "no_box";
            diagnose(page, problem, t);
          }
        }
      }
      Task shown = t;
      // A copy with Save cleared once saving has been given up, so the banner is built from what
      // the loop will still do.
      shown.Save = t.Save && saves < 3 && !save_stopped;
      std::string words = linkedInWord(pr->Lang, word);
      std::string msg = banner(last, pr->Opener, words, pr->Lang, shown);
      (void)eval(page, scripts::banner(), {js, msg, filled});  // the next pass draws it again
    }
    // Counted from the start of the loop or the invite's new navigation, not from the fill, so
    // time spent finding the box uses up the user's share.
    if (since(clock) > opts_.StepTimeout.ToChrono()) return Outcome{.Kind = "timed_out", .Filled = filled};
    TRY(sleep(ctx, opts_.Poll));
  }
}

}  // namespace kestrova::linkedin
