/*
 * Builds the request patterns a dry run's guard works with: those to admit for one tenant and
 * site, and those to refuse in any run. wdSteps first rejects unusable tenant and site values,
 * then has wdCheckSections pass the fixed section list, and only then joins names and quoted
 * values into pattern text. One admitted pattern covers nearly every write below the tenant and
 * site, so the patterns from wdNeverSteps must take precedence over the admitted ones.
 */
#include "apply/adapters/workday/steps.h"

#include <array>

#include "base/format.h"
#include "base/regex.h"
#include "base/text.h"

namespace kestrova::apply {

namespace {

// The anchors make the whole name lower-case letters, so an empty name, "Name" and "web-address"
// all fail. It also means a name that passes holds no regex syntax and can be joined into a
// pattern unquoted.
const base::Regex& sectionName() {
  static const base::Regex re = base::Regex::MustCompile("^[a-z]+$");
  return re;
}
// Unanchored word stems, so longer forms are caught too: "submi" matches both "submitted" and
// "submission".
const base::Regex& finalSection() {
  static const base::Regex re = base::Regex::MustCompile("(?i)finaliz|submi|complet");
  return re;
}

}  // namespace

const std::vector<std::string>& wdSections() {
  static const std::vector<std::string> list = {
      "source",        "emailaddress",    "phonenumber",       "previousworker", "name",
      "address",       "skills",          "socials",           "resumeattachments",
      "webaddresses",  "workexperiences", "educations",        "languagedefinition",
      "languages",     "selfidentify",
  };
  return list;
}

bool wdReservedWord(std::string_view word) {
  static constexpr std::array<std::string_view, 4> kWords = {"jobapplication", "jobapplications", "jobpostings",
                                                             "package"};
  // Lower-casing first means "JobApplication" is refused just like "jobapplication".
  const std::string w = base::ToLower(word);
  for (std::string_view k : kWords) {
    if (w == k) return true;
  }
  return false;
}

base::Status wdCheckSections(const std::vector<std::string>& sections) {
  for (const std::string& s : sections) {
    if (!sectionName().Match(s) || finalSection().Match(s)) {
      return base::Fail(base::Errorf("workday: %q is not a section a dry run may save", s));
    }
  }
  return base::Ok();
}

base::Result<std::vector<pattern>> wdSteps(std::string_view origin, std::string_view tenant, std::string_view site) {
  if (tenant.empty() || site.empty() || wdReservedWord(tenant) || wdReservedWord(site)) {
    return base::Fail(base::Errorf("workday: no tenant or site for the step saves (%q, %q)", tenant, site));
  }
  // Has to come before the join below, because the section names go into the pattern without
  // quoting.
  TRY(wdCheckSections(wdSections()));
  const std::string o = base::QuoteMeta(origin);
  const std::string t = base::QuoteMeta(tenant);
  const std::string s = base::QuoteMeta(site);
  // Leaves out "/", "?" and "#", so an id can only fill a single path segment.
  const std::string id = "[0-9A-Za-z_-]+";
  std::string sections;
  for (const std::string& name : wdSections()) {
    if (!sections.empty()) sections += "|";
    sections += name;
  }
  // The order is fixed by the golden test, which compares by index. Only the last two patterns use
  // the site; the others are bound to the origin and tenant alone.
  const std::vector<std::string> texts = {
      "^POST " + o + "/wday/cxs/" + t + "/jobpostings/[^/?#]+/jobapplications$",
      "^POST " + o + "/wday/calypso/cxs/jobapplication/" + t + "/jobapplication/" + id + "/(" + sections + ")$",
      "^POST " + o + "/wday/calypso/cxs/jobapplication/" + t + "/jobapplication/" + id +
          "/questionnaireresponse\\?type=(primary|secondary|supplementary)$",
      "^POST " + o + "/wday/cxs/" + t + "/jobapplication/" + id + "/initialize$",
      "^PUT " + o + "/wday/cxs/" + t + "/jobapplication/" + id + "/termsandconditions$",
      "^PUT " + o + "/wday/cxs/" + t + "/jobapplication/" + id + "/uspersonalinfo$",
      "^POST " + o + "/wday/calypso/cxs/common/" + t + "/attachments$",
      "^PUT " + o + "/wday/calypso/cxs/jobapplication/" + t + "/package/" + id + "/validate$",
      "^POST " + o + "/wday/calypso/cxs/common/" + t + "/questionnaire/" + id +
          "/definition(\\?type=(primary|secondary|supplementary))?$",
      "^POST " + o + "/wday/(cxs|calypso/cxs/jobapplication)/" + t + "/jobapplication/[^/?#]+/termslockmoment$",
      "^(POST|PUT|PATCH|DELETE) " + o + "/wday/(cxs|calypso/cxs/[a-z]+)/" + t + "/" + s + "/[^?#]+([?#].*)?$",
      "^POST " + o + "(/[^/?#]+)*/" + s + "/(login|register|resendactivationinfo)([?#].*)?$",
  };
  std::vector<pattern> out;
  out.reserve(texts.size());
  for (const std::string& text : texts) {
    TRY_ASSIGN(base::Regex re, base::Regex::Compile(text));
    out.push_back(std::make_shared<const base::Regex>(std::move(re)));
  }
  return out;
}

// The first pattern needs the verb as a whole path segment, such as ".../submit". The second finds
// a verb stem inside a longer segment, such as "markComplete", but only after an application or
// package id. Both accept any method and host, and ignore case.
std::vector<pattern> wdNeverSteps() {
  // Fresh objects each run: the guard removes what a run added by identity.
  return {
      std::make_shared<const base::Regex>(base::Regex::MustCompile(
          R"((?i)^\S+ [a-z]+://[^/?#]*/wday/([^?#]*/)?(finali[sz]e|submit|complete|apply)([/?#]|$))")),
      std::make_shared<const base::Regex>(base::Regex::MustCompile(
          R"((?i)^\S+ [a-z]+://[^/?#]*/wday/([^?#]*/)?(jobapplications?|package)/[^/?#]+/([^?#]*/)?[^/?#]*(finali[sz]|submi|complet)[^/?#]*([/?#]|$))")),
  };
}

}  // namespace kestrova::apply
