// The assistant's window operations behind the window-read interfaces.
#include "linkedin/window_reads.h"

#include "linkedin/assist.h"

namespace kestrova::linkedin {

namespace {

// Adapts one shared Assistant to the three window-read interfaces by passing each call on
// unchanged. It keeps no state beyond the pointer, so step locking, block checks and error texts
// are the Assistant's own. Reads work on the page the window shows, so a caller opens a page first
// and then reads it through the same object. windowReadsOf builds the adapter and hands it out as
// a readDriver.
class assistantReads final : public readDriver, public jobSearchDriver, public posterReader {
 public:
  explicit assistantReads(std::shared_ptr<Assistant> a) : a_(std::move(a)) {}

  base::Status OpenCompany(const base::Context& ctx, const std::string& slug) override {
    return a_->OpenCompany(ctx, slug);
  }
  base::Status OpenCompanySearch(const base::Context& ctx, const std::string& name) override {
    return a_->OpenCompanySearch(ctx, name);
  }
  base::Status OpenPage(const base::Context& ctx, const std::string& name) override { return a_->OpenPage(ctx, name); }
  base::Status OpenPeopleSearch(const base::Context& ctx, const std::string& id, const std::string& keywords) override {
    return a_->OpenPeopleSearch(ctx, id, keywords);
  }
  base::Status ReadCompany(const base::Context& ctx, Company& out) override { return a_->ReadCompany(ctx, out); }
  base::Result<std::vector<CompanyHit>> ReadCompanyResults(const base::Context& ctx) override {
    return a_->ReadCompanyResults(ctx);
  }
  base::Status ReadJob(const base::Context& ctx, JobPosting& out) override { return a_->ReadJob(ctx, out); }
  base::Result<NetworkPage> ReadNetwork(const base::Context& ctx) override { return a_->ReadNetwork(ctx); }
  base::Result<std::vector<Person>> ReadPeople(const base::Context& ctx) override { return a_->ReadPeople(ctx); }
  base::Result<Stats> ReadStats(const base::Context& ctx) override { return a_->ReadStats(ctx); }
  base::Result<Stats> RefreshStats(const base::Context& ctx) override { return a_->RefreshStats(ctx); }

  base::Status OpenJob(const base::Context& ctx, const std::string& id, JobPosting& out) override {
    return a_->OpenJob(ctx, id, out);
  }
  base::Result<JobSearch> ReadJobSearch(const base::Context& ctx) override { return a_->ReadJobSearch(ctx); }
  std::string WindowPage(const base::Context& ctx) override { return a_->WindowPage(ctx); }

  base::Result<JobPoster> ReadJobPoster(const base::Context& ctx) override { return a_->ReadJobPoster(ctx); }

 private:
  // Shared ownership keeps the Assistant alive for as long as a caller holds the adapter, so the
  // forwarding calls need no null check.
  std::shared_ptr<Assistant> a_;
};

}  // namespace

std::shared_ptr<readDriver> windowReadsOf(std::shared_ptr<Assistant> assistant) {
  // Without an assistant the result is null rather than an adapter around a null pointer, which
  // would fail at its first call. Callers must test for it. The object behind the result also
  // implements jobSearchDriver and posterReader, reachable by a dynamic cast.
  if (!assistant) return nullptr;
  return std::make_shared<assistantReads>(std::move(assistant));
}

}  // namespace kestrova::linkedin
