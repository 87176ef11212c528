// The reviewed résumé import: a new résumé compared with the profile the user
// has now, its changes accepted, edited or rejected one by one, and the last
// applied import undone while nothing changed since.
#include <set>
#include <utility>

#include "base/files.h"
#include "base/format.h"
#include "base/hash.h"
#include "base/log.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "onboarding/internal.h"
#include "onboarding/service.h"
#include "store/profile_layers.h"

namespace kestrova::onboarding {
namespace {

// Returned for an empty token, for a token that is not the open review's, and once a review was
// cancelled, replaced or applied.
const base::Error errNoReview =
    i18n::E("this resume comparison is no longer open; upload the resume again",
            "esta comparação do currículo não está mais aberta; envie o currículo de novo");
const base::Error errNothingToUndo =
    i18n::E("there is no resume import to undo", "não há importação de currículo para desfazer");
const base::Error errChangedSinceImport = i18n::E(
    "your profile changed after the resume import, so it can no longer be undone",
    "seu perfil mudou depois da importação do currículo, então ela não pode mais ser desfeita");

// What a comparison was made from.
struct comparisonRecord {
  profile::Layers Sources;
  profile::Seen Seen;
  std::vector<std::string> Rejected;
};
KESTROVA_JSON(comparisonRecord,
              M("Sources", &Self::Sources),
              M("Seen", &Self::Seen),
              M("Rejected", &Self::Rejected))

// What an undo must find to put the earlier profile back.
struct undoRecord {
  // No value means the layer did not exist, which is kept apart from a layer that exists but is
  // empty.
  std::optional<profile::Profile> User;
  std::optional<profile::Profile> Resume;
  // The stored text itself rather than a parsed form, so it is hashed exactly as the database
  // returns it.
  std::string Seen;
  std::string Rejected;
};
// The hash of this JSON is stored with the undo. Changing a field's name, order or form makes
// imports applied before the change fail the comparison in undoResume, so they can no longer be
// undone.
KESTROVA_JSON(undoRecord,
              M("User", &Self::User),
              M("Resume", &Self::Resume),
              M("Seen", &Self::Seen),
              M("Rejected", &Self::Rejected))

template <class T>
base::Result<std::string> fingerprint(const T& record) {
  TRY_ASSIGN(std::string json, base::json::Marshal(record));
  return base::Sha256Hex(json);
}

std::optional<profile::Profile> layerOf(const profile::Layers& layers, std::string_view source) {
  auto it = layers.find(std::string(source));
  if (it == layers.end()) return std::nullopt;
  return it->second;
}

// A private copy of the chosen file in the files folder, so the review can
// be applied even when the user moves or changes the original meanwhile.
base::Result<std::string> keepResumeCopy(const std::string& data_dir, const std::string& path) {
  auto fail = [](const base::Error& err) {
    return base::Fail(
        i18n::Errorf("keep the resume file: %w", "guardar o arquivo do currículo: %w", err));
  };
  std::string dir = data_dir + "/" + std::string(store::kFilesDir);
  if (base::Status made = base::MkdirAll(dir, 0700); !made) return fail(made.error());
  base::Result<std::string> bytes = base::ReadFile(path);
  if (!bytes) return fail(bytes.error());
  // The random part keeps a new copy from overwriting the one an open review still needs. The
  // extension is carried over: cv.pdf gives .pending-resume-, random hex digits, then .pdf.
  std::string copy = dir + "/.pending-resume-" + base::RandomHex(8) + fileExtension(path);
  if (base::Status written = base::WriteFileAtomic(copy, *bytes, 0600); !written) {
    (void)base::RemoveAll(copy);  // best effort: the failure below is what counts
    return fail(written.error());
  }
  return copy;
}

void removeCopy(const std::string& copy) {
  if (copy.empty()) return;
  // A leftover copy does not change the caller's result, so a failure is only logged.
  if (base::Status gone = base::RemoveAll(copy); !gone) {
    base::Log("resume review: remove the pending copy: " + gone.error().Message());
  }
}

}  // namespace

ResumeReview Service::reviewOf(const pendingResume& review) const {
  return ResumeReview{.Outcome = "review",
                      .Token = review.token,
                      .File = review.name,
                      .Changes = review.changes,
                      .Hidden = review.hidden};
}

// Fills in base, changes and hidden from the stored state; review.next must already be set. Every
// step that can return an error comes before the lists are touched, so an error never leaves them
// half rebuilt. The preview calls it first, and applyResume again when the stored state has moved
// on.
base::Status Service::compareResume(pendingResume& review) {
  TRY_ASSIGN(profile::Layers layers, store::Sources(st()));
  TRY_ASSIGN(profile::Seen seen, loadSeen());
  TRY_ASSIGN(std::vector<std::string> rejected, st().List(kResumeRejectedKey));
  TRY_ASSIGN(review.base, fingerprint(comparisonRecord{layers, seen, rejected}));
  profile::Profile current = profile::Merge(layers, seen);
  // On a first import there is no earlier résumé layer, so the new one is compared against an
  // empty profile.
  profile::Profile previous = layerOf(layers, profile::SourceResume).value_or(profile::Profile{});
  std::set<std::string> rejected_ids(rejected.begin(), rejected.end());
  // A second run gets a review that is already filled, so the old results must go or changes would
  // be listed and counted twice.
  review.changes.clear();
  review.hidden = 0;
  for (profile::Change& c : profile::DiffResume(seen, current, previous, review.next)) {
    // A change the user rejected in an earlier import is counted but not offered again: five
    // differences with two rejected IDs give three changes and a hidden count of 2.
    if (rejected_ids.contains(c.ID)) {
      ++review.hidden;
    } else {
      review.changes.push_back(std::move(c));
    }
  }
  return base::Ok();
}

base::Result<ResumeReview> Service::PreviewResumeImport(const std::string& path) {
  if (path.empty()) return ResumeReview{.Outcome = "cancelled"};
  // Tries the lock instead of waiting, so a second import, apply or undo is refused at once while
  // one is running.
  std::unique_lock lock(busy_, std::try_to_lock);
  if (!lock.owns_lock()) return base::Fail(errImportBusy);
  base::Context ctx = runCtx();
  auto progress = [this](std::string_view word) { emit("resume:status", statusPayload(word)); };

  // The work sits in a lambda so that every early return still reaches the final progress event
  // below.
  base::Result<ResumeReview> result = [&]() -> base::Result<ResumeReview> {
    TRY_ASSIGN(auto extracted, extractResume(ctx, path, progress));
    auto& [text, next] = extracted;
    TRY(ctx.Err());
    // An unreadable résumé is an answer and not an error: it ends with "done", and a review opened
    // earlier stays open. The log gets the text's length and extension, not its content.
    if (!profile::HasContent(next)) {
      base::Logf("resume review: nothing found in %d characters of %s text",
                 static_cast<int64_t>(base::RuneCount(text)), fileExtension(path));
      return ResumeReview{.Outcome = "unreadable", .File = baseName(path)};
    }
    recoverResumeEmail(next, text);
    TRY_ASSIGN(std::string copy, keepResumeCopy(st().Dir(), path));
    pendingResume review{.token = base::RandomHex(16),
                         .copy = copy,
                         .name = baseName(path),
                         .next = std::move(next)};
    // The copy belongs to no review yet, so a failed comparison has to delete it here.
    if (base::Status compared = compareResume(review); !compared) {
      removeCopy(copy);
      return base::Fail(compared.error());
    }
    // The answer is built before the review is moved into review_, as its fields must not be read
    // afterwards.
    ResumeReview answer = reviewOf(review);
    std::string replaced;
    {
      std::lock_guard reviews(reviews_mu_);
      // The earlier review is given up only now that the new one is complete. Its copy is deleted
      // after the lock is released, which keeps file work out of reviews_mu_.
      if (review_) replaced = review_->copy;
      review_ = std::move(review);
    }
    removeCopy(replaced);
    return answer;
  }();
  progress(result ? "done" : "error");
  return result;
}

// An empty token closes whichever review is open, while a token that does not match does nothing.
// It takes reviews_mu_ but not busy_, which lets applyResume call it while busy_ is held.
void Service::CancelResumeImport(std::string_view token) {
  std::string copy;
  {
    std::lock_guard reviews(reviews_mu_);
    if (!review_ || (!token.empty() && review_->token != token)) return;
    copy = review_->copy;
    review_.reset();
  }
  removeCopy(copy);
}

base::Result<ResumeApplyResult> Service::ApplyResumeImport(
    std::string_view token, const std::vector<profile::Decision>& decisions) {
  std::unique_lock lock(busy_, std::try_to_lock);
  if (!lock.owns_lock()) return base::Fail(errImportBusy);
  return applyResume(token, decisions);
}

base::Result<ResumeApplyResult> Service::applyResume(
    std::string_view token, const std::vector<profile::Decision>& decisions) {
  std::optional<pendingResume> found;
  {
    std::lock_guard reviews(reviews_mu_);
    // Works on its own copy, so reviews_mu_ is not held during the database work. Unlike in
    // CancelResumeImport, an empty token matches nothing here.
    if (!token.empty() && review_ && review_->token == token) found = *review_;
  }
  if (!found) return base::Fail(errNoReview);
  pendingResume& review = *found;
  // All decisions are checked before anything is written, so one unknown action refuses the whole
  // request.
  for (const profile::Decision& d : decisions) {
    if (d.Action != profile::kActionAccept && d.Action != profile::kActionReject &&
        d.Action != profile::kActionEdit) {
      return base::Fail(i18n::Errorf("unknown decision %q", "decisão desconhecida %q", d.Action));
    }
  }

  TRY_ASSIGN(profile::Layers layers, store::Sources(st()));
  TRY_ASSIGN(profile::Seen seen, loadSeen());
  TRY_ASSIGN(std::vector<std::string> rejected, st().List(kResumeRejectedKey));
  TRY_ASSIGN(std::string now_base, fingerprint(comparisonRecord{layers, seen, rejected}));
  // The layers, seen record or rejected list changed since the comparison, so the decisions may
  // not fit any more. Nothing is applied; the changes are worked out again and returned under the
  // same token for new decisions.
  if (now_base != review.base) {
    TRY(compareResume(review));
    {
      std::lock_guard reviews(reviews_mu_);
      // The review may have been cancelled since it was copied, as cancelling does not wait for
      // busy_, so it is looked up again before being replaced.
      if (review_ && review_->token == review.token) *review_ = review;
    }
    TRY_ASSIGN(OnboardingState state, getState());
    return ResumeApplyResult{.State = std::move(state), .Outcome = "changed",
                             .Review = reviewOf(review)};
  }

  auto [applied_profile, applied] =
      profile::ApplyChanges(review.changes, decisions, profile::Merge(layers, seen));
  profile::Profile new_user =
      profile::Merge({{std::string(profile::SourceUser), applied_profile}}, {});

  // The seen record is built from the layers other than the user's, with the new résumé already in
  // place of the old, so it fits the layers as they will be saved.
  profile::Layers others = layers;
  others.erase(std::string(profile::SourceUser));
  others[std::string(profile::SourceResume)] = review.next;
  TRY_ASSIGN(std::string new_seen_text, base::json::Marshal(profile::RecordSeen(seen, others)));

  std::set<std::string> listed(rejected.begin(), rejected.end());
  std::map<std::string, profile::Decision> by_id = profile::decisionsByID(decisions);
  // Going through the review's changes rather than the decisions keeps unknown IDs out, and the
  // set prevents duplicates. With a stored, changes b and c, and rejections for b and x, the list
  // becomes a, b.
  for (const profile::Change& c : review.changes) {
    auto d = by_id.find(c.ID);
    if (d != by_id.end() && d->second.Action == profile::kActionReject &&
        listed.insert(c.ID).second) {
      rejected.push_back(c.ID);
    }
  }
  std::string new_rejected_text;
  // An empty list is stored as an empty string, not as "[]". The same text goes into the
  // fingerprint and the database, so the two agree at undo time.
  if (!rejected.empty()) {
    TRY_ASSIGN(new_rejected_text, base::json::Marshal(rejected));
  }

  TRY_ASSIGN(std::string seen_text, st().Get(profile::kSeenStateKey));
  TRY_ASSIGN(std::string rejected_text, st().Get(kResumeRejectedKey));
  TRY_ASSIGN(std::string prefilled_text, st().Get(kExclusionsPrefilledKey));
  // The layers are fingerprinted in their stored form, as the undo will
  // read them back.
  undoRecord after{profile::cloneProfile(new_user), profile::cloneProfile(review.next),
                   new_seen_text, new_rejected_text};
  // Holds the state from before the import, while After identifies the state it leaves behind.
  // Prefilled is restored by an undo but is not part of that fingerprint, so a change to the flag
  // alone does not block one.
  resumeUndo undo{.User = layerOf(layers, profile::SourceUser),
                  .Resume = layerOf(layers, profile::SourceResume),
                  .Seen = seen_text,
                  .Rejected = rejected_text,
                  .Prefilled = prefilled_text};
  TRY_ASSIGN(undo.After, fingerprint(after));
  TRY_ASSIGN(std::string undo_text, base::json::Marshal(undo));

  store::StateChanges state{{std::string(profile::kSeenStateKey), new_seen_text},
                            {std::string(kResumeRejectedKey), new_rejected_text},
                            {std::string(kResumeUndoKey), undo_text}};
  // The flag is written only when it is not yet set and the saved profile has excluded companies;
  // otherwise its key is left untouched.
  if (prefilled_text != "true" && !new_user.Preferences.ExcludedCompanies.empty()) {
    state[std::string(kExclusionsPrefilledKey)] = "true";
  }

  // Reads the private copy, not the user's original path. It runs before the layers are saved, so
  // a file failure leaves the profile as it was.
  base::Result<store::File> kept = store::ImportFile(st(), "resume", review.copy);
  if (!kept) {
    return base::Fail(
        i18n::Errorf("save resume file: %w", "salvar o arquivo do currículo: %w", kept.error()));
  }
  // Layers and bookkeeping go into one call so that they are stored together. An error returns
  // before the review is closed, so the same token can be tried again.
  TRY(store::SaveLayers(st(),
                        {{std::string(profile::SourceResume), review.next},
                         {std::string(profile::SourceUser), new_user}},
                        state));

  // Closes the review and deletes its pending copy, which must wait until the save has succeeded.
  CancelResumeImport(review.token);
  kick();
  refilter();
  suggestInBackground();
  TRY_ASSIGN(OnboardingState now_state, getState());
  return ResumeApplyResult{.State = std::move(now_state), .Outcome = "applied",
                           .Applied = applied};
}

base::Result<OnboardingState> Service::UndoResumeImport() {
  std::unique_lock lock(busy_, std::try_to_lock);
  if (!lock.owns_lock()) return base::Fail(errImportBusy);
  return undoResume();
}

base::Result<OnboardingState> Service::undoResume() {
  TRY_ASSIGN(std::string undo_text, st().Get(kResumeUndoKey));
  // Empty before any import and again after an undo, which clears the key, so only the last import
  // can be undone, and only once.
  if (undo_text.empty()) return base::Fail(errNothingToUndo);
  resumeUndo undo;
  TRY(base::json::Unmarshal(undo_text, undo));

  TRY_ASSIGN(profile::Layers layers, store::Sources(st()));
  TRY_ASSIGN(std::string seen_text, st().Get(profile::kSeenStateKey));
  TRY_ASSIGN(std::string rejected_text, st().Get(kResumeRejectedKey));
  // Must hold the same fields in the same form as the record hashed by applyResume. If the user
  // edited a skill since, the user layer differs, the hashes differ and the undo is refused rather
  // than overwriting that edit.
  TRY_ASSIGN(std::string now_print,
             fingerprint(undoRecord{layerOf(layers, profile::SourceUser),
                                    layerOf(layers, profile::SourceResume), seen_text,
                                    rejected_text}));
  if (now_print != undo.After) return base::Fail(errChangedSinceImport);

  // A layer without a value did not exist before the import and is taken away again. Clearing the
  // undo key in the same call keeps the record from outliving the state it describes.
  TRY(store::SaveLayers(st(),
                        {{std::string(profile::SourceUser), undo.User},
                         {std::string(profile::SourceResume), undo.Resume}},
                        {{std::string(kResumeUndoKey), ""},
                         {std::string(profile::kSeenStateKey), undo.Seen},
                         {std::string(kResumeRejectedKey), undo.Rejected},
                         {std::string(kExclusionsPrefilledKey), undo.Prefilled}}));
  kick();
  refilter();
  return getState();
}

}  // namespace kestrova::onboarding
