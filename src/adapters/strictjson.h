#pragma once
// Strict reading of the adapter distribution's documents (catalog, catalog
// timestamp, recipe). On top of the strict member-table decoder it refuses
// what a lenient reader would quietly accept: keys that are not the exact
// field names (also "ID" for "id"), keys that differ only in letter case,
// keys outside printable ASCII, nesting deeper than 64 levels, any trailing
// value or data, and invalid UTF-8.
//
// The exact keys of each record come from its KESTROVA_JSON member table
// (SchemaOf<T>), built once per type and kept for the life of the process.
//
//   TRY(adapters::decodeStrictJSON(bytes, 262144, doc));
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "base/errors.h"
#include "base/json.h"

namespace kestrova::adapters {

// Deepest nesting level a value may sit at (the whole document is level 0).
inline constexpr int kMaxJSONDepth = 64;

// What the structure pass expects of one value.
struct Schema {
  enum class Kind { kOpaque, kRecord, kList, kMap };
  Kind kind = Kind::kOpaque;
  const Schema* elem = nullptr;                            // list and map elements
  std::unordered_map<std::string, const Schema*> fields;  // a record's exact keys
};

namespace detail {

template <class T>
Schema BuildSchema();

}  // namespace detail

// The schema of a record type (or list, map, optional); cached per type.
// C++ makes the first initialisation of the static thread-safe.
template <class T>
const Schema* SchemaOf() {
  static const Schema schema = detail::BuildSchema<T>();
  return &schema;
}

namespace detail {

template <class C, class Table>
void AddMembers(Schema& s, const Table& table, bool embedded_pass);

template <class C, class M>
void AddMember(Schema& s, const base::json::Member<C, M>& m, bool embedded_pass) {
  if (!embedded_pass) s.fields.emplace(std::string(m.key), SchemaOf<M>());
}

template <class C, class E>
void AddMember(Schema& s, const base::json::Embedded<C, E>&, bool embedded_pass) {
  if (!embedded_pass) return;
  // An embedded record contributes its keys; the outer record's keys win.
  const Schema* inner = SchemaOf<E>();
  for (const auto& [k, v] : inner->fields) s.fields.emplace(k, v);
}

template <class T>
Schema BuildSchema() {
  using U = std::remove_cvref_t<T>;
  using base::json::detail::IsOptional, base::json::detail::IsStringMap, base::json::detail::IsVector;
  Schema s;
  if constexpr (base::json::detail::HookType<U> || std::same_as<U, std::vector<uint8_t>>) {
    // Reads itself (versions, byte texts): walked for the generic rules only.
  } else if constexpr (IsOptional<U>::value) {
    return BuildSchema<typename U::value_type>();
  } else if constexpr (IsVector<U>::value) {
    s.kind = Schema::Kind::kList;
    s.elem = SchemaOf<typename U::value_type>();
  } else if constexpr (IsStringMap<U>::value) {
    s.kind = Schema::Kind::kMap;
    s.elem = SchemaOf<typename U::mapped_type>();
  } else if constexpr (base::json::detail::RecordType<U>) {
    s.kind = Schema::Kind::kRecord;
    static constexpr auto table = base::json::detail::TableOf<U>();
    std::apply([&](const auto&... m) { (AddMember(s, m, false), ...); }, table.members);
    std::apply([&](const auto&... m) { (AddMember(s, m, true), ...); }, table.members);
  }
  return s;
}

}  // namespace detail

// The structure pass alone: the document as one value of the given schema,
// then nothing but white space.
base::Status checkJSONStructure(std::string_view data, const Schema* schema);

// The size, UTF-8 and structure checks, in that order.
base::Status checkStrictDocument(std::string_view data, size_t limit, const Schema* schema);

// Reads data (at most limit bytes) into target strictly. Stops at the first
// failure; the target may be partly filled after a decoder failure.
template <class T>
base::Status decodeStrictJSON(std::string_view data, size_t limit, T& target) {
  TRY(checkStrictDocument(data, limit, SchemaOf<T>()));
  return base::json::Unmarshal(data, target, base::json::Options::Strict());
}

}  // namespace kestrova::adapters
