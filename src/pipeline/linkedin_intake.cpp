// Job cards read from LinkedIn become pipeline jobs in two steps: a card is
// stored with its details pending, and once its posting page was read the
// job is completed in place or, when the posting's apply link leads to a
// known board, replaced by that board's job. "linkedin.jobs" remembers which
// pipeline job each LinkedIn id became, so a card seen again is not added
// twice.
#include <map>
#include <mutex>
#include <set>

#include "ats/boards/resolve.h"
#include "ats/text/dedupe.h"
#include "ats/text/prefilter.h"
#include "ats/text/work_mode.h"
#include "base/text.h"
#include "pipeline/manual.h"
#include "pipeline/screening_rules.h"
#include "pipeline/service.h"
#include "store/prefilter.h"
#include "store/queues.h"
#include "store/submission.h"
#include "store/triage.h"

namespace kestrova::pipeline {
namespace {

// The whole map sits under this one key, so each change reads and rewrites all of it; intakeMu
// keeps two changes from overwriting each other.
constexpr std::string_view kRecsKey = "linkedin.jobs";
constexpr std::string_view kEasyApplyNote =
    "Found on LinkedIn (Easy Apply: apply there yourself).\n\n";
// 8760 hours are 365 days.
constexpr base::Duration kRecsKept = 8760 * base::Hour;

// Around every read-modify-write of the remembered ids, process-wide.
std::mutex& intakeMu() {
  // Allocated once and never freed, so the mutex stays usable while other static objects are being
  // destroyed.
  static auto* m = new std::mutex();
  return *m;
}


// The cut counts runes, not bytes, so a character of several bytes is not split.
std::string cardText(std::string_view s) { return base::TruncateRunes(oneLine(s), kMaxManualField); }

bool notFound(const base::Error& err) { return base::Is(err, store::ErrNotFound); }

}  // namespace

// Accepts 3 to 20 ASCII digits: "12" and "12a4" are refused, "4012345" passes. The id goes into a
// URL and a job id as it stands, so callers check it here first.
bool validLinkedInID(std::string_view id) {
  if (id.size() < 3 || id.size() > 20) return false;
  for (char c : id) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string linkedInJobURL(std::string_view id) {
  return "https://www.linkedin.com/jobs/view/" + std::string(id) + "/";
}

// Builds the pending job for a card. It returns false for a bad id, or for a title or company that
// is empty once cleaned, and out is written only on success.
bool linkedInJob(const base::Time& now, const LinkedInCard& card, jobs::Job& out) {
  if (!validLinkedInID(card.JobID)) return false;
  jobs::Job j;
  j.Title = cardText(card.Title);
  j.Company = cardText(card.Company);
  if (j.Title.empty() || j.Company.empty()) return false;
  j.Location = cardText(card.Location);
  j.Source = "linkedin";
  j.BoardSlug = "jobs";
  j.ExternalID = card.JobID;
  j.ID = jobs::MakeID(j.Source, j.BoardSlug, j.ExternalID);
  j.WorkMode = ats::InferWorkMode(card.WorkMode, {std::string_view(j.Location),
                                                  std::string_view(j.Title)});
  j.URL = linkedInJobURL(card.JobID);
  j.ApplyURL = j.URL;
  // A missing date or one after now becomes now, so a job is never dated later than its fetch.
  j.PostedAt = card.PostedAt.IsZero() || card.PostedAt.After(now) ? now.UTC()
                                                                  : card.PostedAt.UTC();
  j.FetchedAt = now.UTC();
  j.DetailsPending = true;
  out = std::move(j);
  return true;
}

// Takes no lock itself: callers hold intakeMu, and keep it until the save when they change the
// map.
base::Result<std::map<std::string, linkedInRec>> Service::linkedInRecs() {
  std::map<std::string, linkedInRec> recs;
  TRY_ASSIGN(bool found, o_.Store->GetJSON(kRecsKey, recs));
  (void)found;  // none yet reads as an empty map
  return recs;
}

// Prunes while saving: entries whose time cannot be parsed or lies more than kRecsKept back are
// dropped. The map is taken by value, so the caller's copy is not pruned unless it was moved in.
base::Status Service::saveLinkedInRecs(std::map<std::string, linkedInRec> recs) {
  base::Time oldest = now().Add(-kRecsKept);
  std::erase_if(recs, [&](const auto& kv) {
    base::Result<base::Time> at = base::ParseRFC3339(kv.second.At);
    return !at || at->Before(oldest);
  });
  return o_.Store->SetJSON(kRecsKey, recs);
}

// Ignores a bad LinkedIn id or an empty job id without an error. It takes intakeMu, which is not
// recursive, so a caller must not already hold it.
base::Status Service::NoteLinkedInJob(const base::Context&, std::string_view linkedin_id,
                                      std::string_view job_id) {
  if (!validLinkedInID(linkedin_id) || job_id.empty()) return base::Ok();
  std::lock_guard lock(intakeMu());
  TRY_ASSIGN(auto recs, linkedInRecs());
  recs[std::string(linkedin_id)] = {std::string(job_id), false, base::FormatRFC3339(now())};
  return saveLinkedInRecs(std::move(recs));
}

base::Result<bool> Service::prefilterAside(std::string_view id, std::string_view reason) {
  return store::SetPrefiltered(*o_.Store, id, reason);
}

// Sorts the cards into known and new, stores the new ones, filters and scores them, then saves the
// remembered ids. On failure the status comes with the counts reached so far, and jobs already
// stored stay stored.
std::pair<LinkedInImport, base::Status> Service::ImportLinkedInJobs(
    const base::Context& ctx, const std::vector<LinkedInCard>& cards) {
  store::Store& st = *o_.Store;
  LinkedInImport out;
  out.Read = static_cast<int64_t>(cards.size());
  auto fail = [&](const base::Error& err) { return std::pair{out, base::Status(base::Fail(err))}; };
  if (!o_.Profiles) return fail(base::Error::New("pipeline: no profile source"));
  base::Result<profile::Profile> prof = o_.Profiles(ctx);
  if (!prof) return fail(prof.error());
  const base::Time at = now();
  const std::string stamp = base::FormatRFC3339(at);

  // Held to the end, so two imports at once cannot both find a card unknown and add it, or lose
  // each other's remembered ids.
  std::lock_guard lock(intakeMu());
  base::Result<std::map<std::string, linkedInRec>> read = linkedInRecs();
  if (!read) return fail(read.error());
  std::map<std::string, linkedInRec> recs = std::move(*read);

  std::set<std::string> seen;
  std::vector<jobs::Job> kept;
  std::map<std::string, bool> easy;
  for (const LinkedInCard& card : cards) {
    jobs::Job job;
    // The id enters seen only once the card is usable, so a card without a title does not shut out
    // a complete one with the same id later in the list.
    if (!linkedInJob(at, card, job) || !seen.insert(card.JobID).second) continue;
    // A remembered job with another id means the card was matched to or replaced by a different
    // job. While that job exists the card counts as known; once it is gone, the card is judged
    // like a new one.
    if (auto r = recs.find(card.JobID); r != recs.end() && r->second.Job != job.ID) {
      base::Result<store::JobRecord> other = store::Job(st, r->second.Job);
      if (other) {
        ++out.Known;
        continue;
      }
      if (!notFound(other.error())) return fail(other.error());
    }
    base::Result<store::JobRecord> own = store::Job(st, job.ID);
    if (own) {
      ++out.Known;
      continue;
    }
    if (!notFound(own.error())) return fail(own.error());
    easy[card.JobID] = card.EasyApply;
    kept.push_back(std::move(job));
  }

  if (!kept.empty()) {
    std::vector<std::string> keys;
    // keys[i] belongs to kept[i]; the loop below relies on the two staying in step.
    for (const jobs::Job& j : kept) keys.push_back(ats::DedupeKey(j));
    base::Result<std::map<std::string, std::vector<std::string>>> byKey =
        store::JobIDsByDedupeKey(st, keys);
    if (!byKey) return fail(byKey.error());
    std::vector<jobs::Job> fresh;
    for (size_t i = 0; i < kept.size(); ++i) {
      std::string board_id;
      if (auto it = byKey->find(keys[i]); it != byKey->end()) {
        for (const std::string& id : it->second) {
          // Another LinkedIn job with the same key does not count. For the ids
          // linkedin:jobs:4012345 and greenhouse:acme:1 the second is taken; with the first alone
          // the card is stored as its own job.
          if (!jobs::IsLinkedInID(id)) {
            board_id = id;
            break;
          }
        }
      }
      if (board_id.empty()) {
        fresh.push_back(std::move(kept[i]));
        continue;
      }
      // Discovery already read this posting from a board: that job stands.
      ++out.Known;
      // Lets the next import recognise the card by its remembered id, without comparing keys
      // again.
      recs[kept[i].ExternalID] = {board_id, false, stamp};
    }
    kept = std::move(fresh);
  }

  if (!kept.empty()) {
    // Stored before the ids are saved. If a later step fails, the next import still finds these
    // jobs by their own ids and does not add them again.
    base::Result<std::vector<std::string>> stored = store::UpsertJobs(st, kept, at);
    if (!stored) return fail(stored.error());
    out.Added = static_cast<int64_t>(kept.size());
    for (const jobs::Job& j : kept) recs[j.ExternalID] = {j.ID, easy[j.ExternalID], stamp};

    titleBook* book = titles();
    // The book is filled in two steps: the profile's classes first, then the new titles together
    // with the target roles that the first rules name.
    book->ensureProfileClasses(ctx, *prof);
    profile::Preferences rules = filterPrefs(*prof, book);
    std::vector<std::string> titles;
    for (const jobs::Job& j : kept) titles.push_back(j.Title);
    titles.insert(titles.end(), rules.TargetRoles.begin(), rules.TargetRoles.end());
    book->ensureClasses(ctx, titles);
    // Built again so that the rules used for the verdict come from the book after the second step.
    rules = filterPrefs(*prof, book);

    ats::PrefilterResult verdict = ats::PrefilterAt(kept, rules, at, book);
    for (const jobs::Job& j : kept) {
      auto r = verdict.reasons.find(j.ID);
      // No entry in reasons means the job passed the filter and stays as stored.
      if (r == verdict.reasons.end()) continue;
      base::Result<bool> changed = prefilterAside(j.ID, r->second);
      if (!changed) return fail(changed.error());
      // Counts a job only when the store reports a change.
      if (*changed) ++out.Filtered;
    }
    // Scores all the added jobs, including those just set aside.
    if (base::Status s = storeRelevance(st, newRelevance(*prof, book), kept, at); !s) {
      return fail(s.error());
    }
  }

  // Also runs when nothing was added, because matches with board jobs may have been remembered
  // above and old entries are due for pruning.
  if (base::Status s = saveLinkedInRecs(std::move(recs)); !s) return fail(s.error());
  base::Result<int64_t> waiting = store::CountAwaitingLinkedIn(st);
  if (!waiting) return fail(waiting.error());
  out.Waiting = *waiting;
  if (out.Added > 0) emit("jobs:changed", "{}");
  return {out, base::Ok()};
}

base::Result<int64_t> Service::LinkedInWaiting(const base::Context&) {
  return store::CountAwaitingLinkedIn(*o_.Store);
}

// Picks the first waiting job that is not marked Easy Apply, and falls back to the first of all
// when each one is. With A marked and B not, B is returned though A comes first; nothing waiting
// gives an empty optional, not an error.
base::Result<std::optional<LinkedInNext>> Service::NextLinkedInJob(
    const base::Context&, const std::vector<std::string>& passed) {
  TRY_ASSIGN(auto waiting, store::AwaitingLinkedIn(*o_.Store, -1, passed));
  if (waiting.empty()) return std::optional<LinkedInNext>();
  std::map<std::string, linkedInRec> recs;
  {
    // Held just for the read; the choice below works on its own copy of the map.
    std::lock_guard lock(intakeMu());
    TRY_ASSIGN(recs, linkedInRecs());
  }
  auto easyApply = [&](const store::JobRecord& rec) {
    auto r = recs.find(rec.Job.ExternalID);
    // A job with no remembered entry counts as not Easy Apply.
    return r != recs.end() && r->second.EasyApply;
  };
  // Points into waiting, which must not change until the result is built.
  const store::JobRecord* pick = &waiting.front();
  for (const store::JobRecord& rec : waiting) {
    if (!easyApply(rec)) {
      pick = &rec;
      break;
    }
  }
  return std::optional<LinkedInNext>(
      LinkedInNext{pick->Job.ID, pick->Job.ExternalID, easyApply(*pick)});
}

// Completes a stored card from its posting page. It gives nothing for a bad id or a card no longer
// stored, and otherwise returns either the board job that took the card's place or the card's own
// job with its details filled in.
base::Result<std::optional<LinkedInUpgrade>> Service::UpgradeLinkedInJob(
    const base::Context& ctx, const LinkedInPosting& posting, bool user_chosen) {
  using Out = std::optional<LinkedInUpgrade>;
  if (!validLinkedInID(posting.JobID)) return Out();
  store::Store& st = *o_.Store;
  std::string card_id = jobs::MakeID("linkedin", "jobs", posting.JobID);
  base::Result<store::JobRecord> card = store::Job(st, card_id);
  if (!card) {
    if (notFound(card.error())) return Out();
    return base::Fail(card.error());
  }
  auto viewOf = [&](const store::JobRecord& rec) {
    std::vector<store::JobView> views{store::View(rec, now())};
    refresh(views);
    return std::move(views[0]);
  };
  // Reading the same posting twice is harmless: a completed job is returned as existing, with
  // nothing written.
  if (!card->Job.DetailsPending) {
    return Out(LinkedInUpgrade{ManualJobResult{viewOf(*card), true}, "", false});
  }
  if (!o_.Profiles) return base::Fail(base::Error::New("pipeline: no profile source"));
  TRY_ASSIGN(profile::Profile prof, o_.Profiles(ctx));
  const base::Time at = now();

  std::string description = base::TrimSpace(posting.Description);
  if (posting.EasyApply) description = std::string(kEasyApplyNote) + description;
  std::string title = cardText(posting.Title), company = cardText(posting.Company),
              location = cardText(posting.Location);
  // A field the page did not yield keeps the card's value.
  if (title.empty()) title = card->Job.Title;
  if (company.empty()) company = card->Job.Company;
  if (location.empty()) location = card->Job.Location;

  titleBook* book = titles();
  book->ensureProfileClasses(ctx, prof);
  profile::Preferences rules = filterPrefs(prof, book);
  std::vector<std::string> titles{title, card->Job.Title};
  titles.insert(titles.end(), rules.TargetRoles.begin(), rules.TargetRoles.end());
  book->ensureClasses(ctx, titles);
  rules = filterPrefs(prof, book);
  // A copy with the preferences from screenPrefs goes to the reason check; scoring below uses the
  // profile as it was read.
  profile::Profile screened = prof;
  screened.Preferences = screenPrefs(prof);

  LinkedInUpgrade out;
  // Sets the job aside when the preferences exclude it, then scores it.
  auto screen = [&](const jobs::Job& job) -> base::Status {
    std::string reason = postingReason(at, job, screened, rules, book);
    if (!reason.empty()) {
      TRY_ASSIGN(bool changed, prefilterAside(job.ID, reason));
      // Keeps an earlier true, so Filtered tells whether any screening in this call set the job
      // aside.
      out.Filtered = out.Filtered || changed;
    }
    std::vector<jobs::Job> one{job};
    return storeRelevance(st, newRelevance(prof, book), one, at);
  };

  ats::Resolution link = ats::ResolveURL(posting.ApplyURL);
  // The link must name a posting, not merely a board, before the card is replaced; Easy Apply
  // postings are always completed in place.
  if (link.OK && !link.PostingID.empty() && !posting.EasyApply) {
    // Added before the card is deleted, so if this fails the card is still waiting.
    TRY_ASSIGN(ManualJobResult added,
               AddManualJob(ctx, ManualJobInput{title, company, posting.ApplyURL, location,
                                                description}));
    out.Result = std::move(added);
    out.ATS = link.Source;
    // A job that was already there keeps its status and score, and one the user chose is not
    // screened.
    if (!user_chosen && !out.Result.Existing) {
      base::Result<store::JobRecord> board = store::Job(st, out.Result.Job.ID);
      if (board) {
        TRY(screen(board->Job));
        // Read again because screening may have changed the status and score the view shows.
        TRY_ASSIGN(store::JobRecord fresh, store::Job(st, out.Result.Job.ID));
        out.Result.Job = viewOf(fresh);
      } else if (!notFound(board.error())) {
        return base::Fail(board.error());
      }
    }
    TRY(store::DeleteAwaitingLinkedIn(st, card_id));
    // From now on an import finds the board job behind this LinkedIn id and counts the card as
    // known. This call takes intakeMu, which is why it is not held here.
    TRY(NoteLinkedInJob(ctx, posting.JobID, out.Result.Job.ID));
    emit("jobs:changed", "{}");
    return Out(std::move(out));
  }

  // Starts from the stored job, so its id and the fields the posting does not supply carry over.
  jobs::Job job = card->Job;
  job.Title = title;
  job.Company = company;
  job.Location = location;
  job.DescriptionText = description;
  job.ApplyURL = linkedInJobURL(posting.JobID);
  if (!posting.EasyApply) {
    // A link that fails the check is no error: the job keeps the LinkedIn page as its apply
    // address.
    base::Result<std::string> apply = checkPostingURL(posting.ApplyURL);
    if (apply && !apply->empty()) job.ApplyURL = *apply;
  }
  // Guesses from location and title only when the card gave no mode.
  if (job.WorkMode.empty() || job.WorkMode == "unknown") {
    job.WorkMode = ats::InferWorkMode("", {std::string_view(job.Location),
                                           std::string_view(job.Title)});
  }
  job.DetailsPending = false;
  job.FetchedAt = at.UTC();
  // Needs DescriptionText already set, so it comes after the fields are filled in.
  job = ats::WithDescribedWorkMode(std::move(job));
  TRY(store::SaveJobDetails(st, job, at));
  if (user_chosen) {
    // The user picked this posting: an earlier verdict of the preferences
    // does not hold it back.
    if (card->Status == store::StatusFiltered) TRY(store::Unfilter(st, job.ID));
    // A fixed score of 100 takes the place of the one computed from the profile.
    TRY(store::SetRelevance(st, {{job.ID, 100}}));
  } else {
    TRY(screen(job));
  }
  // Read back so that the view includes the status and score written above.
  TRY_ASSIGN(store::JobRecord done, store::Job(st, job.ID));
  out.Result = ManualJobResult{viewOf(done), false};
  out.ATS.clear();
  emit("jobs:changed", "{}");
  return Out(std::move(out));
}

}  // namespace kestrova::pipeline
