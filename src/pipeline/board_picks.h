#pragma once
// Board picks: the job boards the backend chooses for the user from a
// summary of the profile, the user's searches and the learned boards. The
// answer is cached under a fingerprint of the request and asked again only
// when the request changed or the answer is a day old, with a back-off
// after failures. Picks are merged into the board list whenever the
// settings are read; they are never stored among the user's boards.
//
//   BoardPicker picker({.Store = store, .Picks = hook, .Now = now});
//   options.Picks = picker.func();
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ats/text/board_records.h"
#include "ats/text/picks.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/time.h"
#include "pipeline/service.h"
#include "pipeline/settings.h"
#include "pipeline/title_book.h"  // signedOut
#include "profile/profile.h"
#include "store/board_knowledge.h"
#include "store/store.h"

namespace kestrova::pipeline {

inline constexpr base::Duration kPicksFresh = 24 * base::Hour;
inline constexpr base::Duration kPicksTimeout = 10 * base::Second;
inline constexpr base::Duration kPicksBackoff = 5 * base::Minute;
inline constexpr base::Duration kPicksUnsupportedBackoff = 15 * base::Minute;

using PicksHook = std::function<base::Result<ats::PicksResponse>(const base::Context&,
                                                                 const ats::PicksRequest&)>;

struct PicksOptions {
  store::Store* Store = nullptr;
  PicksHook Picks;  // none: no picks are asked for
  std::function<base::Time()> Now;
  // The learned boards sent with every request; none: none are sent.
  std::function<std::vector<ats::PickLearned>()> Learned;
  // Told the backend's title classifier version of every answer.
  std::function<void(const std::string&)> NoteClassifierVersion;
};

// The SHA-256 of the request's JSON, 64 lower-case hex digits.
std::string fingerprint(const ats::PicksRequest& request);
// Marks the boards of a record written before automatic boards existed.
Settings migrateBoards(Settings s);

class BoardPicker {
 public:
  explicit BoardPicker(PicksOptions o) : o_(std::move(o)) {}

  ats::PicksRequest picksRequest(const profile::Profile& p, const Settings& s);
  std::pair<store::PicksCache, bool> lastPicks();
  void refreshPicks(const base::Context& ctx, const profile::Profile& p, const Settings& s);
  std::pair<pickSet, BoardPicks> pickOf(const profile::Profile& p, const Settings& s);
  // For the Service's options: a refresh, then the picks of the settings.
  PickFunc func();

 private:
  PicksOptions o_;
  std::mutex ask_;
  std::mutex mu_;
  bool loaded_ = false;
  store::PicksCache cache_;
  bool has_ = false;
  std::string failedFP_;
  base::Time failedAt_;
  base::Duration failWait_{};
};

}  // namespace kestrova::pipeline
