// The InHire reader: one request lists a tenant's postings in summary; each
// posting's own endpoint completes it.
#include "ats/boards/inhire.h"

#include <algorithm>
#include <array>

#include "ats/boards/client.h"
#include "ats/boards/reader_util_b.h"
#include "ats/boards/solides.h"
#include "ats/text/html_text.h"
#include "ats/text/norm_text.h"
#include "ats/text/normalize.h"
#include "ats/text/place_texts.h"
#include "ats/text/work_mode.h"
#include "base/format.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/url.h"

namespace kestrova::ats {
namespace {

// InHire's own subdomains, never a tenant.
constexpr std::array<std::string_view, 11> kInhireReserved = {
    "www", "api", "app", "auth", "files", "help", "demo",
    "saml-setup", "sso-setup", "blog", "status",
};

bool validTenant(std::string_view t) {
  return isCompanyLabel(t) &&
         std::find(kInhireReserved.begin(), kInhireReserved.end(), t) == kInhireReserved.end();
}

bool published(std::string_view status) {
  return status.empty() || base::EqualFold(status, "published");
}

// The title as the last path segment: lower case, accents folded, nothing
// but ASCII word characters, white space and "-", words joined by "-".
std::string titleSlug(std::string_view title) {
  static const base::Regex kDrop = base::Regex::MustCompile(R"([^\w\s-])");
  // Folding comes before the drop: "Sênior" becomes "senior", where dropping first would leave
  // "snior". A symbol standing alone leaves only white space, so "C++ / Qt" gives "c-qt" without a
  // double dash.
  std::string s = kDrop.ReplaceAllLiteral(foldAccents(base::ToLower(title)), "");
  s = base::Trim(base::Join(base::Fields(s), "-"), "-");
  // A title of blanks or symbols alone would leave the address without its last segment.
  return s.empty() ? "vaga" : s;
}

}  // namespace

base::Result<std::string> inhireSlug(std::string_view slug) {
  std::string t = base::ToLower(base::TrimSpace(slug));
  if (!validTenant(t)) return base::Fail(base::Errorf("ats: inhire tenant %q is not valid", slug));
  return t;
}

std::string inhireWorkMode(std::string_view workplace_type) {
  std::string t = base::ToLower(base::TrimSpace(workplace_type));
  if (t == "hybrid") return "hybrid";
  if (t == "onsite" || t == "on site" || t == "on-site" || t == "presential") return "onsite";
  if (t == "remote") return "remote";
  return NormalizeWorkMode(workplace_type);
}

std::string inhireLocation(std::string_view location) {
  std::vector<std::string> parts = base::Split(location, ",");
  for (std::string& p : parts) p = base::CollapseSpace(p);
  std::string city, state, country;
  // A text without a comma is taken as the country, so "Brasil" gives "Brazil" and "Remoto" passes
  // through as it is.
  if (parts.size() == 1) {
    country = parts[0];
  } else if (parts.size() == 2) {
    city = parts[0];
    country = parts[1];
  } else {
    // The last two parts must be copied before the resize cuts them off. "Belo Horizonte,
    // Contagem, MG, BR" gives country "BR", state "MG" and the city "Belo Horizonte, Contagem".
    country = parts.back();
    state = parts[parts.size() - 2];
    parts.resize(parts.size() - 2);
    city = base::Join(parts, ", ");
  }
  if (base::ToUpper(country).size() == 2) {
    if (std::string name = countryDisplayName(country); !name.empty()) country = name;
  }
  if (isBrazil(country)) return brazilPlace(city, state);
  return joinPlace({city, state, country});
}

std::optional<jobs::Job> inhirePosting(std::string_view tenant, std::string_view company,
                                       const inhireListing& item, std::string_view domain) {
  const std::string src(jobs::SourceInHire);
  // Lower case makes the ID independent of how the board writes the UUID; inhireDetails compares
  // that ID with the stored one.
  std::string id = base::ToLower(base::TrimSpace(item.jobId));
  std::string title = base::CollapseSpace(item.displayName);
  if (!isUUID(id) || title.empty() || !published(item.status)) return std::nullopt;

  jobs::Job j;
  j.Source = src;
  j.BoardSlug = std::string(tenant);
  j.ExternalID = id;
  j.ID = jobs::MakeID(src, tenant, id);
  j.Company = std::string(company);
  j.Title = title;
  std::string mode = inhireWorkMode(item.workplaceType);
  std::string place = inhireLocation(item.location);
  if (mode == "remote") place = joinPlace({"Remote", place});
  j.Location = place;
  j.WorkMode = InferWorkMode(mode, {j.Location, j.Title});
  // InhirePostingURL needs the same domain as this address, or it would hand the address back
  // without a title slug.
  std::string address =
      "https://" + std::string(tenant) + "." + std::string(domain) + "/vagas/" + id;
  j.URL = InhirePostingURL(address, title, domain);
  j.ApplyURL = j.URL;
  return j;
}

std::string InhirePostingURL(std::string_view address, std::string_view title,
                             std::string_view domain) {
  const std::string unchanged(address);
  base::Result<base::url::URL> parsed = base::url::Parse(address);
  if (!parsed) return unchanged;
  base::url::URL u = std::move(*parsed);
  // Host differs from Hostname when a port is given, so an address with a port stays unchanged.
  if (u.User.has_value() || u.Host != u.Hostname() || (u.Scheme != "https" && u.Scheme != "http")) {
    return unchanged;
  }
  std::string host = base::ToLower(u.Host);
  std::string suffix = "." + std::string(domain);
  // The suffix starts with a dot, and what stands before it must be one label, so "a.b" is
  // refused. The lower-cased host serves this check alone; the result keeps the host's own case.
  if (!host.ends_with(suffix) || !validTenant(host.substr(0, host.size() - suffix.size()))) {
    return unchanged;
  }
  std::vector<std::string> seg = base::Split(base::Trim(u.Path, "/"), "/");
  if (seg.size() != 2 && seg.size() != 3) return unchanged;
  // With a title slug at the end, the second-last segment is the UUID instead of "vagas", which
  // makes a second call change nothing.
  if (seg[seg.size() - 2] != "vagas" || !isUUID(seg.back())) return unchanged;
  if (seg.size() == 3 && !isCompanyLabel(seg[0])) return unchanged;
  u.Path = "/" + base::Join(seg, "/") + "/" + titleSlug(title);
  // The escaped form from parsing belongs to the old path. Query and fragment are still in u and
  // stay in the result.
  u.RawPath.clear();
  return u.String();
}

base::Result<std::vector<jobs::Job>> Client::listInhire(const base::Context& ctx,
                                                        const jobs::Board& board) {
  TRY_ASSIGN(std::string tenant, inhireSlug(board.Slug));
  const std::string url = base(jobs::SourceInHire) + "/job-posts/public/pages";
  const http::Header headers{{"X-Tenant", tenant}};

  inhirePage page;
  for (int attempt = 0;; ++attempt) {
    // InHire at times answers 400 without the tenant's name for a tenant
    // that exists; one more try after a short pause tells the two apart.
    bool bad_request = false;
    // The page is cleared for each try, so that the tenant name test below sees this answer alone.
    page = inhirePage{};
    // Returning true for a 400 has its body decoded like a good answer, which is how
    // page.tenantName can be filled.
    base::Status st = doStatus(ctx, "GET", url, headers, jsonDecoder(url, page), std::nullopt,
                               "application/json", [&](int status) {
                                 bad_request = status == 400;
                                 return bad_request;
                               });
    if (st && (!bad_request || !page.tenantName.empty())) break;
    // A 400 whose body cannot be decoded leaves st failed but bad_request set, so it goes on to
    // the second try; other failures end here.
    if (!st && !bad_request) return base::Fail(st.error());
    if (attempt >= 1) return base::Fail(NewStatusError(url, 400));
    TRY(sleep(ctx, std::min(maxRetryWait(), 2 * base::Second)));
  }

  const std::string company = firstNonEmpty({board.Company, page.tenantName, tenant});
  const std::string domain = linkHost("inhire");
  postingCollector out;
  for (const inhireListing& item : page.jobsPage) {
    std::optional<jobs::Job> j = inhirePosting(tenant, company, item, domain);
    if (j) j->DetailsPending = true;
    out.add(std::move(j));
  }
  return out.take();
}

base::Result<jobs::Job> Client::inhireDetails(const base::Context& ctx, const jobs::Job& job) {
  TRY_ASSIGN(std::string tenant, inhireSlug(job.BoardSlug));
  if (!isUUID(job.ExternalID)) {
    return base::Fail(base::Errorf("ats: inhire posting id %q is not valid", job.ExternalID));
  }
  const std::string url = base(jobs::SourceInHire) + "/job-posts/public/pages/" +
                          base::url::PathEscape(job.ExternalID);
  inhireDetail d;
  TRY(getJSONHeader(ctx, url, http::Header{{"X-Tenant", tenant}}, d));
  if (!published(d.listing.status)) return base::Fail(ErrPostingClosed);
  // inhirePosting would refuse an empty id as no UUID. An id that is given stays, so that the
  // comparison below can catch another posting's answer.
  if (d.listing.jobId.empty()) d.listing.jobId = job.ExternalID;
  std::optional<jobs::Job> mapped =
      inhirePosting(tenant, job.Company, d.listing, linkHost("inhire"));
  if (!mapped || mapped->ID != job.ID) return base::Fail(ErrPostingClosed);

  jobs::Job out = std::move(*mapped);
  std::string text = HTMLToText(d.description);
  std::string complement = base::TrimSpace(d.locationComplement);
  if (!complement.empty() && !complement.ends_with("?")) {
    // The outer trim removes the blank lines when the description is empty, leaving the "Local: "
    // line alone.
    text = base::TrimSpace(text + "\n\nLocal: " + complement);
  }
  out.DescriptionText = text;
  if (!d.contractType.empty()) {
    std::string joined = solidesEmployment(base::Join(d.contractType, " "));
    // With several contract types the first one decides and the joined text is the fallback: "PJ",
    // "CLT" gives "Contract", while "Outros", "CLT" finds nothing for "Outros" and gets
    // "Full-time" from "Outros CLT".
    out.EmploymentType = d.contractType.size() > 1
                             ? firstNonEmpty({solidesEmployment(d.contractType.front()), joined})
                             : joined;
  }
  out.PostedAt = parseTime(firstNonEmpty({d.publishedAt, d.createdAt}));
  return out;
}

}  // namespace kestrova::ats
