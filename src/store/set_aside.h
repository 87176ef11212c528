#pragma once
// Set-aside kinds and labels: a job that screening set aside keeps one
// English sentence (filtered_reason while "filtered", skip_reason while
// "skipped"); the user interface is given a kind to group and filter by and
// a short label in the interface language.
#include <string>
#include <string_view>

struct sqlite3;

namespace kestrova::store {

struct Aside {
  // "", "skipped", "closed", "ai", "company", "work_mode", "seniority",
  // "talent_pool", "location", "role", "stale", "language", "residence",
  // "affirmative", "pcd" or "other".
  std::string Kind;
  std::string Label;

  friend bool operator==(const Aside&, const Aside&) = default;
};

// The kind and the label in the current interface language.
Aside SetAside(std::string_view status, std::string_view filtered_reason,
               std::string_view skip_reason);
// The kind and the English label. Reasons are only read for the statuses
// "skipped" and "filtered"; any other status gives an empty kind and label.
Aside setAsideEN(std::string_view status, std::string_view filtered_reason,
                 std::string_view skip_reason);
// An English label in the current interface language ("pt-BR" translates
// the known labels; anything else is returned unchanged).
std::string localizeAside(std::string_view label);

// Registers the deterministic SQL function set_aside_kind(status,
// filtered_reason, skip_reason) → kind text on a connection. Text and blob
// arguments are read as text; NULL and numbers count as empty text.
// Returns the engine's result code.
int registerSetAsideKind(sqlite3* db);

}  // namespace kestrova::store
