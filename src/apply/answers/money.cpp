#include "apply/answers/money.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

#include "apply/answers/label.h"
#include "base/regex.h"
#include "base/text.h"

namespace kestrova::apply {
namespace {

const base::Regex& amountPattern() {
  static const base::Regex re = base::Regex::MustCompile(R"(\d[\d.,\s]*)");
  return re;
}
const base::Regex& groupedThousands() {
  static const base::Regex re = base::Regex::MustCompile(R"(^\d{1,3}([.,\s]\d{3})+$)");
  return re;
}
const base::Regex& thousandsSuffix() {
  static const base::Regex re = base::Regex::MustCompile(R"((?i)\d\s*k\b)");
  return re;
}
const base::Regex& currencyCode() {
  static const base::Regex re = base::Regex::MustCompile(
      R"(\b(USD|EUR|GBP|BRL|CAD|AUD|CHF|JPY|INR|MXN|ARS|CLP|COP|PEN|UYU|PLN|SEK|NOK|DKK|ISK|CZK|HUF|RON|BGN|ZAR|NZD|SGD|HKD|ILS|AED|CNY|KRW|TWD|IDR|MYR|THB|VND|UAH)\b)");
  return re;
}
// The whole part of an amount whose decimals follow the other separator:
// digits grouped in threes by "." or by ",".
const base::Regex& dotGroups() {
  static const base::Regex re = base::Regex::MustCompile(R"(^\d{1,3}(?:\.\d{3})*$)");
  return re;
}
const base::Regex& commaGroups() {
  static const base::Regex re = base::Regex::MustCompile(R"(^\d{1,3}(?:,\d{3})*$)");
  return re;
}

constexpr std::array<std::string_view, 14> kNumericOnlyPhrases = {
    "numeric",      "numerical",      "numbers only",    "only numbers", "number only",
    "only the number", "no currency", "without currency", "numerico",    "apenas numeros",
    "somente numeros", "sem moeda",   "solo numeros",    "sin moneda"};

constexpr std::string_view kBlankish = " \t\n\v\f\r";

// Pages and number formatters put no-break (U+00A0) and narrow no-break
// (U+202F) spaces between thousands; they are blanks to the amount.
std::string plainBlanks(std::string_view text) {
  std::string s(text);
  if (s.find("\u00a0") != std::string::npos) s = base::ReplaceAll(s, "\u00a0", " ");
  if (s.find("\u202f") != std::string::npos) s = base::ReplaceAll(s, "\u202f", " ");
  return s;
}

std::string without(std::string_view s, std::string_view drop) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (drop.find(c) == std::string_view::npos) out += c;
  }
  return out;
}

// An amount holding both "." and ",": the last of them is the decimal mark
// when one or two digits follow it and the digits before it are grouped in
// threes by the other one (‘7.500,00’, ‘1,500.50’). The amount as a decimal
// number with "." as the point, or "" when it does not read so.
std::string mixedSeparators(std::string_view amount) {
  const size_t mark = amount.find_last_of(".,");
  std::string_view decimals = amount.substr(mark + 1);
  if (decimals.empty() || decimals.size() > 2) return "";
  for (char c : decimals) {
    if (c < '0' || c > '9') return "";
  }
  std::string_view whole = amount.substr(0, mark);
  const base::Regex& groups = amount[mark] == ',' ? dotGroups() : commaGroups();
  if (!groups.FullMatch(whole)) return "";
  return without(whole, ".,") + "." + std::string(decimals);
}

}  // namespace

std::string amountText(std::string_view text) {
  const std::string plain = plainBlanks(text);
  std::optional<std::string_view> m = amountPattern().Find(plain);
  if (!m) return "";
  // Blanks, dots and commas after the last digit belong to the sentence,
  // not to the amount (‘approx. 3,500.’, ‘3.500 ,’).
  const size_t last_digit = m->find_last_of("0123456789");
  std::string amount(m->substr(0, last_digit + 1));
  if (groupedThousands().FullMatch(amount)) return without(amount, std::string(".,") + std::string(kBlankish));
  return without(amount, " ");
}

salaryAmount parseSalary(std::string_view text) {
  const std::string amount = amountText(text);
  if (amount.empty()) return {};
  std::string number;
  if (amount.find('.') != std::string::npos && amount.find(',') != std::string::npos) {
    number = mixedSeparators(amount);
    if (number.empty()) return {};
  } else {
    number = amount;
    std::replace(number.begin(), number.end(), ',', '.');
  }
  double value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || end != number.data() + number.size() || !(value > 0)) return {};
  if (thousandsSuffix().Match(text)) value *= 1000;
  value = std::trunc(value);
  // 2^63: the first whole number that no longer fits.
  if (!(value < 9223372036854775808.0)) return {};
  return {static_cast<int64_t>(value), currencyIn(text), true};
}

std::string currencyIn(std::string_view text) {
  const std::string upper = base::ToUpper(text);
  if (auto m = currencyCode().Find(upper)) return std::string(*m);
  if (base::Contains(text, "R$")) return "BRL";
  if (base::Contains(text, "€")) return "EUR";
  if (base::Contains(text, "£")) return "GBP";
  if (base::Contains(text, "US$")) return "USD";
  return "";
}

bool numericOnly(std::string_view label) {
  return hasAnyPhrase(normalize(label), kNumericOnlyPhrases);
}

std::string payInterval(std::string_view text) {
  struct namedBy {
    std::string_view interval;
    std::array<std::string_view, 8> words;
  };
  // Normalized words; "ano" is "año" and "ano" alike, "mes" is "mês".
  static constexpr std::array<namedBy, 5> kIntervals{{
      {"hour", {"hour", "hours", "hourly", "hr", "hora", "horas", "horaria", "horario"}},
      {"day", {"day", "daily", "dia", "diaria", "diario", "", "", ""}},
      {"week", {"week", "weekly", "semana", "semanal", "", "", "", ""}},
      {"month", {"month", "monthly", "mo", "mes", "mensal", "mensual", "mensalidade", ""}},
      {"year", {"year", "yearly", "yr", "annual", "annually", "annum", "ano", "anual"}},
  }};
  const std::string n = normalize(text);
  std::string_view found;
  for (const namedBy& i : kIntervals) {
    for (std::string_view w : i.words) {
      if (w.empty() || !hasPhrase(n, w)) continue;
      if (!found.empty() && found != i.interval) return "";
      found = i.interval;
      break;
    }
  }
  return std::string(found);
}

std::string salaryInterval(std::string_view value, std::string_view currency) {
  if (std::string named = payInterval(value); !named.empty()) return named;
  const salaryAmount a = parseSalary(value);
  if (!a.found) return "";
  if (a.amount < 1000) return "hour";
  // Four- and low five-figure amounts are as often a month's pay (the usual
  // way in Brazil) as a year's: such an amount says no interval.
  if (a.amount < 30000) return "";
  // Larger ones are a year's only where pay is stated by the year: a
  // month's pay in pesos, reais, zloty or yen reaches them as well.
  static constexpr std::array<std::string_view, 7> kStatedYearly = {"USD", "EUR", "GBP", "CAD",
                                                                    "AUD", "NZD", "CHF"};
  const std::string code = !a.currency.empty() ? a.currency : base::ToUpper(base::TrimSpace(currency));
  if (std::find(kStatedYearly.begin(), kStatedYearly.end(), code) == kStatedYearly.end()) return "";
  return "year";
}

}  // namespace kestrova::apply
