// The start-up repairs that run on every opening. Each reads all its rows
// first (the result set is closed before anything is written) and writes in
// one transaction.
#include <string>
#include <utility>
#include <vector>

#include "ats/text/dedupe.h"
#include "ats/text/gupy_text.h"
#include "base/json.h"
#include "jobs/job.h"
#include "store/store.h"

namespace kestrova::store {

// Fills the duplicate key of every job that has none. A row whose JSON is
// not a posting keeps its empty key and is looked at again next time.
base::Status Store::backfillDedupeKeys() {
  std::vector<std::pair<std::string, std::string>> keys;  // id, key
  TRY(Query("SELECT id, json FROM jobs WHERE dedupe_key = ''", {}, [&](const Row& r) {
    jobs::Job job;
    if (!base::json::Unmarshal(r.TextView(1), job)) return base::Ok();
    keys.emplace_back(r.Text(0), ats::DedupeKey(job));
    return base::Ok();
  }));
  if (keys.empty()) return base::Ok();
  return WithTx([&](Tx& tx) -> base::Status {
    for (const auto& [id, key] : keys) {
      TRY(tx.Exec("UPDATE jobs SET dedupe_key = ? WHERE id = ?", {key, id}));
    }
    return base::Ok();
  });
}

// Cleans every stored Gupy description once; the marker is written even
// when nothing changed, and only together with the cleaned texts.
base::Status Store::normalizeGupyDescriptions() {
  TRY_ASSIGN(std::string done, Get(kGupyCleanKey));
  if (!done.empty()) return base::Ok();
  std::vector<std::pair<std::string, std::string>> cleaned;  // id, text
  TRY(Query(R"sql(
SELECT id, CASE WHEN json_type(json, '$.descriptionText') = 'text'
                THEN json_extract(json, '$.descriptionText') ELSE '' END
FROM jobs
WHERE CASE WHEN json_valid(json) THEN json_extract(json, '$.source') END = 'gupy'
)sql",
            {}, [&](const Row& r) {
              std::string_view stored = r.TextView(1);
              std::string text = ats::GupyText(stored);
              if (text != stored) cleaned.emplace_back(r.Text(0), std::move(text));
              return base::Ok();
            }));
  return WithTx([&](Tx& tx) -> base::Status {
    for (const auto& [id, text] : cleaned) {
      TRY(tx.Exec("UPDATE jobs SET json = json_set(json, '$.descriptionText', ?) WHERE id = ?",
                  {text, id}));
    }
    TRY(tx.Exec("INSERT INTO app_state (key, value) VALUES (?, '1') "
                "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                {kGupyCleanKey}));
    return base::Ok();
  });
}

}  // namespace kestrova::store
