// Reads in the user's own LinkedIn window: pause tests, the recruiter
// search and its single steps, a posting added as a job, and a job search
// imported and walked job by job.
#include "app/linkedin/linkedin_reads.h"

#include <map>

#include "ats/boards/resolve.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "linkedin/reader_errors.h"
#include "store/outreach.h"

namespace kestrova::app {

namespace {

// Runs page steps and reads in the user's LinkedIn window through a reader driver, and turns the
// results into ranked recruiters, jobs and job posters. The window work happens inside withReader
// callbacks that hand out plain values; ranking, saving and pipeline calls follow once the
// callback has returned. Opening a recruiter search first checks the pauses that follow a LinkedIn
// warning, which can hold searches longer than plain reads. The open-next walk keeps the time of
// its last step and the jobs that failed this round in liJobs_, under its mutex, and a new import
// starts the round afresh.
constexpr size_t kMaxKeywords = 200;
// Limits title, company and location of a manually added posting; its description and address are
// passed on uncut.
constexpr size_t kMaxPostingText = 200;
constexpr size_t kMaxPosterName = 200;
constexpr size_t kMaxPosterHeadline = 500;
// The least time between two steps of the open-next walk.
constexpr base::Duration kOpenNextSpacing = 2 * base::Second;
constexpr std::string_view kEasyApplyNote = "Found on LinkedIn (Easy Apply: apply there yourself).\n\n";

const base::Error kSearchUnavailable = i18n::E("importing a LinkedIn search isn't available",
                                               "a importação de buscas do LinkedIn não está disponível");
const base::Error kOpenJobsUnavailable =
    i18n::E("opening LinkedIn jobs isn't available", "abrir vagas do LinkedIn não está disponível");
const base::Error kNotLoaded =
    i18n::E("LinkedIn hasn't shown these results yet: scroll the list a little, then import again",
            "o LinkedIn ainda não mostrou estes resultados: role um pouco a lista e importe de novo");
const base::Error kNoCards = i18n::E("couldn't find any job on this page; LinkedIn may have changed it",
                                     "não encontramos nenhuma vaga nesta página; o LinkedIn pode ter mudado a página");
const base::Error kOtherPosting =
    i18n::E("LinkedIn showed another posting instead of this one; Open next goes on to the next job",
            "o LinkedIn mostrou outra vaga no lugar desta; Abrir a próxima segue para a vaga seguinte");

// The people search's words: keywords and region joined, "recruiter" when
// both are empty, at most 200 characters.
std::string searchWords(const std::string& keywords, const std::string& region) {
  // Two empty inputs join to a single blank, which squash has to reduce to nothing for the
  // "recruiter" fallback to apply. "payments" and "Berlin" give "payments Berlin".
  std::string words = cutTo(squash(keywords + " " + region), kMaxKeywords);
  return words.empty() ? "recruiter" : words;
}

// The initialiser is positional and most of its fields are strings, so reordering the fields of
// pipeline::LinkedInPosting would compile and still put values in the wrong place.
pipeline::LinkedInPosting postingOf(const linkedin::JobPosting& p) {
  return pipeline::LinkedInPosting{p.JobID, p.Title, p.Company, p.Location, p.Description, p.ApplyURL,
                                   p.EasyApply};
}

// What the recruiter search's page walk hands out of the frame.
struct found {
  // Left unset when the name didn't lead to exactly one company; choices then holds the hits to
  // pick from. When set, people belongs to this company's search.
  std::optional<linkedin::Company> company;
  std::vector<linkedin::CompanyHit> choices;
  std::vector<linkedin::Person> people;
};

}  // namespace

// A function-local static is built on the first call, so code in other files can use this error
// even during its own static initialisation. The other error functions here work the same way.
const base::Error& errLinkedInBusy() {
  static const base::Error e = i18n::E("LinkedIn is being read right now: wait for the import to finish",
                                       "o LinkedIn está sendo lido agora: aguarde a importação terminar");
  return e;
}

const base::Error& errReadsUnavailable() {
  static const base::Error e = i18n::E("reading LinkedIn pages isn't available",
                                       "a leitura de páginas do LinkedIn não está disponível");
  return e;
}

const base::Error& errNoCompanyName() {
  static const base::Error e = i18n::E("type a company name first", "digite o nome de uma empresa primeiro");
  return e;
}

const base::Error& errOnePosting() {
  static const base::Error e =
      i18n::E("one posting at a time: wait a moment", "uma vaga de cada vez: aguarde um instante");
  return e;
}

bool pageNotReady(const base::Error& err) {
  return base::Is(err, linkedin::ErrDifferentPage) || base::Is(err, linkedin::ErrCompanyIDNotFound);
}

// ---- pauses ----

base::Status windowReads::readsPaused(const base::Time& now) {
  // Without a store there is no warning to find, so reads count as not paused. A store that fails
  // to answer is passed on as an error instead.
  store::Store* st = d_.store ? d_.store() : nullptr;
  if (st == nullptr) return base::Ok();
  TRY_ASSIGN(std::optional<AssistBlock> b, assistBlock(*st, now));
  // Acknowledging the warning is enough to let plain reads go on, even while its HoldUntil still
  // stops recruiter searches.
  if (b && !b->Acknowledged) {
    return base::Fail(i18n::Errorf("paused after LinkedIn showed a warning: %s Clear it first",
                                   "pausado depois de um aviso do LinkedIn: %s Resolva isso primeiro", b->Message));
  }
  return base::Ok();
}

// Leans towards paused: a refused pass or a failed store read also answers true.
// LinkedInOpenNextJob relies on this so as not to blame a job for a failure the app itself caused.
bool windowReads::isPaused() {
  base::Result<gatePass> pass = d_.enter();
  if (!pass) return true;
  return !readsPaused(now()).has_value();
}

// Holds one pass across both checks, since readsPaused takes none itself. An unacknowledged
// warning is refused by readsPaused; the second check catches one that was acknowledged while its
// hold still runs. With a hold until Tuesday 10:00, acknowledging on Monday at 11:00 frees plain
// reads at once, but searches wait until Tuesday 10:00, when After(now) turns false.
base::Status windowReads::searchesPaused(const base::Time& now) {
  TRY_ASSIGN(gatePass pass, d_.enter());
  TRY(readsPaused(now));
  TRY_ASSIGN(std::optional<AssistBlock> b, assistBlock(*d_.store(), now));
  if (b && b->HoldUntil && b->HoldUntil->After(now)) {
    return base::Fail(i18n::Errorf(
        "recruiter searches are paused for 24 hours after LinkedIn's warning, until %s",
        "as buscas de recrutadores ficam pausadas por 24 horas depois do aviso do LinkedIn, até %s",
        whenWord(*b->HoldUntil, now)));
  }
  return base::Ok();
}

// ---- the recruiter search ----

base::Status windowReads::LinkedInOpenNetworkPage(const std::string& name) {
  // withReader has to return a value, so steps with no result answer a true that is dropped here;
  // only the error matters.
  base::Result<bool> r = withReader<bool>([&](const base::Context& ctx, linkedin::readDriver& d) -> base::Result<bool> {
    TRY(d.OpenPage(ctx, name));
    return true;
  });
  if (!r) return base::Fail(r.error());
  return base::Ok();
}

// Adds the reader's diagnostics to the log for a readError and passes the result on unchanged. The
// recruiter search calls this on every poll, so one search can log several failed tries.
base::Result<std::vector<linkedin::Person>> windowReads::readPeopleLogged(const base::Context& ctx,
                                                                          linkedin::readDriver& d) {
  base::Result<std::vector<linkedin::Person>> people = d.ReadPeople(ctx);
  if (!people) {
    if (const linkedin::readError* re = base::As<linkedin::readError>(people.error())) {
      if (d_.logErr) d_.logErr("read LinkedIn people: " + people.error().Message() + " [" + re->Diag.String() + "]");
    }
  }
  return people;
}

// The most specific input wins. A company number goes straight to the people search; otherwise
// UseOpenPage takes the company from the page on show, even if a slug was given; otherwise a slug
// opens the company page; and a bare name must first lead to a single company.
base::Result<FindRecruitersResult> windowReads::LinkedInFindRecruiters(const FindRecruitersInput& in) {
  TRY(searchesPaused(now()));
  const std::string name = squash(in.Company);
  const std::string slug_given = base::TrimSpace(in.Slug);
  const std::string id = base::TrimSpace(in.CompanyID);
  if (name.empty() && slug_given.empty() && id.empty() && !in.UseOpenPage) {
    return base::Fail(errNoCompanyName());
  }
  const std::string words = searchWords(in.Keywords, in.Region);
  const pollTimes times = d_.poll;

  TRY_ASSIGN(found f, withReader<found>([&](const base::Context& ctx, linkedin::readDriver& d) -> base::Result<found> {
    found out;
    // The people of the open search, polled until someone shows; whatever
    // the poll ends with is the walk's answer.
    auto pollPeople = [&](linkedin::Company company) -> base::Result<found> {
      out.company = std::move(company);
      base::Status s = waitRead<std::vector<linkedin::Person>>(
          ctx, out.people,
          [&](std::vector<linkedin::Person>& v) -> base::Status {
            TRY_ASSIGN(v, readPeopleLogged(ctx, d));
            // Success only says that the page could be read. The predicate below decides whether
            // it is enough, and an empty list counts as not there yet.
            return base::Ok();
          },
          [](const std::vector<linkedin::Person>& v) { return !v.empty(); }, times);
      if (!s) return base::Fail(s.error());
      return out;
    };

    if (!id.empty()) {
      TRY(d.OpenPeopleSearch(ctx, id, words));
      // The company page is not opened on this path, so the name is the one typed by the caller
      // and may be empty.
      return pollPeople(linkedin::Company{id, name, ""});
    }
    std::string slug = slug_given;
    if (!in.UseOpenPage && slug.empty()) {
      TRY(d.OpenCompanySearch(ctx, name));
      std::vector<linkedin::CompanyHit> hits;
      TRY(waitRead<std::vector<linkedin::CompanyHit>>(
          ctx, hits,
          [&](std::vector<linkedin::CompanyHit>& v) -> base::Status {
            TRY_ASSIGN(v, d.ReadCompanyResults(ctx));
            return base::Ok();
          },
          [](const std::vector<linkedin::CompanyHit>& v) { return !v.empty(); }, times));
      std::vector<linkedin::CompanyHit> alike = linkedin::NamedLike(hits, name);
      // Exactly one company of that name is taken without asking. None or several end the walk
      // with all hits as choices, not just the alike ones: five hits with two alike give five
      // choices and Several true, five with none alike give five choices and Several false.
      if (alike.size() != 1) {
        out.choices = std::move(hits);
        return out;
      }
      slug = alike[0].Slug;
    }
    linkedin::Company company;
    // A page just opened may still be loading, so its company number is polled for. The page the
    // user already has open is read once, and an error there ends the search.
    if (!in.UseOpenPage) {
      TRY(d.OpenCompany(ctx, slug));
      TRY(waitRead<linkedin::Company>(
          ctx, company, [&](linkedin::Company& c) { return d.ReadCompany(ctx, c); },
          [](const linkedin::Company& c) { return !c.ID.empty(); }, times));
    } else {
      TRY(d.ReadCompany(ctx, company));
    }
    TRY(d.OpenPeopleSearch(ctx, company.ID, words));
    return pollPeople(std::move(company));
  }));

  FindRecruitersResult res;
  if (!f.company) {
    res.Choices = std::move(f.choices);
    res.Several = linkedin::NamedLike(res.Choices, name).size() > 1;
    return res;
  }
  // Ranking waits until the reader callback is over; it needs the store and the merged profile,
  // not the window.
  TRY_ASSIGN(res.Recruiters, rankRecruiters(f.people, in.Keywords, in.Region));
  // A name read from the company page is kept; the typed one only fills a gap.
  if (f.company->Name.empty()) f.company->Name = name;
  res.Company = std::move(f.company);
  return res;
}

base::Result<std::vector<FoundRecruiter>> windowReads::rankRecruiters(const std::vector<linkedin::Person>& people,
                                                                      const std::string& keywords,
                                                                      const std::string& region) {
  TRY_ASSIGN(gatePass pass, d_.enter());
  TRY_ASSIGN(profile::Profile prof, d_.merged());
  // City and country are the user's own, from the merged profile, while region and keywords
  // describe the search.
  auto [city, country] = linkedin::SplitLocation(prof.Basics.Location);
  std::vector<linkedin::Ranked> ranked =
      linkedin::Rank(people, linkedin::RankInput{city, country, squash(region), squash(keywords)});
  TRY_ASSIGN(std::vector<store::OutreachDraft> drafts, store::OutreachDrafts(*d_.store()));
  // Newest first, each later (older) draft overwriting: the oldest draft's
  // status stands for a profile named by several.
  std::map<std::string, std::string> status;
  for (const store::OutreachDraft& dr : drafts) {
    // Lower-casing on both sides lets links that differ only in letter case match. Drafts whose
    // link yields no slug are skipped, so they can't lend their status to people without one.
    std::string slug = base::ToLower(linkedin::SlugFromURL(dr.Recruiter.ProfileURL));
    if (!slug.empty()) status[slug] = dr.Status;
  }
  std::vector<FoundRecruiter> out;
  out.reserve(ranked.size());
  for (linkedin::Ranked& r : ranked) {
    FoundRecruiter fr{std::move(r), ""};
    // Taken from fr because r was moved from on the line above.
    std::string slug = base::ToLower(linkedin::SlugFromURL(fr.Ranked.Person.ProfileURL));
    if (auto it = status.find(slug); !slug.empty() && it != status.end()) fr.Status = it->second;
    out.push_back(std::move(fr));
  }
  return out;
}

// First of the single steps, with which the caller walks the recruiter search itself: open the
// company search, read the company, open the people search, read the people. Each does one page
// action without polling, so the caller has to repeat a read that came too early.
base::Status windowReads::LinkedInOpenCompanySearch(const std::string& name) {
  TRY(searchesPaused(now()));
  base::Result<bool> r = withReader<bool>([&](const base::Context& ctx, linkedin::readDriver& d) -> base::Result<bool> {
    TRY(d.OpenCompanySearch(ctx, name));
    return true;
  });
  if (!r) return base::Fail(r.error());
  return base::Ok();
}

// Skips the searchesPaused check, as does LinkedInReadRecruiters: both read the page already open
// and start no search.
base::Result<linkedin::Company> windowReads::LinkedInReadCompany() {
  return withReader<linkedin::Company>(
      [](const base::Context& ctx, linkedin::readDriver& d) -> base::Result<linkedin::Company> {
        linkedin::Company c;
        TRY(d.ReadCompany(ctx, c));
        return c;
      });
}

base::Status windowReads::LinkedInSearchRecruiters(const std::string& id, const std::string& keywords) {
  std::string words = squash(keywords);
  if (words.empty()) words = "recruiter";
  TRY(searchesPaused(now()));
  const std::string company = base::TrimSpace(id);
  words = cutTo(words, kMaxKeywords);
  base::Result<bool> r = withReader<bool>([&](const base::Context& ctx, linkedin::readDriver& d) -> base::Result<bool> {
    TRY(d.OpenPeopleSearch(ctx, company, words));
    return true;
  });
  if (!r) return base::Fail(r.error());
  return base::Ok();
}

base::Result<std::vector<FoundRecruiter>> windowReads::LinkedInReadRecruiters(const std::string& region) {
  TRY_ASSIGN(std::vector<linkedin::Person> people,
             withReader<std::vector<linkedin::Person>>(
                 [&](const base::Context& ctx, linkedin::readDriver& d) { return readPeopleLogged(ctx, d); }));
  // The keywords of the open search aren't known at this step, so the ranking gets none.
  return rankRecruiters(people, "", region);
}

// ---- a posting into the pipeline ----

base::Result<std::optional<windowReads::upgraded>> windowReads::upgradeLinkedIn(bool by_hand,
                                                                                const linkedin::JobPosting& posting) {
  using Out = std::optional<upgraded>;
  TRY_ASSIGN(std::optional<pipeline::LinkedInUpgrade> up, d_.upgrade(postingOf(posting), by_hand));
  // Nothing to upgrade is not an error, and the callers differ in what they do next:
  // AddLinkedInJob adds the posting as a manual job, while the open-next walk marks the job as
  // tried.
  if (!up) return Out();
  upgraded u;
  u.result.Result = std::move(up->Result);
  u.result.EasyApply = posting.EasyApply;
  u.result.ApplyURL = posting.ApplyURL;
  u.result.ATS = up->ATS;
  u.filtered = up->Filtered;
  return Out(std::move(u));
}

// Each failure ends in nullopt rather than an error, so a missing or unusable poster never undoes
// the job it belongs to. The job must already be stored, as its ID is the key, and the profile
// link has to pass checkLinkedInURL before it is kept.
std::optional<store::JobPoster> windowReads::savePoster(const std::string& job_id, const std::string& name,
                                                        const std::string& headline,
                                                        const std::string& profile_url) {
  const std::string who = cutTo(squash(name), kMaxPosterName);
  if (job_id.empty() || who.empty() || profile_url.empty() || !checkLinkedInURL(profile_url)) return std::nullopt;
  store::JobPoster poster{who, cutTo(squash(headline), kMaxPosterHeadline), profile_url, now()};
  base::Result<gatePass> pass = d_.enter();
  if (!pass) return std::nullopt;
  if (base::Status s = store::SaveJobPoster(*d_.store(), job_id, poster); !s) {
    if (d_.logErr) d_.logErr("save the job's poster: " + s.error().Message());
    return std::nullopt;
  }
  return poster;
}

// Tries to upgrade a job the pipeline already has and adds a manual one only when there is none.
// The poster is saved last on both paths, because only then is the job's ID known.
base::Result<LinkedInJobResult> windowReads::AddLinkedInJob() {
  using Read = std::pair<linkedin::JobPosting, linkedin::JobPoster>;
  TRY_ASSIGN(Read read, withReader<Read>([](const base::Context& ctx, linkedin::readDriver& d) -> base::Result<Read> {
    Read r;
    TRY(d.ReadJob(ctx, r.first));
    // The cast gives null for a driver that can't read posters. The poster then stays blank, and
    // savePoster drops it for its empty name.
    if (auto* posters = dynamic_cast<linkedin::posterReader*>(&d)) {
      // The poster is a courtesy: a page without one still adds the job.
      if (base::Result<linkedin::JobPoster> p = posters->ReadJobPoster(ctx)) r.second = std::move(*p);
    }
    return r;
  }));
  const auto& [posting, poster] = read;

  TRY_ASSIGN(std::optional<upgraded> up, upgradeLinkedIn(true, posting));
  if (up) {
    const std::string& id = up->result.Result.Job.ID;
    if (!id.empty()) up->result.Poster = savePoster(id, poster.Name, poster.Headline, poster.ProfileURL);
    return std::move(up->result);
  }

  LinkedInJobResult res;
  res.EasyApply = posting.EasyApply;
  res.ApplyURL = posting.ApplyURL;
  std::string address = posting.URL;
  // An outside apply link replaces the LinkedIn address, and a link that resolves to a known board
  // also sets ATS; one that doesn't resolve is still used as the address. An Easy Apply posting
  // keeps its LinkedIn URL even if ApplyURL is filled.
  if (!posting.EasyApply && !posting.ApplyURL.empty()) {
    address = posting.ApplyURL;
    if (ats::Resolution link = ats::ResolveURL(posting.ApplyURL); link.OK) res.ATS = link.Source;
  }
  std::string description = posting.Description;
  if (posting.EasyApply) description = std::string(kEasyApplyNote) + posting.Description;
  pipeline::ManualJobInput in{cutTo(posting.Title, kMaxPostingText), cutTo(posting.Company, kMaxPostingText),
                              address, cutTo(posting.Location, kMaxPostingText), description};
  TRY_ASSIGN(res.Result, d_.addManual(in));
  const std::string& id = res.Result.Job.ID;
  // Only a shortcut for a later import of the same number.
  if (d_.noteJob) (void)d_.noteJob(posting.JobID, id);
  res.Poster = savePoster(id, poster.Name, poster.Headline, poster.ProfileURL);
  return res;
}

// ---- the job-search import and the walk ----

std::string windowReads::LinkedInWindowPage() {
  std::shared_ptr<linkedin::readDriver> d = d_.currentDriver ? d_.currentDriver() : nullptr;
  // Casting a null pointer gives null, so the one test below covers both no driver and a driver
  // without job search. The shared_ptr d keeps the driver alive while jobs points into it.
  auto* jobs = dynamic_cast<linkedin::jobSearchDriver*>(d.get());
  if (jobs == nullptr) return "";
  base::Context parent = d_.runCtx ? d_.runCtx() : base::Background();
  // Built on the run's context, so cancelling that ends this call early; otherwise it gets three
  // seconds at most.
  auto [ctx, cancel] = base::WithTimeout(parent, 3 * base::Second);
  std::string kind = jobs->WindowPage(ctx);
  cancel();
  return kind;
}

base::Result<LinkedInJobsImport> windowReads::ImportLinkedInJobs() {
  TRY_ASSIGN(linkedin::JobSearch search,
             withReader<linkedin::JobSearch>(
                 [](const base::Context& ctx, linkedin::readDriver& d) -> base::Result<linkedin::JobSearch> {
                   auto* jobs = dynamic_cast<linkedin::jobSearchDriver*>(&d);
                   if (jobs == nullptr) return base::Fail(kSearchUnavailable);
                   return jobs->ReadJobSearch(ctx);
                 }));
  // An empty result has two causes: rows that are there but not filled in yet, where scrolling
  // helps, and a page with no recognisable job. A partial list goes through: 3 cards with 22 not
  // loaded imports the 3 and reports the 22.
  if (search.Cards.empty()) return base::Fail(search.NotLoaded > 0 ? kNotLoaded : kNoCards);
  std::vector<pipeline::LinkedInCard> cards;
  cards.reserve(search.Cards.size());
  for (const linkedin::JobCard& c : search.Cards) {
    cards.push_back(pipeline::LinkedInCard{c.JobID, c.Title, c.Company, c.Location, c.WorkMode, c.EasyApply,
                                           c.PostedAt});
  }
  TRY_ASSIGN(pipeline::LinkedInImport counts, d_.importCards(cards));
  {
    // Jobs that failed before get another chance after a new import. This comes after importCards,
    // so a failed import leaves the current round as it was.
    std::lock_guard lock(liJobs_.mu);
    liJobs_.tried.clear();
  }
  return LinkedInJobsImport{counts, search.NotLoaded};
}

base::Result<int64_t> windowReads::LinkedInJobsWaiting() { return d_.waiting(); }

// Takes liJobs_.mu itself, so call it without holding that lock.
void windowReads::markTried(const std::string& id) {
  std::lock_guard lock(liJobs_.mu);
  liJobs_.tried.push_back(id);
}

// Returns a copy made under the lock, which later changes to the list don't touch.
std::vector<std::string> windowReads::triedJobs() {
  std::lock_guard lock(liJobs_.mu);
  return liJobs_.tried;
}

// One step of the walk: claim the time slot, pick a waiting job, open it, upgrade it, count what
// is left. A failure that belongs to the job puts it on the tried list, so the next call moves on
// to another instead of sticking to it.
base::Result<LinkedInOpenNext> windowReads::LinkedInOpenNextJob() {
  // A closing or starting app refuses first: the spacing below would
  // otherwise answer for it whenever a call came in the last moments.
  {
    // The pass is given back at the end of this block, so it isn't held while the posting loads.
    TRY_ASSIGN(gatePass pass, d_.enter());
  }
  std::vector<std::string> tried;
  {
    std::lock_guard lock(liJobs_.mu);
    const base::Time at = now();
    // Test and claim share one lock, so only one of two simultaneous calls gets through. The slot
    // is claimed before the work, so a step that fails later uses it up too. After a step at 10.0
    // s, a call at 11.5 s is refused without moving the mark, and one at 12.0 s passes.
    if (!liJobs_.last.IsZero() && at.Sub(liJobs_.last) < kOpenNextSpacing) return base::Fail(errOnePosting());
    liJobs_.last = at;
    tried = liJobs_.tried;
  }
  TRY_ASSIGN(std::optional<pipeline::LinkedInNext> next, d_.next(tried));
  // With A and B waiting and both failed, tried holds A and B and next finds nothing; the list is
  // cleared and the second call can offer A again. With tried already empty, asking again would
  // change nothing.
  if (!next && !tried.empty()) {
    // Every job left has failed once: start the round again with them.
    {
      std::lock_guard lock(liJobs_.mu);
      liJobs_.tried.clear();
    }
    TRY_ASSIGN(next, d_.next({}));
  }
  if (!next) return LinkedInOpenNext{};

  base::Result<linkedin::JobPosting> read = withReader<linkedin::JobPosting>(
      [&](const base::Context& ctx, linkedin::readDriver& d) -> base::Result<linkedin::JobPosting> {
        auto* jobs = dynamic_cast<linkedin::jobSearchDriver*>(&d);
        if (jobs == nullptr) return base::Fail(kOpenJobsUnavailable);
        linkedin::JobPosting p;
        TRY(jobs->OpenJob(ctx, next->JobID, p));
        return p;
      });
  if (!read) {
    // A pause or shutdown says nothing about the job: the walk comes back
    // to it.
    if (!base::Is(read.error(), errShuttingDown()) && !isPaused()) markTried(next->ID);
    return base::Fail(read.error());
  }
  // Without this check, another posting's text would be written onto the job that was asked for.
  if (read->JobID != next->JobID) {
    markTried(next->ID);
    return base::Fail(kOtherPosting);
  }
  base::Result<std::optional<upgraded>> up = upgradeLinkedIn(false, *read);
  if (!up) {
    markTried(next->ID);
    return base::Fail(up.error());
  }
  LinkedInOpenNext out;
  if (*up) {
    out.Job = std::move((*up)->result);
    out.Filtered = (*up)->filtered;
  } else {
    // The posting was read but there was nothing to upgrade, so the job is set aside for this
    // round. Job gets an empty result instead of staying unset, which is how the end of the walk
    // is answered above.
    markTried(next->ID);
    out.Job = LinkedInJobResult{};
  }
  // Asked after the upgrade, so the number takes it into account.
  base::Result<int64_t> waiting = d_.waiting();
  if (!waiting) return base::Fail(waiting.error());
  out.Waiting = *waiting;
  return out;
}

}  // namespace kestrova::app
