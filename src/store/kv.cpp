// Key/value state in app_state: one text value per key; absent and empty
// read the same ("not set").
#include "base/json.h"
#include "store/store.h"

namespace kestrova::store {

base::Result<std::string> Store::Get(std::string_view key) {
  std::string value;
  TRY(QueryRow("SELECT value FROM app_state WHERE key = ?", {key}, [&](const Row& r) {
    value = r.Text(0);
    return base::Ok();
  }));
  return value;
}

base::Status Store::Set(std::string_view key, std::string_view value) {
  TRY(Exec("INSERT INTO app_state (key, value) VALUES (?, ?) "
           "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
           {key, value}));
  return base::Ok();
}

base::Result<std::vector<std::string>> Store::List(std::string_view key) {
  TRY_ASSIGN(std::string value, Get(key));
  std::vector<std::string> out;
  if (value.empty()) return out;
  base::Status s = base::json::Unmarshal(value, out);
  if (!s) return base::Fail(stateError(key, s.error()));
  return out;
}

// One upsert, so concurrent callers cannot lose an item: the item is
// appended only when no text element of the stored list equals it. A stored
// empty value counts as not set and becomes [item].
base::Status Store::AddToList(std::string_view key, std::string_view item) {
  TRY(Exec(R"sql(
INSERT INTO app_state (key, value) VALUES (?1, json_array(?2))
ON CONFLICT (key) DO UPDATE SET value =
  CASE WHEN app_state.value = '' THEN json_array(?2)
       ELSE json_insert(app_state.value, '$[#]', ?2) END
WHERE NOT EXISTS (
  SELECT 1 FROM json_each(CASE WHEN app_state.value = '' THEN '[]' ELSE app_state.value END) e
  WHERE e.type = 'text' AND e.value = ?2)
)sql",
           {key, item}));
  return base::Ok();
}

}  // namespace kestrova::store
