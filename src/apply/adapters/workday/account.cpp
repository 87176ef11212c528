/*
 * Gets a run past Workday's account page, either by signing in with a saved password or by
 * creating an account and saving its password. account() chooses the path from the secret store
 * and the run's mode. Both paths fill the form with fillAuth, click through submitAuth and hand
 * the time of that click to authOutcome, which polls the page and the network log until the answer
 * is clear. Failures carry a kind or a typed info, and createAccount uses these to decide whether
 * the stored password is kept or deleted.
 */
#include "apply/adapters/workday/account.h"

#include <sodium.h>

#include <array>
#include <utility>

#include "apply/adapters/workday/account_script.h"
#include "apply/adapters/workday/widgets_script.h"
#include "apply/adapters/workday/run.h"
#include "apply/adapters/workday/run_script.h"
#include "apply/guard/presence.h"
#include "apply/page/element.h"
#include "apply/page/errors.h"
#include "base/format.h"
#include "base/json.h"
#include "base/regex.h"
#include "base/text.h"
#include "i18n/i18n.h"

namespace kestrova::apply {

namespace {

const std::string kNoticeSel =
    R"([data-automation-id="informationalBlurbText"], [data-automation-id="alertMessage"], [data-automation-id="alertHeading"], [data-automation-id="errorMessage"], [data-automation-id="inputAlert"], [data-automation-id="errorHeading"], [role="alert"])";
// fillAuth waits on this one selector for both the create and the sign-in form.
const std::string kAuthFormSel = R"([data-automation-id="signInFormo"])";
const std::string kCreateCheckboxSel = R"(input[data-automation-id="createAccountCheckbox"])";

// Compiled once, on first use. It uses word stems, so "verif" covers both "verify" and
// "verification". authOutcome applies it to the notice text, not to the error text.
const base::Regex& verifyPattern() {
  static const base::Regex re =
      base::Regex::MustCompile(R"((?i)verif|activat|confirm (your )?e-?mail|check your (e-?mail|inbox))");
  return re;
}
// Matches texts such as "already exists" or "account with this email", with or without the hyphen
// in e-mail. It is consulted only while creating an account.
const base::Regex& existsPattern() {
  static const base::Regex re = base::Regex::MustCompile(
      R"((?i)already (exists|registered|in use|has an account)|account (with this|for this) e-?mail)");
  return re;
}
// Matches "has been temporarily locked", but also a bare "temporarily" or "exceeded". Because it
// is this broad, authOutcome applies it only to sign-in errors, and not when the notice asks for
// verification.
const base::Regex& lockedPattern() {
  static const base::Regex re = base::Regex::MustCompile(
      R"((?i)too many|(has been|is|was|been) (temporarily |now )?(locked|disabled|suspended)|temporarily|try again later|exceeded)");
  return re;
}

// The detail appears in two of the messages: it is the email when the account exists, and the
// site's own error text when the sign-in failed. A kind not listed here falls back to its own
// message.
std::string wdErrorMessage(const base::Error& kind, const std::string& company, const std::string& detail) {
  if (kind == ErrWorkdayNeedsAccount) {
    return i18n::Sprintf("%s needs a Workday account (created when applying)",
                         "%s exige uma conta no Workday (criada ao se candidatar)", company);
  }
  if (kind == ErrWorkdayVerifyEmail) {
    return i18n::Sprintf("verify your email for %s, then retry", "confirme seu e-mail para a %s e tente de novo",
                         company);
  }
  if (kind == ErrWorkdayAccountExists) {
    return i18n::Sprintf(
        "%s already has a Workday account for %s with a password the app doesn't have: apply on the site yourself",
        "%s j\u00e1 tem uma conta no Workday para %s com uma senha que o app n\u00e3o tem: candidate-se voc\u00ea "
        "mesmo no site",
        company, detail);
  }
  if (kind == ErrWorkdaySignInsRefused) {
    return i18n::Sprintf(
        "%s's Workday is refusing sign-ins for now (too many attempts or a locked account): wait before trying again",
        "o Workday da %s est\u00e1 recusando logins por enquanto (muitas tentativas ou conta bloqueada): espere antes "
        "de tentar de novo",
        company);
  }
  if (kind == ErrWorkdaySignIn) {
    return i18n::Sprintf("couldn't sign in to %s on Workday with the saved password (%s)",
                         "n\u00e3o foi poss\u00edvel entrar na %s no Workday com a senha salva (%s)", company, detail);
  }
  return kind.Message();
}

// Marked with false, unlike the failures to show or fill the form, which are marked with true.
base::Error noAnswer(const std::string& company) {
  return wdQuiet(i18n::Errorf("no answer from %s's sign-in on Workday", "sem resposta do login da %s no Workday",
                              company),
                 false);
}

// sodium_init may be called again: it returns 1 when the library is already set up and a negative
// number only on failure. randombytes_uniform then gives an evenly spread value below bound.
base::Result<uint32_t> sodiumUniform(uint32_t bound) {
  if (sodium_init() < 0) return base::Fail(base::Error::New("the random source is unavailable"));
  return randombytes_uniform(bound);
}

}  // namespace

// Keeps kind as the wrapped cause, so base::Is still recognises it behind the translated message.
base::Error wdError(const base::Error& kind, const std::string& company, const std::string& detail) {
  return base::Error::Typed(wdErrorInfo{kind, company, detail}, wdErrorMessage(kind, company, detail), {kind});
}

// The site's reason is stored twice: as the message and in the typed info, from which
// createAccount builds a message that names the company.
base::Error createNot(const std::string& why) {
  return base::Error::Typed(createNotInfo{why}, why, {ErrWorkdaySignUpRefused});
}

// The message stays the same and err stays the cause, so tests on the original error keep working.
// fillAuth looks for this info to avoid wrapping an error twice.
base::Error wdQuiet(const base::Error& err, bool said) {
  return base::Error::Typed(wdQuietInfo{said}, err.Message(), {err});
}

base::Result<std::string> newPassword() { return newPasswordFrom(sodiumUniform); }

// Builds 20 characters: one from each of the four classes, then 16 from all of them together, and
// finally shuffles. The number source is a parameter, so a fixed sequence can stand in for the
// random one. If a draw fails, the error is returned and no partial password.
base::Result<std::string> newPasswordFrom(const uniformSource& from) {
  const std::array<std::string_view, 4> classes = {kPasswordLower, kPasswordUpper, kPasswordDigits,
                                                   kPasswordSymbols};
  std::string all;
  for (std::string_view c : classes) all += c;
  std::string out;
  out.reserve(20);
  for (int i = 0; i < 20; ++i) {
    const std::string_view set = i < 4 ? classes[static_cast<size_t>(i)] : std::string_view(all);
    TRY_ASSIGN(uint32_t at, from(static_cast<uint32_t>(set.size())));
    // The remainder changes nothing when the source keeps below its bound; it keeps the index in
    // range for a source that does not.
    out.push_back(set[at % set.size()]);
  }
  // A Fisher-Yates shuffle from the end: i = 19 swaps with a place in 0..19, and i = 1 with one in
  // 0..1. Without it the first four characters would always be lower, upper, digit and symbol in
  // that order. The 19 is tied to the length of 20 above.
  for (uint32_t i = 19; i >= 1; --i) {
    TRY_ASSIGN(uint32_t j, from(i + 1));
    std::swap(out[i], out[j % (i + 1)]);
  }
  return out;
}

// Letter case and spaces around the email do not matter, so the same address typed differently
// finds the same entry. A change to this format would leave passwords that are already saved out
// of reach.
std::string accountKey(std::string_view tenant, std::string_view email) {
  return "workday:" + base::ToLower(tenant) + ":" + base::ToLower(base::TrimSpace(email));
}

// ---- the account phase ----

base::Status wdRun::account(const base::Context& ctx) {
  // Trimmed first, so an email of nothing but spaces counts as missing.
  const std::string email = base::TrimSpace(a.Profile.Basics.Email);
  if (email.empty()) {
    return base::Fail(i18n::E("your profile has no email to sign up on Workday with",
                              "seu perfil n\u00e3o tem e-mail para criar a conta no Workday"));
  }
  // May be null. That is tolerated until a new password would have to be stored.
  Secrets* secrets = secretsOf(ctx);
  const std::string key = accountKey(tenant, email);
  if (secrets) {
    base::Result<std::optional<std::string>> saved = secrets->Get(key);
    // A failed read ends the phase instead of counting as "nothing saved": going on could create
    // an account and overwrite the password that could not be read.
    if (!saved) {
      return base::Fail(i18n::Errorf("Workday: couldn't read the saved password: %w",
                                     "Workday: n\u00e3o foi poss\u00edvel ler a senha salva: %w", saved.error()));
    }
    // An empty saved password is treated like no entry at all.
    if (*saved && !(*saved)->empty()) return signIn(ctx, email, **saved);
  }
  // Only a submit or a setup run may create an account. Any other run without a saved password
  // ends with ErrWorkdayNeedsAccount.
  if (mode == apply::Mode::Submit || setup) {
    if (!secrets) {
      return base::Fail(i18n::Errorf("no keychain to keep the Workday password for %s",
                                     "sem chaveiro para guardar a senha do Workday da %s", company));
    }
    return createAccount(ctx, *secrets, key, email);
  }
  return base::Fail(wdError(ErrWorkdayNeedsAccount, company));
}

// Also the second half of createAccount, when the site asks for a sign-in after the sign-up. A
// failure here leaves the saved password in place.
base::Status wdRun::signIn(const base::Context& ctx, const std::string& email, const std::string& password) {
  progress(ctx, "opening", i18n::Sprintf("Signing in to %s", "Entrando na %s", company));
  TRY(fillAuth(ctx, false, {{"email", email}, {"password", password}}));
  TRY_ASSIGN(base::Time sent, submitAuth(ctx, "signInSubmitButton"));
  return authOutcome(ctx, false, sent);
}

base::Status wdRun::createAccount(const base::Context& ctx, Secrets& secrets, const std::string& key,
                                  const std::string& email) {
  progress(ctx, "opening", i18n::Sprintf("Creating your account at %s", "Criando sua conta na %s", company));
  TRY_ASSIGN(std::string password, newPassword());
  // Kept before anything is sent: an account Workday made must never be
  // left without its password.
  if (base::Status st = secrets.Set(key, password); !st) {
    return base::Fail(i18n::Errorf("couldn't keep the Workday password: %w",
                                   "n\u00e3o foi poss\u00edvel guardar a senha do Workday: %w", st.error()));
  }
  auto forget = [&] { (void)secrets.Delete(key); };  // best effort: the account was not made
  if (base::Status st = fillAuth(ctx, true, {{"email", email}, {"password", password}, {"verifyPassword", password}});
      !st) {
    forget();
    return st;
  }
  // The box is clicked only on a definite false. A failed call or any other reply leaves it alone,
  // since clicking a box that is already ticked would untick it.
  base::Result<base::json::Value> checked = page.CallFunction(ctx, wdCheckedScript(), {kCreateCheckboxSel});
  if (checked && checked->is_boolean() && !checked->get<bool>()) {
    base::Result<base::json::Value> id = page.CallFunction(ctx, wdFindScript(), {kCreateCheckboxSel});
    if (id && id->is_string() && !id->get<std::string>().empty()) {
      (void)click(ctx, page, f ? f->destination : destinationTest{}, id->get<std::string>());
    }
  }
  base::Result<base::Time> sent = submitAuth(ctx, "createAccountSubmitButton");
  if (!sent) {
    forget();
    return base::Fail(sent.error());
  }
  base::Status out = authOutcome(ctx, true, *sent);
  // The site took the sign-up and now shows its sign-in form, so the same password is used at
  // once. The result is returned directly, so even a refused sign-in does not reach the deletion
  // below.
  if (!out && base::Is(out.error(), ErrWorkdaySignInNext)) return signIn(ctx, email, password);
  // Only these three kinds lead to deleting the password. After success, a request to verify the
  // email, a captcha or no answer, the account may exist, so the password has to stay.
  if (out || !(base::Is(out.error(), ErrWorkdayAccountExists) || base::Is(out.error(), ErrWorkdaySignUpRefused) ||
               base::Is(out.error(), ErrWorkdaySignInsRefused))) {
    return out;
  }
  forget();
  // Only errors made by createNot carry this info. The other two kinds already have a full message
  // from wdError and are returned as they are.
  if (const createNotInfo* refused = base::As<createNotInfo>(out.error())) {
    return base::Fail(i18n::Errorf("Workday didn't create the account at %s: %s",
                                   "o Workday n\u00e3o criou a conta na %s: %s", company, refused->why));
  }
  return out;
}

// Makes up to three rounds of showing the form, letting it settle, typing every field and reading
// them back. It succeeds only when a whole round holds, and otherwise reports the last round's
// error.
base::Status wdRun::fillAuth(const base::Context& ctx, bool create, const authFields& fields) {
  base::Error last = base::Error::New("workday: the account form did not take the fields");
  for (int attempt = 0; attempt < 3; ++attempt) {
    TRY(showAuth(ctx, create));
    settleSel(ctx, kAuthFormSel, 3 * base::Second);
    base::Status st = base::Ok();
    for (const auto& [id, value] : fields) {
      st = typeAuth(ctx, id, value);
      if (!st) break;
    }
    // Checked after the last field is typed, so a field that was cleared while a later one was
    // being filled is caught too.
    if (st) st = authHolds(ctx, fields);
    if (st) return base::Ok();
    last = st.error();
    // A cancelled run returns its own error here instead of starting another round.
    TRY(ctx.Err());
  }
  // An error that already has the info keeps its own flag.
  if (base::As<wdQuietInfo>(last)) return base::Fail(last);
  return base::Fail(wdQuiet(last, true));
}

// A page that cannot be read gives a default authShown, and a missing or non-boolean key counts as
// false, so showAuth simply tries again.
wdRun::authShown wdRun::authView(const base::Context& ctx) {
  authShown out;
  base::Result<base::json::Value> v = page.CallFunction(ctx, wdAuthViewScript());
  if (!v || !v->is_object()) return out;
  auto flag = [&](const char* k) {
    auto it = v->find(k);
    return it != v->end() && it->is_boolean() && it->get<bool>();
  };
  out.EmailChooser = flag("emailChooser");
  out.Create = flag("create");
  out.SignIn = flag("signIn");
  return out;
}

// Returns at once if the wanted form is showing. Otherwise it makes up to four rounds, each with
// one click and up to 4 seconds of polling, so a form that never appears costs about 16 seconds.
base::Status wdRun::showAuth(const base::Context& ctx, bool create) {
  auto there = [&] {
    const authShown v = authView(ctx);
    return create ? v.Create : v.SignIn;
  };
  // Without a filler there is no destination to take over, so a default one is used.
  const destinationTest dest = f ? f->destination : destinationTest{};
  for (int attempt = 0; attempt < 4; ++attempt) {
    const authShown v = authView(ctx);
    if (create ? v.Create : v.SignIn) return base::Ok();
    // The sign-in form can be two clicks away: one round clicks the sign-in link, which may lead
    // to the email chooser, and the next round clicks the chooser's email button. The view is
    // therefore read again in every round.
    const std::string sel = create ? R"([data-automation-id="createAccountLink"])"
                            : v.EmailChooser ? R"([data-automation-id="SignInWithEmailButton"])"
                                             : R"([data-automation-id="signInLink"])";
    base::Result<base::json::Value> id = page.CallFunction(ctx, wdFindScript(), {sel});
    if (id && id->is_string() && !id->get<std::string>().empty()) {
      (void)click(ctx, page, dest, id->get<std::string>());  // the form's showing is what counts
    }
    const base::Time end = base::Now().Add(4 * base::Second);
    while (base::Now() < end) {
      if (there()) return base::Ok();
      TRY(sleep(ctx, 150 * base::Millisecond));
    }
  }
  if (create) {
    return base::Fail(wdQuiet(i18n::Errorf("Workday's create account form did not show at %s",
                                           "o formul\u00e1rio de criar conta do Workday n\u00e3o apareceu na %s", company),
                              true));
  }
  return base::Fail(wdQuiet(i18n::Errorf("Workday's sign-in form did not show at %s",
                                         "o formul\u00e1rio de login do Workday n\u00e3o apareceu na %s", company),
                            true));
}

namespace {

// The marker of the first element matching `sel`, looked for during 5 s.
std::string findWithin(const base::Context& ctx, const cdp::Page& page, const std::string& sel) {
  const base::Time end = base::Now().Add(5 * base::Second);
  for (;;) {
    base::Result<base::json::Value> id = page.CallFunction(ctx, wdFindScript(), {sel});
    if (id && id->is_string() && !id->get<std::string>().empty()) return id->get<std::string>();
    // The page is looked at before the clock, so it is read at least once. The result is empty
    // both when time runs out and when the wait is cut short.
    if (base::Now() >= end || !sleep(ctx, 150 * base::Millisecond)) return {};
  }
}

}  // namespace

// The id goes into the selector unescaped, so it must not contain a quote; signIn and
// createAccount pass literals.
base::Status wdRun::typeAuth(const base::Context& ctx, const std::string& id, const std::string& value) {
  const std::string marker = findWithin(ctx, page, "input[data-automation-id=\"" + id + "\"]");
  if (marker.empty()) {
    return base::Fail(i18n::Errorf("Workday's account form has no %s field",
                                   "o formul\u00e1rio de conta do Workday n\u00e3o tem o campo %s", id));
  }
  // The typing's own failure is not passed on: a "did not stick (page
  // shows ...)" text could carry what a password field holds.
  base::WithCancelResult limited = base::WithTimeout(ctx, 20 * base::Second);
  // Typing needs the filler and its page operations. If either is missing, the error made here
  // ends in the same general message as a failed typing.
  base::Status st = f && f->pageOps ? f->pageOps->typeText(limited.ctx, controlRef{marker, "text", "text", ""},
                                                          value, true, shownAs::text, "")
                                    : base::Status(base::Fail(base::Error::New("no filler")));
  limited.cancel();
  if (!st) {
    // Tests the caller's context, not the limited one: a cancelled run returns its own error,
    // while running out of the 20 seconds gives the field message.
    TRY(ctx.Err());
    return base::Fail(i18n::Errorf("couldn't type into Workday's %s field",
                                   "n\u00e3o foi poss\u00edvel digitar no campo %s do Workday", id));
  }
  return base::Ok();
}

// Returns the moment just before the click, which authOutcome uses to tell answers to this form
// from earlier traffic.
base::Result<base::Time> wdRun::submitAuth(const base::Context& ctx, const std::string& id) {
  const std::string button = findWithin(ctx, page, "[data-automation-id=\"" + id + "\"]");
  if (button.empty()) {
    return base::Fail(i18n::Errorf("Workday's account form has no %s button",
                                   "o formul\u00e1rio de conta do Workday n\u00e3o tem o bot\u00e3o %s", id));
  }
  TRY_ASSIGN(base::json::Value target,
             page.CallFunction(ctx, wdSubmitAuthScript(), {button, rs ? rs->formToken : std::string()}));
  const destinationTest dest = f ? f->destination : destinationTest{};
  std::string at = target.is_string() ? target.get<std::string>() : std::string();
  // The script may name another element to click. If it names none, or one that cannot be
  // resolved, the button found above is clicked.
  if (at.empty() || !el(ctx, page, dest, at)) at = button;
  // Read before the click: the site may answer while the click is still
  // being made (its checks run after the press), and that answer is the
  // form's all the same.
  const base::Time sent = base::Now();
  TRY(click(ctx, page, dest, at));
  return sent;
}

// Sends the page a list of [id, value] pairs. The reply is used as the name of a field that does
// not hold its value, so the error names the field and not what was typed.
base::Status wdRun::authHolds(const base::Context& ctx, const authFields& fields) {
  base::json::Value list = base::json::Value::array();
  for (const auto& [id, value] : fields) list.push_back(base::json::Value::array({id, value}));
  TRY_ASSIGN(base::json::Value bad, page.CallFunction(ctx, wdAuthHoldsScript(), {list}));
  // Any reply other than a non-empty string counts as every field holding its value.
  if (bad.is_string() && !bad.get<std::string>().empty()) {
    return base::Fail(i18n::Errorf("couldn't type into Workday's %s field",
                                   "n\u00e3o foi poss\u00edvel digitar no campo %s do Workday", bad.get<std::string>()));
  }
  return base::Ok();
}

// Polls about every 200 ms for up to 30 seconds. The order of the checks decides the result: a
// refusal comes first, then success, a verification notice, an existing account, and only then the
// general error text.
base::Status wdRun::authOutcome(const base::Context& ctx, bool create, const base::Time& sent) {
  const base::Time start = base::Now();
  const base::Time deadline = start.Add(30 * base::Second);
  std::optional<base::Time> stepSince;
  const std::string captchas = kWallCaptchaFrames + ", [id^=\"turnstile-container-\"]:not([hidden])";
  for (;;) {
    struct {
      bool step = false, named = false, signIn = false;
      std::string notice, error;
    } after;
    // A failed read leaves the flags false and the texts empty, so the round still goes on to the
    // network checks and the time limit.
    if (base::Result<base::json::Value> v =
            page.CallFunction(ctx, wdAuthAfterScript(), {kWdFrameSel, kNoticeSel, kWdErrorSel, kWdSignInSel});
        v && v->is_object()) {
      auto flag = [&](const char* k) {
        auto it = v->find(k);
        return it != v->end() && it->is_boolean() && it->get<bool>();
      };
      auto text = [&](const char* k) {
        auto it = v->find(k);
        return it != v->end() && it->is_string() ? base::TrimSpace(it->get<std::string>()) : std::string();
      };
      after.step = flag("step");
      after.named = flag("named");
      after.signIn = flag("signIn");
      after.notice = text("notice");
      after.error = text("error");
    }
    const int64_t status = net.signInStatus(sent);
    const base::Duration since = base::Since(start);
    const bool verify = !after.notice.empty() && verifyPattern().Match(after.notice);
    if (!after.named) {
      // Status 429 means too many requests and counts for both forms, even beside a verification
      // notice. The error text counts only when signing in; on the create form the same words end
      // up as a refused sign-up.
      const bool locked = status == 429 || (!create && !after.error.empty() && lockedPattern().Match(after.error) &&
                                            !verify);
      if (locked) return base::Fail(wdError(ErrWorkdaySignInsRefused, company));
    }
    // Without named, the step has to stay visible for 2 seconds without a break. If it shows at
    // 1.0 s, is gone at 2.0 s and returns at 2.2 s, success comes no earlier than 4.2 s.
    if (after.step && !after.named) {
      if (!stepSince) stepSince = base::Now();
    } else {
      stepSince.reset();
    }
    if (after.named || (stepSince && base::Since(*stepSince) >= 2 * base::Second)) return base::Ok();
    // Comes before the error checks, so a sign-up that only awaits verification is not reported as
    // refused, which would delete its password.
    if (verify) return base::Fail(wdError(ErrWorkdayVerifyEmail, company));
    // Has to come before the general error check below, which would report the same text as a
    // plain refusal.
    if (create && !after.error.empty() && existsPattern().Match(after.error)) {
      return base::Fail(wdError(ErrWorkdayAccountExists, company, base::TrimSpace(a.Profile.Basics.Email)));
    }
    const int64_t drops = net.dropped(sent);
    // With no status and dropped requests, the error text is not taken as the site's verdict.
    // After 3 seconds this is reported as no answer, which keeps a new account's password.
    if (!after.error.empty() && status == 0 && drops > 0) {
      if (since > 3 * base::Second) return base::Fail(noAnswer(company));
    } else {
      // Error text is not acted on during the first second of polling, which gives the more
      // specific signs above time to appear.
      if (!after.error.empty() && since > base::Second) {
        if (create) return base::Fail(createNot(after.error));
        return base::Fail(wdError(ErrWorkdaySignIn, company, after.error));
      }
      // The sign-in form showing without an error after a sign-up tells createAccount to go on
      // with signIn.
      if (create && after.signIn && since > 1500 * base::Millisecond) return base::Fail(ErrWorkdaySignInNext);
    }
    // Ends at the deadline, or sooner once times.authDropped has passed with dropped requests and
    // no status. Captchas are looked for only at this point, so one that is merely present does
    // not fail a form that still gets its answer.
    if (base::Now() > deadline || (status == 0 && since >= times.authDropped && drops > 0)) {
      if (visibleText(ctx, page, captchas, true)) return base::Fail(ErrCaptchaWall);
      return base::Fail(noAnswer(company));
    }
    TRY(sleep(ctx, 200 * base::Millisecond));
  }
}

// ---- settling ----

void wdRun::settleSel(const base::Context& ctx, const std::string& sel, base::Duration timeout) {
  // Best effort: a steady page, a timeout, a failed read and a cancelled wait all return alike, so
  // callers must not take the return as proof that the page has settled.
  const base::Time end = base::Now().Add(timeout);
  std::string prev;
  int same = 0;
  while (base::Now() < end) {
    base::Result<base::json::Value> v = page.CallFunction(ctx, wdSignatureScript(), {sel});
    if (!v || !v->is_string()) return;
    const std::string sig = v->get<std::string>();
    // Counts readings equal to the one before, and any change resets it to 0. Three in a row mean
    // four equal readings, with about 750 ms of waiting between the first and the last.
    same = sig == prev ? same + 1 : 0;
    prev = sig;
    if (same >= 3) return;
    if (!sleep(ctx, 250 * base::Millisecond)) return;
  }
}

void wdRun::settle(const base::Context& ctx, base::Duration timeout) { settleSel(ctx, stepSel(), timeout); }

}  // namespace kestrova::apply
