/*
 * Builds posting IDs and brings board slugs to one spelling, so that a posting reached through
 * "ACME" and "acme" ends up with a single ID. CanonicalJob ties this together: it asks
 * CanonicalSlug for the known spelling and calls MakeID again if the slug changed. The functions
 * keep no state; callers pass in the known boards.
 */
#include "jobs/job.h"

#include <algorithm>
#include <array>

#include "base/text.h"

namespace kestrova::jobs {
namespace {

// Raise the count when adding a key. Too many entries fail to compile, while too few leave an
// empty one that IsBoardSource("") would match.
constexpr std::array<std::string_view, 18> kBoardSources = {
    SourceGreenhouse, SourceLever,     SourceAshby,          SourceWorkable,  SourceRecruitee,
    SourceTeamtailor, SourceSmartRecruiters, SourceQuickin,  SourceWorkday,   SourceGoogleJobs,
    SourceGupy,       SourceSolides,   SourceInHire,         SourceRecrutei,  SourceHimalayas,
    SourceJobicy,     SourceRemoteOK,  SourceWeWorkRemotely,
};

}  // namespace

std::span<const std::string_view> BoardSources() { return kBoardSources; }

bool IsBoardSource(std::string_view source) {
  return std::find(kBoardSources.begin(), kBoardSources.end(), source) != kBoardSources.end();
}

std::string MakeID(std::string_view source, std::string_view slug, std::string_view external_id) {
  std::string id;
  // The extra 2 is for the two colons.
  id.reserve(source.size() + slug.size() + external_id.size() + 2);
  id.append(source).append(":").append(slug).append(":").append(external_id);
  return id;
}

bool IsLinkedInID(std::string_view id) {
  constexpr std::string_view kPrefix = "linkedin:";
  return id.size() >= kPrefix.size() && base::EqualFold(id.substr(0, kPrefix.size()), kPrefix);
}

std::string CanonicalSlug(std::string_view source, std::string_view slug,
                          std::span<const Board> known) {
  // An exact spelling wins; only without one is case folded, the costly
  // comparison, once over the list.
  for (const Board& b : known) {
    if (b.Source == source && b.Slug == slug) return std::string(slug);
  }
  for (const Board& b : known) {
    if (b.Source == source && base::EqualFold(b.Slug, slug)) return b.Slug;
  }
  return std::string(slug);
}

Job CanonicalJob(std::span<const Board> known, Job job) {
  if (job.BoardSlug.empty() || job.ExternalID.empty()) return job;
  std::string slug = CanonicalSlug(job.Source, job.BoardSlug, known);
  if (slug != job.BoardSlug) {
    job.BoardSlug = std::move(slug);
    // Must follow the slug assignment, since the ID is built from the new slug.
    job.ID = MakeID(job.Source, job.BoardSlug, job.ExternalID);
  }
  return job;
}

}  // namespace kestrova::jobs
