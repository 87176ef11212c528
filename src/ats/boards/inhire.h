#pragma once
// The InHire reader's records and helpers. An InHire board is a tenant (the
// company's subdomain on the InHire app domain); its listing holds summaries
// only, completed per posting by inhireDetails. InhirePostingURL also brings
// stored posting addresses into their canonical form elsewhere.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ats/boards/posting_list.h"
#include "base/errors.h"
#include "base/json.h"
#include "jobs/job.h"

namespace kestrova::ats {

// The domain whose subdomains are the tenants' career sites (default of
// Client::LinkHosts "inhire").
inline constexpr std::string_view kInhireAppDomain = "inhire.app";

struct inhireListing {
  std::string jobId;
  std::string displayName;
  std::string status;
  std::string workplaceType;
  std::string location;
};
KESTROVA_JSON(inhireListing, M("jobId", &Self::jobId), M("displayName", &Self::displayName),
              M("status", &Self::status), M("workplaceType", &Self::workplaceType),
              M("location", &Self::location))

struct inhirePage {
  std::string tenantName;
  postingList<inhireListing> jobsPage;
};
KESTROVA_JSON(inhirePage, M("tenantName", &Self::tenantName), M("jobsPage", &Self::jobsPage))

struct inhireDetail {
  inhireListing listing;
  std::string description;
  std::vector<std::string> contractType;
  std::string publishedAt;
  std::string createdAt;
  std::string locationComplement;
  std::string tenantName;
  std::string lastPublishedAt;
  std::string salaryCurrency;
};
KESTROVA_JSON(inhireDetail, Embed(&Self::listing), M("description", &Self::description),
              M("contractType", &Self::contractType), M("publishedAt", &Self::publishedAt),
              M("createdAt", &Self::createdAt),
              M("locationComplement", &Self::locationComplement),
              M("tenantName", &Self::tenantName), M("lastPublishedAt", &Self::lastPublishedAt),
              M("salaryCurrency", &Self::salaryCurrency))

// The tenant of a board slug: trimmed and lower-cased, one host label, and
// none of InHire's own subdomains ("www", "api", "app", ...); else
// "ats: inhire tenant %q is not valid".
base::Result<std::string> inhireSlug(std::string_view slug);

// The work mode of an InHire workplace type.
std::string inhireWorkMode(std::string_view workplace_type);

// The place of an InHire "city, state, country" text: a Brazilian place for
// Brazil, else the parts joined, a two-letter country code written as the
// country's English name.
std::string inhireLocation(std::string_view location);

// The listing item as a Job, or nullopt when its id is no UUID, its title is
// blank or its status is neither "" nor "published" (any case).
std::optional<jobs::Job> inhirePosting(std::string_view tenant, std::string_view company,
                                       const inhireListing& item,
                                       std::string_view domain = kInhireAppDomain);

// The canonical form of an InHire posting address: "/vagas/{uuid}" (with an
// optional leading segment) on a tenant's career site gets the title's slug
// as a last segment ("/vagas/{uuid}/analista-de-dados"); any other address,
// one that already carries a title slug included, comes back unchanged.
std::string InhirePostingURL(std::string_view address, std::string_view title,
                             std::string_view domain = kInhireAppDomain);

}  // namespace kestrova::ats
