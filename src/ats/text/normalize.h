#pragma once
// Pure normalisers every board reader shares: comparison forms of company
// names, dates, pay text, place texts and host names. None keeps state and
// none fails: bad input gives an empty or zero result.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "ats/text/norm_text.h"
#include "base/time.h"
#include "jobs/job.h"

namespace kestrova::ats {

// The comparison form of a company name: every "." removed, normText, then
// trailing legal suffixes ("inc", "llc", "ltda", ...) dropped while more than
// one word remains. "Acme Ltda." -> "acme"; "Co" -> "co".
std::string NormalizeCompany(std::string_view company);

// A time in UTC from RFC 3339 (offset with or without colon), "date time
// ZONE", or a bare date (midnight UTC); the zero time when nothing reads.
base::Time parseTime(std::string_view text);

// Amounts and currency from free pay text ("$50K - $70K", "R$ 5.000"),
// without Interval; nullopt when no amount reads or the first is 0.
std::optional<jobs::Compensation> parseMoneyRange(std::string_view text);

// A number text with a decimal point and no thousands separators:
// "1.234,56" -> "1234.56", "1,234" -> "1234", "3.5" -> "3.5", "100.000" ->
// "100000".
std::string normAmount(std::string_view number);

// "hour", "month" or "year" named in the text (English and Portuguese
// words), else "".
std::string normInterval(std::string_view text);

// normInterval of text; when it names none, "hour" for an amount between 1
// and 999, else "year".
std::string intervalFromText(std::string_view text, int64_t amount);

// The first text that is not empty after trimming, trimmed; "" when none.
std::string firstNonEmpty(std::initializer_list<std::string_view> texts);

// One place text: the parts trimmed, empty ones and ones equal (ignoring
// case) to the part taken just before skipped, joined with ", ".
std::string joinPlace(std::initializer_list<std::string_view> parts);

// The host lower-cased with one trailing "." removed.
std::string normHost(std::string_view host);

}  // namespace kestrova::ats
