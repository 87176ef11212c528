/*
 * Turns a loaded recipe into a site adapter after checking that it asks for no more than the build
 * grants. newRecipeAdapter is the gate: it takes the fixed row of the recipe's id, or derives a
 * narrow authority from the recipe itself when the id has no row, and then compares source,
 * autonomy, hosts and query markers. The finished adapter answers matching, identity and
 * destination questions from three values it holds: recipe, authority and origin. Step endpoints
 * live outside the fixed table, in a map behind a lock, and are merged in when a row is read, so
 * they must be set before the adapters that need them are built.
 */
#include "apply/adapters/recipe/recipe_adapter.h"

#include <libpsl.h>

#include <map>
#include <mutex>
#include <shared_mutex>

#include "apply/page/errors.h"
#include "ats/boards/google_jobs.h"
#include "ats/boards/solides.h"
#include "ats/text/normalize.h"
#include "base/format.h"
#include "base/hash.h"
#include "base/text.h"

namespace kestrova::apply {
namespace {

using list = std::vector<std::string>;

struct authorityRow {
  const char* id;
  recipeAuthority auth;
};

// The boards' own public hosts and the requests their forms make while
// they are filled.
const std::vector<authorityRow>& authorityTable() {
  static const std::vector<authorityRow> table = {
      {"firstparty.smartrecruiters",
       {.Source = "smartrecruiters",
        .Hosts = list{"smartrecruiters.com"},
        .FillEndpoints = list{R"(^https://(jobs|careers|www)\.smartrecruiters\.com/oneclick-ui/api/company/[^/?#]+/attachment/resume([?#]|$))"},
        .UploadEndpoints = list{R"(^https://(jobs|careers|www)\.smartrecruiters\.com/oneclick-ui/api/company/[^/?#]+/resume/parse([?#]|$))"},
        .NativePolicy = "smartrecruiters.upload-assessment-expiry.v1"}},
      {"firstparty.gupy",
       {.Source = "gupy", .Hosts = list{"gupy.io"}, .NativePolicy = "gupy.signin-user-only-final-drafts.v1"}},
      {"firstparty.workday",
       {.Source = "workday",
        .Hosts = list{"myworkdayjobs.com", "myworkdaysite.com"},
        .NativePolicy = "workday.tenant-account-keychain-drafts-widgets-final.v1"}},
      {"firstparty.solides",
       {.Source = "solides",
        .Hosts = list{"vagas.solides.com.br"},
        .NativePolicy = "solides.signin-profiler-notices-curriculum-send.v1"}},
      {"firstparty.inhire",
       {.Source = "inhire",
        .Hosts = list{"inhire.app"},
        .FillEndpoints = list{R"(^https://api\.inhire\.app/files/public/signature/$)"}}},
      {"firstparty.recruitee", {.Source = "recruitee", .Hosts = list{"recruitee.com"}}},
      {"firstparty.greenhouse",
       {.Source = "greenhouse",
        .Hosts = list{"greenhouse.io"},
        .QueryParams = list{"gh_jid"},
        .FillEndpoints = list{R"(^https://grnhse-prod[a-z0-9-]*\.s3([.-][a-z0-9-]+)*\.amazonaws\.com/)"},
        .AutoSubmit = true}},
      {"firstparty.lever",
       {.Source = "lever",
        .Hosts = list{"lever.co"},
        .UploadEndpoints = list{R"(^https://(jobs|api)(\.eu)?\.lever\.co/parseResume([/?]|$))"},
        .AutoSubmit = true}},
      {"firstparty.ashby",
       {.Source = "ashby",
        .Hosts = list{"ashbyhq.com"},
        .QueryParams = list{"ashby_jid"},
        .FillEndpoints =
            list{R"(^https://jobs\.ashbyhq\.com/api/non-user-graphql\?op=(ApiJobPosting|ApiOrganizationFromHostedJobsPageName|ApiAutocompleteGeoLocation|ApiCreateFileUploadHandle|ApiSetFormValueToFile)(&|$))",
                 R"(^https://ashby-prod-uploaded-files[a-z0-9-]*\.s3([.-][a-z0-9-]+)*\.amazonaws\.com/)"},
        .UploadEndpoints =
            list{R"(^https://jobs\.ashbyhq\.com/api/non-user-graphql\?op=(ApiParseResume|ApiFileUpload|ParseResume)\b)"},
        .AutoSubmit = true}},
      {"firstparty.quickin",
       {.Source = "quickin",
        .Hosts = list{"jobs.quickin.io"},
        .FillEndpoints = list{R"(^https://api\.quickin\.io/public/([0-9]+|[0-9a-f]{24})/media/multipart$)"}}},
      {"firstparty.workable",
       {.Source = "workable",
        .Hosts = list{"apply.workable.com"},
        .FillEndpoints = list{R"(^https://workable-application-form\.s3\.us-east-1\.amazonaws\.com/$)"}}},
  };
  return table;
}

// Guards the map below: builtinAuthority reads it under a shared lock, setNativeStepEndpoints
// writes it under an exclusive one. The transparent comparator lets a string_view id be looked up
// without building a string.
std::shared_mutex stepMu;
std::map<std::string, list, std::less<>>& stepTable() {
  static std::map<std::string, list, std::less<>> t;
  return t;
}

// Source keys whose boards still need their installed native adapter.
bool reservedSource(std::string_view s) {
  // For a source that has a row, the id rule in newRecipeAdapter would refuse a foreign id anyway.
  // "generic" and "recrutei" have no row, so for the ids "firstparty.generic" and
  // "firstparty.recrutei" this list is what stops the recipe.
  static constexpr std::string_view kReserved[] = {"gupy",    "ashby",  "lever",    "solides",    "workday",
                                                   "generic", "quickin", "recrutei", "greenhouse", "smartrecruiters"};
  for (std::string_view r : kReserved) {
    if (s == r) return true;
  }
  return false;
}

// The host has a registrable domain of its own (it is not itself a public
// suffix) and is no job aggregator's or Indeed's.
bool allowedNewHost(const std::string& host) {
  const psl_ctx_t* psl = psl_builtin();
  // Without a compiled-in suffix list no host can be judged, so every new host is refused.
  if (psl == nullptr) return false;
  // libpsl compares lower-case names, so the host is folded before the lookup.
  std::string h = base::ASCIILower(host);
  // "co.uk" is itself a public suffix and yields null; "jobs.acme.com" yields "acme.com" and goes
  // on to the next test.
  if (psl_registrable_domain(psl, h.c_str()) == nullptr) return false;
  return !ats::IsAggregatorHost(h) && !ats::IsIndeedHost(h);
}

const base::Error& notAuthorized() { return ErrRecipeNotAuthorized; }

}  // namespace

// Hands out a copy of the row with the registered step requests merged in. The static table itself
// stays unchanged, and a caller that keeps the copy does not see later registrations.
std::optional<recipeAuthority> builtinAuthority(std::string_view id) {
  for (const authorityRow& r : authorityTable()) {
    if (id != r.id) continue;
    recipeAuthority a = r.auth;
    std::shared_lock<std::shared_mutex> l(stepMu);
    auto it = stepTable().find(id);
    // An empty registered list counts as none, which also keeps the "StepEndpoints" key out of the
    // fingerprint.
    if (it != stepTable().end() && !it->second.empty()) a.StepEndpoints = it->second;
    return a;
  }
  return std::nullopt;
}

std::vector<std::string> builtinAuthorityIDs() {
  std::vector<std::string> out;
  for (const authorityRow& r : authorityTable()) out.emplace_back(r.id);
  return out;
}

// Replaces whatever was set for the id before. An adapter already built keeps the list it copied,
// and with it its old fingerprint. An id without a row can be stored here but has no effect,
// because builtinAuthority looks at the map only after it has found a row.
void setNativeStepEndpoints(std::string id, std::vector<std::string> patterns) {
  std::unique_lock<std::shared_mutex> l(stepMu);
  stepTable()[std::move(id)] = std::move(patterns);
}

// The "1:" is the permission revision that RecipePermissions returns as a number; change the two
// together. The origin is not part of the hash, so a recipe has the same policy whether bundled,
// verified or downloaded.
std::string recipePolicy(const recipeAuthority& auth) {
  base::Result<std::string> text = base::json::Marshal(auth);
  // Only texts, lists of texts and a flag: writing cannot fail.
  return "1:" + base::Sha256Hex(text ? *text : std::string());
}

// Entries are compared as whole texts, not as domains: "jobs.lever.co" is refused where only
// "lever.co" is allowed. An empty wanted list passes. The %w keeps the error recognisable as
// ErrRecipeNotAuthorized.
base::Status requireSubset(std::string_view label, const std::vector<std::string>& wanted,
                           const std::vector<std::string>& allowed) {
  for (const std::string& w : wanted) {
    bool found = false;
    for (const std::string& a : allowed) {
      if (base::EqualFold(w, a)) {
        found = true;
        break;
      }
    }
    if (!found) {
      return base::Fail(base::Errorf("%w: %s entry %q is outside the installed host authority", notAuthorized(),
                                     label, w));
    }
  }
  return base::Ok();
}

// The checks run from the general to the specific, and the first that fails decides the message. A
// null recipe is reported as unavailable; the refusals after it are all reported as not
// authorized.
base::Result<std::shared_ptr<recipeAdapter>> newRecipeAdapter(const recipePtr& recipe, std::string_view origin) {
  if (!recipe || recipe->Digest().empty()) {
    return base::Fail(base::Errorf("%w: nil recipe", ErrBundledRecipeUnavailable));
  }
  if (origin != "bundled" && origin != "verified" && origin != "downloaded") {
    return base::Fail(base::Errorf("%w: unknown policy %q", notAuthorized(), origin));
  }
  const recipes::recipeFile& f = recipe->File();
  std::optional<recipeAuthority> auth = builtinAuthority(f.ID);
  // No row means a new integration. It has to pass the stricter rules of this block before an
  // authority is made from its own claims.
  if (!auth) {
    if (reservedSource(f.Source)) {
      return base::Fail(
          base::Errorf("%w: this source still requires its installed native adapter", notAuthorized()));
    }
    // Ties the id to the source: "firstparty.acme" must declare "acme", so a new recipe cannot
    // report itself under another source than its id names.
    if (f.ID != "firstparty." + f.Source) {
      return base::Fail(base::Errorf("%w: new integrations must use firstparty.<source>", notAuthorized()));
    }
    // Query markers and frames reach pages beyond the recipe's own hosts, which only a built-in
    // row may grant.
    if (!f.Match.QueryParams.empty() || !f.Navigation.IFrame.empty()) {
      return base::Fail(base::Errorf("%w: generic recipes cannot authorize query markers or embedded origins",
                                     notAuthorized()));
    }
    for (const std::string& h : f.Match.Hosts) {
      if (!allowedNewHost(h)) return base::Fail(base::Errorf("%w: restricted recipe host", notAuthorized()));
    }
    // Hosts and autonomy are taken from the recipe, so the later comparisons of match.hosts and
    // AutoReady pass by construction. The hosts of an application path are still compared with
    // this list. No fill, upload or step endpoints and no native policy are granted.
    auth = recipeAuthority{.Source = f.Source, .Hosts = f.Match.Hosts, .AutoSubmit = f.AutoReady};
  }
  // Matters for ids with a row, where the source comes from the table and not from the recipe.
  if (f.Source != auth->Source) {
    return base::Fail(
        base::Errorf("%w: adapter %q source %q is not %q", notAuthorized(), f.ID, f.Source, auth->Source));
  }
  // The row has the last word: a recipe may stay below its autonomy, but not go above it.
  if (f.AutoReady && !auth->AutoSubmit) {
    return base::Fail(base::Errorf("%w: native authority does not permit autonomous submission", notAuthorized()));
  }
  const list none;
  TRY(requireSubset("match.hosts", f.Match.Hosts, auth->Hosts.value_or(none)));
  TRY(requireSubset("match.queryParams", f.Match.QueryParams, auth->QueryParams.value_or(none)));
  if (f.Navigation.ApplicationPath) {
    TRY(requireSubset("navigation.applicationPath.hosts", f.Navigation.ApplicationPath->Hosts,
                      auth->Hosts.value_or(none)));
  }
  // Shared ownership is needed for Snapshot, which returns null for an adapter that no shared
  // pointer holds.
  return std::make_shared<recipeAdapter>(recipe, std::move(*auth), std::string(origin));
}

// Builds a real adapter first, so a document the gate refuses gets an error here and no digest.
base::Result<std::pair<int64_t, std::string>> RecipePermissions(std::string_view document) {
  TRY_ASSIGN(recipePtr r, recipes::LoadRecipe(document));
  TRY_ASSIGN(std::shared_ptr<recipeAdapter> a, newRecipeAdapter(r, "verified"));
  std::string fp = recipePolicy(a->authority());
  // Cuts off the "1:" in front of the hex digest, since the revision is returned beside it.
  return std::pair<int64_t, std::string>{1, fp.substr(2)};
}

Filled recipeAdapter::Fill(const base::Context& ctx, const cdp::Page& tab, const Applicant& applicant,
                           Answerer* answerer, apply::Mode mode) {
  return fillRecipe(ctx, tab, answerer, mode, recipe_, policy_ != "bundled", applicant);
}

bool recipeAdapter::Match(const base::url::URL& address) const {
  if (!recipe_->Match(&address)) return false;
  // Only Sólides is narrowed further; for the other ids the recipe's own match is final.
  if (recipe_->ID() != "firstparty.solides") return true;
  // The portal's own vacancy pages and its companies' sub-sites, as the
  // Sólides filler takes them.
  static const base::Regex vacancy = base::Regex::MustCompile(R"(^/vaga/\d{1,12}/?$)");
  std::string host = ats::normHost(address.Hostname());
  // On the portal host "/vaga/123456" is taken, with or without a trailing slash, and "/empresas"
  // is not. On a company's sub-site the host alone decides.
  if (isSolidesPortal(host)) return vacancy.Match(address.Path);
  return hostUnder(host, ats::kSolidesVacancyDomain);
}

// Both the recipe and the authority must agree to autonomous sending. This is the exact opposite
// of AutoSubmit in AdapterInfo, so keep the two expressions in step.
bool recipeAdapter::Beta() const { return !(recipe_->AutoReady() && auth_.AutoSubmit); }

apply::AdapterInfo recipeAdapter::AdapterInfo() const {
  apply::AdapterInfo info{.ID = recipe_->ID(),
                          .Version = recipe_->Version(),
                          .Digest = recipe_->Digest(),
                          .Policy = recipePolicy(auth_),
                          .Origin = policy_,
                          .AutoSubmit = recipe_->AutoReady() && auth_.AutoSubmit};
  // With variant routing the name stays empty and the flag is set, so the identity does not claim
  // a variant before one has been chosen.
  if (recipe_->RequiresVariantRouting()) {
    info.VariantDeferred = true;
  } else {
    info.Variant = recipe_->Variant();
  }
  return info;
}

base::Duration recipeAdapter::MinTimeout() const {
  return recipe_->ID() == "firstparty.workday" ? 15 * base::Minute : base::Duration{};
}

// Also requires a host that is neither Indeed's nor an aggregator's, so a marker in the query of
// such a site opens nothing. Bundled adapters return false at once, because their destinations are
// not limited in the first place.
bool recipeAdapter::markerEntry(const base::url::URL& address) const {
  if (policy_ == "bundled") return false;
  if (address.Scheme != "https" || address.User || recipe_->File().Navigation.IFrame.empty()) return false;
  std::string host = ats::normHost(address.Hostname());
  if (host.empty() || ats::IsIndeedHost(host) || ats::IsAggregatorHost(host)) return false;
  base::url::Values q = address.Query();
  const list granted = auth_.QueryParams.value_or(list{});
  for (const std::string& p : recipe_->File().Match.QueryParams) {
    // A marker with an empty value does not count: "?gh_jid=42" can open the page, "?gh_jid="
    // cannot.
    if (q.Get(p).empty()) continue;
    for (const std::string& g : granted) {
      // newRecipeAdapter has already refused markers outside the authority; this comparison also
      // covers an adapter made directly through the public constructor.
      if (base::EqualFold(p, g)) return true;
    }
  }
  return false;
}

// A bundled adapter accepts any address here. For the other origins the address must be one the
// recipe authorizes or an employer's page that carries a granted marker.
bool recipeAdapter::AuthorizesDestination(const base::url::URL& address) const {
  if (policy_ == "bundled") return true;
  return recipe_->Authorizes(&address) || markerEntry(address);
}

// Returns the guard first and the recipe's own scope second. Both are empty functions for a
// bundled adapter, so a caller must test them before calling.
std::pair<destinationTest, destinationTest> recipeAdapter::destinationScopes(const base::url::URL& address) const {
  if (policy_ == "bundled") return {};
  // The tests capture the recipe pointer and not the adapter, so they stay valid after the adapter
  // is gone.
  recipePtr r = recipe_;
  destinationTest run = [r](const std::optional<base::url::URL>& u) { return u && r->Authorizes(&*u); };
  // Starting on the board's own address, both tests are the same, and a marker page met later is
  // not accepted.
  if (!markerEntry(address)) return {run, run};
  // The embedding page itself stays allowed, whatever its query.
  std::string scheme = address.Scheme, host = address.Host, path = address.Path;
  destinationTest guard = [r, scheme, host, path](const std::optional<base::url::URL>& u) {
    if (!u) return false;
    return r->Authorizes(&*u) || (u->Scheme == scheme && u->Host == host && u->Path == path);
  };
  return {guard, run};
}

// Null for an adapter no shared pointer owns: the engine then uses it as
// it is.
adapterPtr recipeAdapter::Snapshot() const {
  // Returns this same object under shared ownership, not a copy. The cast is needed because the
  // method is const while adapterPtr points to a mutable adapter.
  return std::const_pointer_cast<recipeAdapter>(weak_from_this().lock());
}

}  // namespace kestrova::apply
