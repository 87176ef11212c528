/*
 * Turns what the site shows or answers into the verdicts and errors that the run acts on. A notice
 * is first sorted into a kind, and for a licence notice the saved answer then decides whether the
 * run may go on. A failed request becomes an error chosen by its status. Only the sign-in grace
 * keeps state between calls.
 */
#include "apply/adapters/solides/solides.h"
#include "apply/answers/label.h"
#include "base/format.h"
#include "base/text.h"
#include "crashreport/scrub.h"
#include "i18n/i18n.h"

namespace kestrova::apply {
namespace {

// Written without accents and in lower case, because they are looked up in normalized text.
constexpr std::string_view kRequirementPhrases[] = {"afirmativa", "pcd", "deficiencia", "2 ou mais requisitos"};

std::string cutQuery(std::string_view address) {
  size_t cut = address.find_first_of("?#");
  return std::string(address.substr(0, cut));
}

}  // namespace

const base::Error errSolidesSteps = base::Errorf("apply: more than %d Sólides steps", 8);
const base::Error errSolidesAlreadySent =
    base::Errorf("%w: Sólides shows this application as already sent", ErrFormNotFound);

base::Error solidesNeedsYou(std::string_view reason) { return base::Errorf("%w: %s", ErrUserStep, reason); }

// Requirement phrases are tried first, so a notice naming both PcD and CNH is a requirement. An
// unknown notice is one too, which stops the run instead of confirming it.
solidesNoticeKind solidesNoticeOf(std::string_view notice) {
  const std::string folded = normalize(notice);
  for (std::string_view p : kRequirementPhrases) {
    if (hasPhrase(folded, p)) return solidesNoticeKind::requirement;
  }
  if (hasPhrase(folded, "cnh") || hasPhrase(folded, "habilitacao")) return solidesNoticeKind::licence;
  return solidesNoticeKind::requirement;
}

std::optional<base::Error> solidesNoticeStop(std::string_view notice, std::string_view licenceAnswer) {
  if (solidesNoticeOf(notice) == solidesNoticeKind::requirement) return solidesNeedsYou(kSolidesRequirementReason);
  if (polarityOf(normalize(licenceAnswer)) == polarityYes) return std::nullopt;
  return solidesNeedsYou(kSolidesLicenceReason);
}

std::string solidesToast(std::string_view toast) { return crashreport::Scrub(toast, {}); }

const base::Regex& solidesSendRequests() {
  static const base::Regex re =
      base::Regex::MustCompile(R"(^(POST|PATCH|PUT) \S+/applicants/(apply-job|pre-apply|applications/[^/?#]+)([?#]\S*)?$)");
  return re;
}

base::Error solidesSendFailure(const sentRequest& failed, std::string_view toast) {
  if (failed.Status == 401) return solidesNeedsYou(kSolidesProfilerReason);
  if (failed.Status == 409) {
    return i18n::Errorf("apply: Sólides says this CPF is on another Sólides account (HTTP 409)",
                        "apply: a Sólides diz que este CPF está em outra conta Sólides (HTTP 409)");
  }
  // A negative status means no HTTP answer came, so the message names the request, without its
  // query or fragment.
  if (failed.Status < 0) {
    return base::Errorf("%w: the submission request failed (%s %s)", ErrNoConfirmation, failed.Method,
                        cutQuery(failed.URL));
  }
  std::string shown = toast.empty() ? std::string() : ": " + solidesToast(toast);
  return base::Errorf("%w: Sólides answered HTTP %d%s", ErrNoConfirmation, failed.Status, shown);
}

// Call it on each poll, since a poll without sign-in is what clears the count. First seen at 12 s
// with a 10 s grace, it moves a 20 s deadline to 22 s and returns true from then on.
bool solidesSignInGrace::stop(base::Time now, bool signIn) {
  if (!signIn) {
    since.reset();
    return false;
  }
  if (!since) {
    since = now;
    if (base::Time late = now.Add(grace); late.After(deadline)) deadline = late;
  }
  return now.Sub(*since) >= grace;
}

}  // namespace kestrova::apply
