#pragma once
// Money amounts in answers: the amount and the currency a salary text names
// (‘R$ 8.000’, ‘120 000’, ‘7.5k EUR’, ‘1,500.50’), and whether a field wants
// digits only. Pure functions over read-only tables; any thread.
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrova::apply {

// The first amount in the text with its separators normalized: thousands
// groups lose their separators (‘1.500.000’ -> "1500000", ‘120 000’ ->
// "120000"), any other amount only its blanks (‘2,5’ stays "2,5"). No-break
// and narrow no-break spaces count as blanks. Empty when the text holds no
// digit.
std::string amountText(std::string_view text);

// A salary read from a text.
struct salaryAmount {
  int64_t amount = 0;    // whole currency units, cut toward zero
  std::string currency;  // the ISO code the text names, or ""
  bool found = false;
};

// The whole amount a text names (times 1000 with a "k" after a digit:
// ‘7.5k’ -> 7500) and its currency. An amount with both a thousands
// separator and decimals (‘R$ 7.500,00’, ‘1,500.50’) reads as the amount it
// is; one that does not read as a single number, is not above 0 or does not
// fit in 64 bits is no amount.
salaryAmount parseSalary(std::string_view text);

// The ISO 4217 code the text names: one of 38 codes written out (any case),
// else "R$" BRL, "€" EUR, "£" GBP, "US$" USD; a bare "$" names none.
std::string currencyIn(std::string_view text);

// Whether a field's label asks for digits only ("numbers only", "sem
// moeda", ...).
bool numericOnly(std::string_view label);

// The pay interval a text names by its words, in English, Portuguese or
// Spanish: "hour", "day", "week", "month" or "year"; empty when it names
// none, or two different ones. ‘Per hour’ -> "hour", ‘R$ 8.000 por mês’ ->
// "month", ‘Anual’ -> "year".
std::string payInterval(std::string_view text);

// The interval a salary answer is given in: the one its words name, else
// the one its amount leaves no doubt about in its currency (the one the
// text names, else `currency`, an ISO code in any case): 1 to 999 an hour;
// 30,000 or more a year only in a currency whose salaries are stated by the
// year (USD, EUR, GBP, CAD, AUD, NZD, CHF), since where they are stated by
// the month (BRL, MXN, ...) such an amount is often a month's pay. Empty
// when it names no interval and its amount, if any, could be a month's pay
// as well as a year's. ‘165000 USD’ -> "year", ‘R$ 8.000’ -> "",
// ‘MXN 40,000’ -> "", ‘165000’ -> "" (or "year" with currency "usd").
std::string salaryInterval(std::string_view value, std::string_view currency = "");

}  // namespace kestrova::apply
