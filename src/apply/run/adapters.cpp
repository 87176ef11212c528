#include "apply/run/adapters.h"

#include "apply/guard/guard.h"
#include "apply/page/errors.h"
#include "ats/boards/google_jobs.h"
#include "ats/boards/inhire.h"
#include "ats/boards/solides.h"
#include "ats/text/normalize.h"
#include "base/format.h"
#include "base/regex.h"
#include "base/text.h"

namespace kestrova::apply {

std::string String(Mode m) { return m == Mode::Submit ? "submit" : "dry_run"; }

bool isGeneric(const Adapter& a) { return dynamic_cast<const genericFallback*>(&a) != nullptr; }

std::optional<apply::AdapterInfo> infoOf(const Adapter& a) {
  if (auto* i = dynamic_cast<const adapterInfoer*>(&a)) return i->AdapterInfo();
  return std::nullopt;
}

bool StandsAside(const Adapter& a) {
  auto* g = dynamic_cast<const genericWithoutRecipe*>(&a);
  if (g == nullptr || !g->GenericWithoutRecipe()) return false;
  std::optional<apply::AdapterInfo> info = infoOf(a);
  return !info || info->Digest.empty();
}

adapterPtr snapshotAdapter(const adapterPtr& a) {
  if (auto* s = dynamic_cast<const snapshotter*>(a.get())) {
    if (adapterPtr copy = s->Snapshot()) return copy;
  }
  return a;
}

std::string reviewedAdapterMismatch(const Applicant& applicant, const apply::AdapterInfo& selected) {
  struct member {
    const char* name;
    const std::string& reviewed;
    const std::string& chosen;
    bool skip;
  };
  const member members[] = {
      {"id", applicant.ReviewedAdapterID, selected.ID, false},
      {"version", applicant.ReviewedAdapterVersion, selected.Version, false},
      {"digest", applicant.ReviewedAdapterDigest, selected.Digest, false},
      {"variant", applicant.ReviewedAdapterVariant, selected.Variant, selected.VariantDeferred},
      {"policy", applicant.ReviewedAdapterPolicy, selected.Policy, false},
      {"origin", applicant.ReviewedAdapterOrigin, selected.Origin, false},
  };
  std::vector<std::string> parts;
  for (const member& m : members) {
    if (m.skip || m.reviewed.empty() || m.reviewed == m.chosen) continue;
    parts.push_back(base::Sprintf("%s %q (selected %q)", m.name, m.reviewed, m.chosen));
  }
  if (parts.empty()) return "";
  return "reviewed " + base::Join(parts, ", ");
}

namespace {

bool authorizes(const Adapter& a, const base::url::URL& u) {
  auto* d = dynamic_cast<const DestinationAuthorizer*>(&a);
  return d == nullptr || d->AuthorizesDestination(u);
}

const base::Regex& solidesVacancyPath() {
  static const base::Regex re = base::Regex::MustCompile(R"(^/vaga/(\d{1,12})/?$)");
  return re;
}

// The usable application address of a job, or nullopt.
std::optional<base::url::URL> usableAddress(std::string_view raw) {
  base::Result<base::url::URL> u = base::url::Parse(base::TrimSpace(raw));
  if (!u) return std::nullopt;
  if (u->Scheme != "http" && u->Scheme != "https") return std::nullopt;
  if (u->Hostname().empty() || u->User.has_value()) return std::nullopt;
  return *u;
}

}  // namespace

picked pickAdapter(const adapterList& adapters, const jobs::Job& job) {
  const std::string& raw = job.ApplyURL.empty() ? job.URL : job.ApplyURL;
  std::optional<base::url::URL> address = usableAddress(raw);
  if (!address) return {nullptr, std::nullopt, base::Errorf("apply: bad apply url %q", raw)};
  std::string text = address->String();
  std::string completed = ats::InhirePostingURL(text, job.Title);
  if (completed != text) {
    if (std::optional<base::url::URL> c = usableAddress(completed)) address = std::move(c);
  }
  const base::url::URL& u = *address;
  std::string host = ats::normHost(u.Hostname());
  if (ats::IsIndeedHost(host)) return {nullptr, u, ErrIndeedPage};
  if (ats::IsAggregatorHost(host)) return {nullptr, u, ErrJobBoardPage};
  if (isRHGestorHost(host)) return {nullptr, u, ErrSolidesElsewhere};
  if (isSolidesPortal(host) && !solidesVacancyPath().Match(u.Path)) return {nullptr, u, ErrSolidesElsewhere};
  if (job.Source == "recrutei" || isRecruteiHost(host)) return {nullptr, u, ErrRecruteiAccount};
  if (!job.Source.empty()) {
    for (const adapterPtr& a : adapters) {
      if (a && a->Source() == job.Source && !StandsAside(*a) && authorizes(*a, u)) return {a, u, std::nullopt};
    }
  }
  for (const adapterPtr& a : adapters) {
    if (a && !StandsAside(*a) && a->Match(u) && authorizes(*a, u)) return {a, u, std::nullopt};
  }
  return {nullptr, u, ErrNoAdapter};
}

bool CanAutoFillWith(const adapterList& adapters, const jobs::Job& job) {
  picked p = pickAdapter(adapters, job);
  return p.Adapter && !isGeneric(*p.Adapter);
}

bool AutoReadyWith(const adapterList& adapters, const jobs::Job& job) {
  picked p = pickAdapter(adapters, job);
  if (!p.Adapter || isGeneric(*p.Adapter)) return false;
  auto* b = dynamic_cast<const betaReporter*>(p.Adapter.get());
  return b == nullptr || !b->Beta();
}

bool hostIs(const base::url::URL& address, std::string_view host) {
  return hostUnder(address.Hostname(), host);
}

bool OptionalBlank(bool required, std::string_view value, std::string_view err) {
  if (required || !base::TrimSpace(value).empty()) return false;
  return err.empty() || base::HasPrefix(err, "answerer: ") || base::HasSuffix(err, " matches no option") ||
         base::HasSuffix(err, " is not a date");
}

bool isRHGestorHost(std::string_view host) { return hostUnder(ats::normHost(host), ats::kRHGestorDomain); }

bool isSolidesPortal(std::string_view host) { return ats::normHost(host) == ats::kSolidesVacancyDomain; }

bool isRecruteiHost(std::string_view host) { return hostUnder(ats::normHost(host), kRecruteiDomain); }

}  // namespace kestrova::apply
