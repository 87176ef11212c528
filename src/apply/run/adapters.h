#pragma once
// The site filler contract and the choice of the adapter that fills a job's
// application form, made before any tab opens: a job on a page the app never
// automates is refused with a reason the user can act on; the rest go to the
// first adapter that claims the job's board or, failing that, its address.
//
// An adapter implements Adapter and, when it needs them, any of the small
// extra interfaces below; the engine looks for each with dynamic_cast.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apply/answers/records.h"
#include "apply/fields/answerer.h"
#include "apply/guard/run_state.h"
#include "apply/run/greenhouse.h"
#include "apply/step/result.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "base/url.h"
#include "jobs/job.h"
#include "platform/cdp/page.h"

namespace kestrova::apply {

// 0: dry run (fill, never send); 1: submit (fill and send).
enum class Mode : int64_t { DryRun = 0, Submit = 1 };
// "submit" for Submit, "dry_run" for every other value.
std::string String(Mode m);

// A fill's result together with its error: the result is kept, filled as far
// as the fill got, also when it failed.
struct Filled {
  apply::Result Result;
  base::Status Err;
};

// The site filler contract.
class Adapter {
 public:
  virtual ~Adapter() = default;
  // Fills the form in `tab` and, in submit mode, sends it. The answerer may
  // be null.
  virtual Filled Fill(const base::Context& ctx, const cdp::Page& tab, const Applicant& applicant,
                      Answerer* answerer, apply::Mode mode) = 0;
  // Whether the adapter takes an application address.
  virtual bool Match(const base::url::URL& address) const = 0;
  // The job-source key compared with a job's Source ("greenhouse", ...).
  virtual std::string Source() const = 0;
};

using adapterPtr = std::shared_ptr<Adapter>;
using adapterList = std::vector<adapterPtr>;

// The identity of the adapter serving a run.
struct AdapterInfo {
  std::string ID;
  std::string Version;
  std::string Digest;  // of its recipe; empty when none is installed
  std::string Variant;
  std::string Policy;
  std::string Origin;
  bool AutoSubmit = false;
  bool VariantDeferred = false;  // the variant is chosen on the page
};

// The optional extras.
class adapterInfoer {
 public:
  virtual ~adapterInfoer() = default;
  virtual apply::AdapterInfo AdapterInfo() const = 0;
};
class snapshotter {
 public:
  virtual ~snapshotter() = default;
  // A frozen copy for one run, or null.
  virtual adapterPtr Snapshot() const = 0;
};
class minTimeouter {
 public:
  virtual ~minTimeouter() = default;
  virtual base::Duration MinTimeout() const = 0;
};
class fillEndpointer {
 public:
  virtual ~fillEndpointer() = default;
  virtual std::vector<std::string> FillEndpoints() const = 0;
};
class uploadEndpointer {
 public:
  virtual ~uploadEndpointer() = default;
  virtual std::vector<std::string> UploadEndpoints() const = 0;
};
class stepEndpointer {
 public:
  virtual ~stepEndpointer() = default;
  virtual std::vector<std::string> StepEndpoints() const = 0;
};
class DestinationAuthorizer {
 public:
  virtual ~DestinationAuthorizer() = default;
  virtual bool AuthorizesDestination(const base::url::URL& address) const = 0;
};
class destinationScoper {
 public:
  virtual ~destinationScoper() = default;
  // The guard's test and the run state's test for an application address;
  // either may be empty (then AuthorizesDestination serves both).
  virtual std::pair<destinationTest, destinationTest> destinationScopes(const base::url::URL& address) const = 0;
};
class betaReporter {
 public:
  virtual ~betaReporter() = default;
  virtual bool Beta() const = 0;
};
class genericWithoutRecipe {
 public:
  virtual ~genericWithoutRecipe() = default;
  virtual bool GenericWithoutRecipe() const = 0;
};
// Marks the generic adapter, the last of the list, which takes any page.
class genericFallback {
 public:
  virtual ~genericFallback() = default;
};

bool isGeneric(const Adapter& a);
// Reports GenericWithoutRecipe and its info (when it has one) carries no
// recipe digest: no recipe is installed for it.
bool StandsAside(const Adapter& a);
// The adapter's snapshot when it offers one, else the adapter itself.
adapterPtr snapshotAdapter(const adapterPtr& a);
// The differences between the reviewed adapter identity and the selected
// one ("reviewed id \"a\" (selected \"b\"), ..."), or "".
std::string reviewedAdapterMismatch(const Applicant& applicant, const apply::AdapterInfo& selected);
// The adapter's info, when it offers one.
std::optional<apply::AdapterInfo> infoOf(const Adapter& a);

// What adapter choice decided. On a refusal Adapter is null and Err set;
// Address is set for every outcome but the unusable-address refusal.
struct picked {
  adapterPtr Adapter;
  std::optional<base::url::URL> Address;
  std::optional<base::Error> Err;
};
picked pickAdapter(const adapterList& adapters, const jobs::Job& job);

// An adapter of the list other than the generic one takes the job.
bool CanAutoFillWith(const adapterList& adapters, const jobs::Job& job);
// As CanAutoFillWith, and the adapter does not report itself as beta.
bool AutoReadyWith(const adapterList& adapters, const jobs::Job& job);

// The address's host (lower-cased, without port) is `host` or under it.
bool hostIs(const base::url::URL& address, std::string_view host);
// An optional field left blank because the answerer failed, no option
// matched or the answer was not a date.
bool OptionalBlank(bool required, std::string_view value, std::string_view err);

// Public hosts of the systems the app never fills (settings with their
// public addresses as defaults; tests may point them elsewhere).
// The RH Gestor and Sólides portal hosts are the board readers' own.
inline constexpr std::string_view kRecruteiDomain = "recrutei.com.br";

bool isRHGestorHost(std::string_view host);
bool isSolidesPortal(std::string_view host);
bool isRecruteiHost(std::string_view host);

}  // namespace kestrova::apply
