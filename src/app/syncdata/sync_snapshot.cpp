/*
 * Reads, hashes, compares and merges snapshots of the synced profile. Incoming bytes pass through
 * parseSnapshot, which checks the format and takes auto mode out; keepLocalMode puts that mode
 * back where this device already had it. When two snapshots disagree, fillConflict describes both
 * sides and tries mergeSnapshots to learn whether they can be joined. Merging works on JSON
 * values, and one clash between two filled values fails the whole merge.
 */
#include "app/syncdata/sync_snapshot.h"

#include <algorithm>
#include <array>

#include "base/hash.h"
#include "i18n/i18n.h"

namespace kestrova::app {

std::span<const std::string> syncedKeys() {
  // Static, so the returned span stays valid. The size is fixed at 12: a longer list does not
  // compile, and a shorter one leaves empty keys at its end.
  static const std::array<std::string, 12> keys = {
      "profile.seen",
      "exclusions_prefilled",
      "review.dismissedGaps",
      "profile.resumeRejected",
      "onboarding.skipped.linkedin",
      "onboarding.skipped.resume",
      "onboarding.completed",
      "onboarding.step",
      "onboarding.furthestStep",
      "bank.deleted",
      "bank.lastInterviewAt",
      "pipeline.settings",
  };
  return keys;
}

namespace {

// The parts of a snapshot that its hash covers. Format and Merged are left out, so a change in
// those alone keeps the hash.
struct hashedDoc {
  profile::Layers Sources;
  std::vector<bank::Achievement> Achievements;
  // An ordered map, so the order in which keys were added does not affect the hash.
  std::map<std::string, std::string> State;
};
// These names are part of the hashed text; renaming one changes the hash of the same data.
KESTROVA_JSON(hashedDoc, M("sources", &Self::Sources), M("achievements", &Self::Achievements),
              M("state", &Self::State))

}  // namespace

std::string Snapshot::hash() const {
  hashedDoc d{Sources, Achievements, State};
  base::Result<std::string> text = base::json::Marshal(d);
  return base::Sha256Hex(text ? *text : std::string());
}

void dropAutoMode(profile::Layers& layers) {
  for (auto& [source, p] : layers) {
    (void)source;
    if (p.Automation.Mode == "auto") p.Automation.Mode = "companion";
  }
}

base::Result<Snapshot> parseSnapshot(std::string_view bytes) {
  Snapshot s;
  if (base::Status read = base::json::Unmarshal(bytes, s); !read) {
    return base::Fail(i18n::Errorf("the synced profile is unreadable: %w",
                                   "não foi possível ler o perfil sincronizado: %w", read.error()));
  }
  if (s.Format != kSnapshotFormat) {
    return base::Fail(i18n::Errorf(
        "the synced profile was saved by a newer version of Kestrova (format %d): update the app",
        "o perfil sincronizado foi salvo por uma versão mais nova da Kestrova (formato %d): "
        "atualize o app",
        s.Format));
  }
  // Merged holds its own copy of the mode, so both places are changed. A downloaded snapshot
  // therefore cannot switch a device to auto.
  dropAutoMode(s.Sources);
  if (s.Merged.Automation.Mode == "auto") s.Merged.Automation.Mode = "companion";
  return s;
}

// The mode follows this device, the rest follows incoming. With local in auto and an incoming user
// layer in "companion", the result's user layer is "auto"; with local in "companion" and incoming
// in "auto", it is "companion".
profile::Layers keepLocalMode(const profile::Layers& incoming, const profile::Layers& local) {
  profile::Layers out = incoming;
  dropAutoMode(out);
  if (profile::Merge(local, profile::Seen{}).Automation.Mode != "auto") return out;
  auto user = out.find(std::string(profile::SourceUser));
  // Without a user layer there is nowhere to keep the choice; none is created, and auto stays off.
  if (user == out.end()) return out;
  profile::Automation& a = user->second.Automation;
  // Defaults go in first, because setting Mode alone would leave the other automation fields
  // blank.
  if (a.IsZero()) a = profile::Automation::Defaults();
  a.Mode = "auto";
  return out;
}

// ---- the conflict record ----

bool isZeroJSON(const base::json::Value& v) {
  switch (v.type()) {
    case base::json::Value::value_t::null:
      return true;
    case base::json::Value::value_t::boolean:
      return !v.get<bool>();
    case base::json::Value::value_t::number_integer:
    case base::json::Value::value_t::number_unsigned:
    case base::json::Value::value_t::number_float:
      return v.get<double>() == 0;
    case base::json::Value::value_t::string:
      return v.get_ref<const std::string&>().empty();
    case base::json::Value::value_t::array:
      // Only the length counts for an array, so [0] is filled, while the object {"a":0} is empty
      // because its one member is.
      return v.empty();
    case base::json::Value::value_t::object:
      // Recursive, and true for an object without members.
      return std::all_of(v.begin(), v.end(), [](const base::json::Value& m) { return isZeroJSON(m); });
    default:
      return false;
  }
}

SyncSummary syncSummary(const Snapshot& s) {
  return SyncSummary{
      .Experiences = static_cast<int64_t>(s.Merged.Experience.size()),
      .Education = static_cast<int64_t>(s.Merged.Education.size()),
      .Skills = static_cast<int64_t>(s.Merged.Skills.size()),
      .Answers = static_cast<int64_t>(s.Merged.Answers.size()),
      .Preferences = filledFields(s.Merged.Preferences),
      .Bank = static_cast<int64_t>(s.Achievements.size()),
  };
}

namespace {

// Two parts' JSON texts, compared byte for byte; a part that cannot be
// written counts as equal.
template <class T>
bool sameText(const T& a, const T& b) {
  base::Result<std::string> x = base::json::Marshal(a);
  base::Result<std::string> y = base::json::Marshal(b);
  if (!x || !y) return true;
  return *x == *y;
}

}  // namespace

// Looks at the merged profile and the achievements only; snapshots that differ just in Sources or
// State give an empty list.
std::vector<std::string> differences(const Snapshot& local, const Snapshot& account) {
  const profile::Profile& l = local.Merged;
  const profile::Profile& a = account.Merged;
  std::vector<std::string> out;
  if (!sameText(l.Basics, a.Basics)) out.emplace_back("basics");
  if (!sameText(l.Experience, a.Experience)) out.emplace_back("experience");
  if (!sameText(l.Education, a.Education)) out.emplace_back("education");
  if (!sameText(l.Skills, a.Skills)) out.emplace_back("skills");
  if (!sameText(l.Answers, a.Answers)) out.emplace_back("answers");
  // Automation has no name of its own in the list and is reported as "preferences".
  if (!sameText(l.Preferences, a.Preferences) || !sameText(l.Automation, a.Automation)) {
    out.emplace_back("preferences");
  }
  if (!sameText(local.Achievements, account.Achievements)) out.emplace_back("bank");
  return out;
}

void fillConflict(SyncConflict& c, std::string_view base, std::string_view user,
                  std::string_view device_name, const Snapshot& local, const Snapshot& account,
                  const syncState& state) {
  c.Local = syncSummary(local);
  c.Server = syncSummary(account);
  c.Differences = differences(local, account);
  // Puts the names in alphabetical order: basics, skills, bank becomes bank, basics, skills.
  std::sort(c.Differences.begin(), c.Differences.end());
  // ServerDevice is read but not set here, so the caller fills it beforehand. An empty name never
  // counts as this device.
  c.ServerIsThisDevice = !c.ServerDevice.empty() && c.ServerDevice == device_name;
  c.LocalOS = "Linux";
  // Tested first, so a sync state kept for another user or base wins over its hash. Otherwise a
  // stored hash means both sides changed, and without one the common starting point is unknown.
  if (!state.UserID.empty() && (state.UserID != user || state.Base != base)) {
    c.Cause = "other_account";
  } else if (!state.Hash.empty()) {
    c.Cause = "both_changed";
  } else {
    c.Cause = "unknown_base";
  }
  // Runs the full merge and keeps only its verdict.
  c.CanMerge = mergeSnapshots(local, account).second;
}

// ---- merge ----

std::pair<base::json::Value, bool> mergeJSON(const base::json::Value& a, const base::json::Value& b) {
  if (a == b) return {a, true};
  // An empty side gives way to the other: 0 and 5 give 5, and false and true give true, whichever
  // side they are on.
  if (isZeroJSON(a)) return {b, true};
  if (isZeroJSON(b)) return {a, true};
  if (a.is_object() && b.is_object()) {
    base::json::Value out = a;
    for (const auto& [key, value] : b.items()) {
      auto have = out.find(key);
      if (have == out.end()) {
        out[key] = value;
        continue;
      }
      auto [merged, ok] = mergeJSON(*have, value);
      // A clash at any depth fails each level above it; the null beside false is no result.
      if (!ok) return {nullptr, false};
      *have = std::move(merged);
    }
    return {out, true};
  }
  if (a.is_array() && b.is_array()) {
    // Keeps the order of a, then adds what b has and out lacks: [1,2] and [2,3] give [1,2,3].
    // Elements are compared whole, so two versions of one entry both stay.
    base::json::Value out = a;
    for (const base::json::Value& e : b) {
      if (std::find(out.begin(), out.end(), e) == out.end()) out.push_back(e);
    }
    return {out, true};
  }
  // Two filled values that differ, such as 1 and 2, or that have different types.
  return {nullptr, false};
}

// Joins Sources, Achievements and State; the first clash returns an empty snapshot and false.
// Merged is not filled in the result.
std::pair<Snapshot, bool> mergeSnapshots(const Snapshot& local, const Snapshot& account) {
  Snapshot out;
  out.Format = kSnapshotFormat;
  auto [layers, ok] = mergeJSON(toAny(local.Sources), toAny(account.Sources));
  if (!ok) return {Snapshot{}, false};

  // The first achievement with an id stays; a later one must be the same.
  std::map<std::string, base::json::Value> seen;
  for (const std::vector<bank::Achievement>* list : {&local.Achievements, &account.Achievements}) {
    for (const bank::Achievement& a : *list) {
      base::json::Value any = toAny(a);
      // emplace keeps the entry already there. Local runs first, so ids 1,2 and 2,3 give 1,2,3 if
      // both versions of 2 are equal.
      auto [it, fresh] = seen.emplace(a.ID, any);
      if (fresh) {
        out.Achievements.push_back(a);
      } else if (it->second != any) {
        return {Snapshot{}, false};
      }
    }
  }

  out.State = account.State;
  for (const auto& [key, value] : local.State) {
    auto have = out.State.find(key);
    // A missing or empty value takes the local one, so "" and "x" give "x" from either side; "x"
    // and "y" fail the merge below.
    if (have == out.State.end() || have->second.empty()) {
      out.State[key] = value;
    } else if (have->second != value && !value.empty()) {
      return {Snapshot{}, false};
    }
  }

  // The merged layers are a plain JSON value and pass through text to become typed again; a shape
  // that Sources cannot read fails the merge.
  base::Result<std::string> text = base::json::Marshal(layers);
  if (!text) return {Snapshot{}, false};
  if (!base::json::Unmarshal(*text, out.Sources)) return {Snapshot{}, false};
  return {std::move(out), true};
}

}  // namespace kestrova::app
