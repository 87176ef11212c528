// A profile snapshot received from the account's copy: reading it, its hash,
// the merge with itself and with an empty side, and the auto-mode rule of a
// restore.
#include "app/syncdata/sync_snapshot.h"
#include "fuzz.h"

using namespace kestrova;
using kestrova::fuzz::Check;

KESTROVA_FUZZ_TARGET {
  base::Result<app::Snapshot> s = app::parseSnapshot(fuzz::Text(data, size));
  if (!s) return 0;
  Check(s->Format == 1, "only format 1 is read");
  for (const auto& [source, p] : s->Sources) {
    (void)source;
    Check(p.Automation.Mode != "auto", "auto mode never arrives");
  }
  std::string h = s->hash();
  Check(h.size() == 64, "the hash is 64 hex digits");
  // What is written reads back to the same content.
  base::Result<std::string> text = base::json::Marshal(*s);
  Check(static_cast<bool>(text), "a read snapshot can be written");
  base::Result<app::Snapshot> again = app::parseSnapshot(*text);
  Check(again && again->hash() == h, "writing and reading keeps the hash");
  auto [self, ok] = app::mergeSnapshots(*s, *s);
  if (ok) (void)self.hash();
  (void)app::mergeSnapshots(*s, app::Snapshot{});
  (void)app::differences(*s, app::Snapshot{});
  (void)app::syncSummary(*s);
  profile::Layers kept = app::keepLocalMode(s->Sources, s->Sources);
  Check(kept.size() == s->Sources.size(), "the auto-mode rule keeps every layer");
  return 0;
}
