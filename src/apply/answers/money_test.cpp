#include "apply/answers/money.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace kestrova::apply {
namespace {

TEST(AmountText, FirstAmountNormalized) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"Between 5.000 and 7.000", "5000"},
      {"approx. 3,500.", "3500"},
      {"no idea", ""},
      {"1.500.000", "1500000"},
      {"120 000 EUR", "120000"},
      {"120\u00a0000 €", "120000"},   // no-break space between thousands
      {"120\u202f000 €", "120000"},   // narrow no-break space
      {"2,5", "2,5"},
      {"R$ 7.500,00", "7.500,00"},
      {"3.500 ,", "3500"},
      {"50 00", "5000"},
  };
  for (const Case& c : cases) EXPECT_EQ(amountText(c.in), c.want) << c.in;
}

TEST(ParseSalary, AmountsAndCurrencies) {
  struct Case {
    std::string in;
    int64_t amount;
    std::string currency;
    bool found;
  } cases[] = {
      {"90k", 90000, "", true},
      {"7.5k EUR", 7500, "EUR", true},
      {"R$ 8.000", 8000, "BRL", true},
      {"0", 0, "", false},
      {"2,5", 2, "", true},
      {"nothing", 0, "", false},
      // Thousands separators together with decimals.
      {"R$ 7.500,00", 7500, "BRL", true},
      {"1,500.50 USD", 1500, "USD", true},
      {"1.234.567,89", 1234567, "", true},
      {"€ 2.500,5", 2500, "EUR", true},
      {"120\u00a0000 €", 120000, "EUR", true},
      // Texts that do not read as one amount stay unread.
      {"1.500.50", 0, "", false},
      {"1,50.000,00", 0, "", false},
      {"12.5,00", 0, "", false},
      {"5000\n7000", 0, "", false},
      {"99999999999999999999", 0, "", false},  // does not fit in 64 bits
  };
  for (const Case& c : cases) {
    salaryAmount got = parseSalary(c.in);
    EXPECT_EQ(got.found, c.found) << c.in;
    EXPECT_EQ(got.amount, c.amount) << c.in;
    if (c.found) {
      EXPECT_EQ(got.currency, c.currency) << c.in;
    }
  }
}

TEST(CurrencyIn, CodesAndSigns) {
  EXPECT_EQ(currencyIn("salary in usd"), "USD");
  EXPECT_EQ(currencyIn("£40,000"), "GBP");
  EXPECT_EQ(currencyIn("$40,000"), "");
  EXPECT_EQ(currencyIn("US$ 40,000"), "USD");
  EXPECT_EQ(currencyIn("R$ 5.000"), "BRL");
  EXPECT_EQ(currencyIn("€5.000"), "EUR");
  EXPECT_EQ(currencyIn("5000 BRL or 900 EUR"), "BRL");
  EXPECT_EQ(currencyIn("Europe"), "");
  EXPECT_EQ(currencyIn("try harder"), "");  // TRY is not among the codes read from text
}

TEST(NumericOnly, Phrases) {
  EXPECT_TRUE(numericOnly("Salary (numbers only)"));
  EXPECT_TRUE(numericOnly("Pretensão salarial (somente números)"));
  EXPECT_TRUE(numericOnly("Expected pay, without currency"));
  EXPECT_FALSE(numericOnly("Desired salary"));
}

// A large amount is a year's pay only in a currency whose salaries are
// stated by the year; where they are stated by the month it may be either,
// and so may an amount of no known currency.
TEST(PayInterval, LargeAmountsByCurrency) {
  struct tc {
    std::string_view text, currency, salary;
  };
  for (const tc& c : std::initializer_list<tc>{
           {"MXN 40,000", "", ""},
           {"R$ 35.000", "", ""},
           {"35000 BRL", "usd", ""},  // the text's own currency comes first
           {"2.500.000 CLP", "", ""},
           {"45000 SEK", "", ""},
           {"400000 JPY", "", ""},
           {"165000", "", ""},
           {"165000", "usd", "year"},
           {"165000", " eur ", "year"},
           {"165000", "brl", ""},
           {"£45,000", "", "year"},
           {"€ 60.000", "", "year"},
           {"90000 CHF", "", "year"},
           {"120k CAD", "", "year"},
           {"MXN 40,000 al mes", "", "month"},  // words name it whatever the amount
           {"R$ 420.000 por ano", "", "year"},
           {"800 MXN", "", "hour"},
       }) {
    EXPECT_EQ(salaryInterval(c.text, c.currency), c.salary) << c.text << " / " << c.currency;
  }
}

TEST(PayInterval, WordsAndAmounts) {
  struct tc {
    std::string_view text, named, salary;
  };
  for (const tc& c : std::initializer_list<tc>{
           {"Hourly", "hour", "hour"},
           {"Per hour", "hour", "hour"},
           {"Por hora", "hour", "hour"},
           {"Monthly", "month", "month"},
           {"R$ 8.000 por mês", "month", "month"},
           {"Mensual", "month", "month"},
           {"Yearly", "year", "year"},
           {"Annual", "year", "year"},
           {"$150k/yr", "year", "year"},
           {"Anual", "year", "year"},
           {"Weekly", "week", "week"},
           {"Diário", "day", "day"},
           {"165000 USD", "", "year"},  // an amount without words: by its size and currency
           {"45", "", "hour"},
           {"999 EUR", "", "hour"},
           {"1000 EUR", "", ""},  // a month's pay as well as a year's
           {"R$ 8.000", "", ""},
           {"29999 BRL", "", ""},
           {"30000 USD", "", "year"},
           {"hourly or monthly", "", ""},  // two intervals name none
           {"Select", "", ""},
           {"", "", ""},
       }) {
    EXPECT_EQ(payInterval(c.text), c.named) << c.text;
    EXPECT_EQ(salaryInterval(c.text), c.salary) << c.text;
  }
}

}  // namespace
}  // namespace kestrova::apply
