#pragma once
// The numbered migrations that build the database layout. user_version
// counts the ones applied; a file with a higher number than the list holds
// was written by a newer program and is refused.
//
// Migrations are never edited once released: a layout change is a new text
// appended to the list.
#include <string_view>

#include "store/store.h"

namespace kestrova::store {

// The text of the migration that is run in code (adds the denormalised job
// columns only where missing, then the screening index).
inline constexpr std::string_view kFastStoreMarker =
    "-- faststore: denormalized relevance, details_pending, is_linkedin and covering index";

// The program's migrations, in order (migration n is element n - 1).
MigrationList Migrations();

// The schema version a fully migrated database has.
inline size_t SchemaVersion() { return Migrations().size(); }

}  // namespace kestrova::store
