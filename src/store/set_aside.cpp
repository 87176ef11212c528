/*
 * Turns the stored English reason of a set-aside job into a kind and a short label. setAsideEN
 * picks the reason by status and hands it to skipLabel or filteredAside, which falls back to
 * ats::ExplainReason. SetAside then translates the label, while the SQL function returns the kind
 * from setAsideEN, so its result does not depend on the interface language.
 */
#include "store/set_aside.h"

#include <sqlite3.h>

#include <array>
#include <utility>

#include "ats/text/set_aside_labels.h"
#include "base/text.h"
#include "i18n/i18n.h"

namespace kestrova::store {
namespace {

// The prefix match is case-sensitive: "dealbreaker: x" gives "Dealbreaker · x", but "Dealbreaker:
// x" gives "Skipped · Dealbreaker: x".
std::string skipLabel(std::string_view reason) {
  std::string r = base::TrimSpace(reason);
  if (r.empty() || r == "skipped by user") return "Skipped";
  constexpr std::string_view kDeal = "dealbreaker";
  if (r.starts_with(kDeal)) {
    std::string_view rest = std::string_view(r).substr(kDeal.size());
    if (rest.starts_with(':')) rest.remove_prefix(1);
    std::string detail = base::TrimSpace(rest);
    if (detail.empty()) return "Dealbreaker";
    return "Dealbreaker · " + detail;
  }
  return "Skipped · " + r;
}

Aside explain(std::string_view reason) {
  ats::ReasonLabel l = ats::ExplainReason(reason);
  return Aside{std::move(l.Code), std::move(l.Label)};
}

Aside filteredAside(std::string_view reason) {
  std::string r = base::TrimSpace(reason);
  // These two whole sentences must be tested before the general "Filtered: " prefix, which they
  // also carry.
  if (r == "Filtered: the posting is closed") return {"closed", "Posting closed"};
  if (r == "Filtered: the posting expired") return {"closed", "Expired"};
  constexpr std::string_view kAI = "Filtered by AI: ";
  if (r.starts_with(kAI)) {
    return {"ai", "AI: " + base::TrimSpace(std::string_view(r).substr(kAI.size()))};
  }
  constexpr std::string_view kRule = "Filtered: ";
  if (r.starts_with(kRule)) {
    std::string rule = base::TrimSpace(std::string_view(r).substr(kRule.size()));
    std::string label = ats::Capitalize(rule);
    // Keywords are sought in a lowercase copy; the label keeps the rule's own spelling apart from
    // its first letter.
    std::string lower = base::ToLower(rule);
    if (lower.find("excluded companies") != std::string::npos) return {"company", label};
    if (lower.find("you want remote work") != std::string::npos ||
        lower.find("you want to work on-site") != std::string::npos) {
      return {"work_mode", label};
    }
    if (lower.find("seniority") != std::string::npos) return {"seniority", label};
    Aside a = explain(rule);
    if (a.Kind == "other") return {"other", label};
    return a;
  }
  return explain(r);
}

// The view points into memory SQLite owns, so it must not be kept after the function call. The
// type is checked first because sqlite3_value_text would turn the number 42 into the text "42".
std::string_view ArgText(sqlite3_value* v) {
  int type = sqlite3_value_type(v);
  if (type != SQLITE_TEXT && type != SQLITE_BLOB) return {};
  const unsigned char* p = type == SQLITE_TEXT ? sqlite3_value_text(v)
                                               : static_cast<const unsigned char*>(sqlite3_value_blob(v));
  int n = sqlite3_value_bytes(v);
  if (p == nullptr || n <= 0) return {};
  return std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
}

void SetAsideKindFunc(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc != 3) {
    sqlite3_result_error(ctx, "set_aside_kind: wants 3 arguments", -1);
    return;
  }
  // No exception may cross SQLite's C frames, so each becomes an SQL error.
  try {
    Aside a = setAsideEN(ArgText(argv[0]), ArgText(argv[1]), ArgText(argv[2]));
    // SQLITE_TRANSIENT makes SQLite copy the text, as a is destroyed on leaving this block.
    sqlite3_result_text64(ctx, a.Kind.data(), a.Kind.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(ctx);
  } catch (...) {
    sqlite3_result_error(ctx, "set_aside_kind: internal error", -1);
  }
}

}  // namespace

Aside setAsideEN(std::string_view status, std::string_view filtered_reason,
                 std::string_view skip_reason) {
  if (status == "skipped") return {"skipped", skipLabel(skip_reason)};
  if (status == "filtered") return filteredAside(filtered_reason);
  return {};
}

std::string localizeAside(std::string_view label) { return ats::LocalizeReasonLabel(label); }

Aside SetAside(std::string_view status, std::string_view filtered_reason,
               std::string_view skip_reason) {
  Aside a = setAsideEN(status, filtered_reason, skip_reason);
  a.Label = localizeAside(a.Label);
  return a;
}

// SQLITE_DETERMINISTIC allows use in index expressions. An index built that way stores the kinds,
// so changing how they are chosen calls for a REINDEX.
int registerSetAsideKind(sqlite3* db) {
  return sqlite3_create_function_v2(db, "set_aside_kind", 3,
                                    SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                    nullptr, SetAsideKindFunc, nullptr, nullptr, nullptr);
}

}  // namespace kestrova::store
