/*
 * Runs tables of inputs and expected results through the functions that find, validate, look up
 * and choose addresses, and through the parser of a single mailbox. Apart from the white-space
 * checks, each test walks a local array in one loop and attaches the row's name or input to its
 * expectations, so a failure names its row. The tests share no state.
 */
#include "resume/emails.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resume/mail_address.h"

namespace kestrova::resume {
namespace {

using Strings = std::vector<std::string>;

TEST(Emails, FoundInText) {
  struct Case {
    const char* name;
    const char* text;
    Strings want;
  } cases[] = {
      {"plain", "Ana Souza ana@example.com +55 11", {"ana@example.com"}},
      {"brackets, quotes, labels and punctuation",
       "E-mail:ana@example.com, <bob@example.org> (carl@example.net). \"dee@example.com\" "
       "mailto:eve@example.com; [fay@example.com]",
       {"ana@example.com", "bob@example.org", "carl@example.net", "dee@example.com", "eve@example.com",
        "fay@example.com"}},
      {"a label with a bar", "email|ana@example.com", {"ana@example.com"}},
      {"leading junk", "--ana@example.com .bob@example.com", {"ana@example.com", "bob@example.com"}},
      {"once, in the first spelling", "Ana@Example.com\nana@example.COM", {"Ana@Example.com"}},
      // The next line's first word, itself an address, is not offered again.
      {"broken after a separator of the local part", "Contact: ana.\nsouza@example.com today",
       {"ana.souza@example.com"}},
      {"broken right after the @", "write to ana@\nexample.com.", {"ana@example.com"}},
      {"broken right before the @", "ana.souza\n@example.com", {"ana.souza@example.com"}},
      {"broken inside the domain", "(ana@example.\ncom.br)", {"ana@example.com.br"}},
      {"a whole address is never extended", "ana@example.com\nbr and more", {"ana@example.com"}},
      {"windows line ends", "ana@\r\nexample.com\rbob@example.org", {"ana@example.com", "bob@example.org"}},
      {"invalid ones", "a@b ana@example a..b@example.com @example.com ana@-x.com ana@x.c0m", {}},
      {"unicode white space separates", "ana@example.com\u00A0bob@example.org\u2003x",
       {"ana@example.com", "bob@example.org"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Emails(c.text), c.want) << c.name;
}

TEST(Emails, ValidAddresses) {
  // Exactly 64 bytes, so that substr(0, 64) in the table cuts right before the "@"; the extra "a"
  // then makes the local part 65 bytes and the whole 255.
  std::string local_part(64, 'a');
  std::string long_domain;
  while (long_domain.size() < 190) long_domain += std::string(40, 'd') + ".";
  // The local part, the "@" and ".com" leave 254 - 64 - 1 - 4 = 185 bytes. Five labels of 41 bytes
  // make 205, enough to cut from, and the cut falls 21 bytes into the fifth label, so no dot ends
  // up next to the one of ".com".
  std::string at_limit = local_part + "@" + long_domain.substr(0, 254 - local_part.size() - 1 - 4) + ".com";
  ASSERT_EQ(at_limit.size(), 254u);
  struct Case {
    std::string s;
    bool want;
  } cases[] = {
      {"ana@example.com", true},
      {"a.b-c_d+e%f@sub.example.co", true},
      {at_limit, true},
      {at_limit.substr(0, 64) + "a" + at_limit.substr(64), false},  // 255 bytes
      {".ana@example.com", false},
      {"ana.@example.com", false},
      {"a..na@example.com", false},
      {"Ana <ana@example.com>", false},
      {"ana@example.com (home)", false},
      {"ana@example", false},
      {"ana@exam_ple.com", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(validEmail(c.s), c.want) << c.s;
}

TEST(Emails, ContainsIgnoresWhiteSpaceAndCase) {
  EXPECT_TRUE(Contains("mail: ana.souza@exam\nple.com", "Ana.Souza@Example.com"));
  EXPECT_TRUE(Contains("a n a @ x . c o m", "ana@x.com"));
  EXPECT_FALSE(Contains("ana@x.com", "bob@x.com"));
  // With white space ignored this address is empty, and an empty string is part of any text, so a
  // plain search would answer true.
  EXPECT_FALSE(Contains("anything", " \t"));
  EXPECT_FALSE(Contains("anything", ""));
}

TEST(Emails, ResolveEmail) {
  struct Case {
    const char* name;
    const char* profile;
    const char* text;
    std::string email;
    Strings candidates;
  } cases[] = {
      {"the profile's, held by the text with a break inside", " ana@example.com ",
       "ana@exam\nple.com bob@example.org", "ana@example.com", {}},
      {"the profile's when the text has none", "ana@example.com", "no address here", "ana@example.com", {}},
      {"the text's only one", "ana@example.com", "bob@example.org", "bob@example.org", {}},
      {"the text's only one for an invalid profile e-mail", "ana@", "bob@example.org", "bob@example.org", {}},
      {"a choice", "ana@example.com", "bob@example.org carl@example.net", "",
       {"bob@example.org", "carl@example.net"}},
      {"a choice without a profile e-mail", "", "bob@example.org carl@example.net", "",
       {"bob@example.org", "carl@example.net"}},
      {"nothing at all", "not an address", "no address here", "", {}},
  };
  for (const Case& c : cases) {
    auto [email, candidates] = ResolveEmail(c.profile, c.text);
    // Both halves are checked in each row: a kept address comes without candidates, and a choice
    // leaves the e-mail empty.
    EXPECT_EQ(email, c.email) << c.name;
    EXPECT_EQ(candidates, c.candidates) << c.name;
  }
}

TEST(ParseAddress, Mailboxes) {
  struct Case {
    const char* in;
    const char* want;  // nullptr: refused
  } cases[] = {
      {"ana@example.com", "ana@example.com"},
      {"Ana Souza <ana@example.com>", "ana@example.com"},
      {"\"Souza, Ana\" <ana@example.com>", "ana@example.com"},
      {"<ana@example.com>", "ana@example.com"},
      {"ana@example.com (home (really))", "ana@example.com"},
      {"(work) ana@example.com", "ana@example.com"},
      {"\"ana souza\"@example.com", "ana souza@example.com"},
      {"ana@[192.0.2.1]", "ana@[192.0.2.1]"},
      {"josé@exemplo.com.br", "josé@exemplo.com.br"},
      {"ana@example.com, bob@example.com", nullptr},
      {"ana@@example.com", nullptr},
      {"ana@example..com", nullptr},
      {"ana@example.com (unclosed", nullptr},
      {"Ana <ana@example.com", nullptr},
      {"Ana ana@example.com", nullptr},
      {"ana", nullptr},
      {"", nullptr},
      {"\xFF@example.com", nullptr},
  };
  for (const Case& c : cases) {
    auto got = ParseAddress(c.in);
    if (c.want == nullptr) {
      // The message is evaluated only when the expectation fails, which is when got holds a value,
      // so *got is not read from an error.
      EXPECT_FALSE(got) << c.in << " gave " << *got;
    } else {
      // An assertion, because the next line reads *got; when it fails, the test ends and the
      // remaining rows do not run.
      ASSERT_TRUE(got) << c.in << ": " << got.error().Message();
      EXPECT_EQ(*got, c.want) << c.in;
    }
  }
}

}  // namespace
}  // namespace kestrova::resume
