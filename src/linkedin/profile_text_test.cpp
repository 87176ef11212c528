/*
 * Checks, by exact strings, the steps that turn the text of a profile page into a document:
 * telling whether the profile has come up, cutting what surrounds it, tidying its lines and laying
 * out the sections. Each case calls one function alone, so none depends on another's result.
 */
#include "linkedin/profile_text.h"

#include <gtest/gtest.h>

namespace kestrova::linkedin {
namespace {

TEST(ReadyText, Openings) {
  EXPECT_FALSE(readyText(""));
  EXPECT_FALSE(readyText("   \n "));
  EXPECT_FALSE(readyText("LOAD MORE"));
  EXPECT_FALSE(readyText("  Load more profiles"));
  EXPECT_FALSE(readyText("Mais perfis para você\nAna"));
  EXPECT_TRUE(readyText("Ana Souza\nBackend Engineer"));
}

TEST(CutChrome, SidePanelAndFooter) {
  EXPECT_EQ(cutChrome("Ana\nEngineer\n\nMore Profiles For You\nBruno"), "Ana\nEngineer");
  EXPECT_EQ(cutChrome("Ana\r\nEngineer\r\n\r\nPessoas também viram\r\nBruno"), "Ana\nEngineer");
  // “About” goes with the footer here because the next line with text, “Accessibility”, is a
  // footer entry; the blank line between them doesn't count.
  EXPECT_EQ(cutChrome("Ana\nEngineer\nAbout\n\nAccessibility\nCareers"), "Ana\nEngineer");
  // "About" followed by something other than a footer entry is the profile's
  // own About section.
  const std::string about = "Ana\nAbout\nI build backends.\nExperience";
  EXPECT_EQ(cutChrome(about), about);
  EXPECT_EQ(cutChrome("Ana\nCareers\nAd Choices"), "Ana");
  // A footer entry has to fill its line, so “Careers at Acme” stays.
  EXPECT_EQ(cutChrome("Ana\nCareers at Acme"), "Ana\nCareers at Acme");
}

TEST(CleanText, Lines) {
  // The second “Ana Souza” and the second “Go” are dropped because each repeats the last kept line
  // with text, even across button labels or blank lines.
  EXPECT_EQ(CleanText("\n\nAna   Souza\u00a0 \n…see more\nShow all 12 skills\nSHOW ALL\nAna Souza\n\n\n\nGo\n"
                      "Endorse\n\n\nGo\nRust\r\nRust"),
            "Ana Souza\n\nGo\n\nRust");
  EXPECT_EQ(CleanText("Show allowance\nA"), "Show allowance\nA");
}

TEST(BuildDocument, Layout) {
  // Experience holds only blanks, so its heading is left out too.
  EXPECT_EQ(BuildDocument("https://www.linkedin.com/in/ana/",
                          {{"Profile", "  Ana\nEngineer \n"}, {"Experience", " \n\t "},
                           {"Skills", "Go"}}),
            "LinkedIn profile: https://www.linkedin.com/in/ana/\n\n=== Profile ===\nAna\nEngineer\n"
            "\n=== Skills ===\nGo\n");
  EXPECT_EQ(BuildDocument("u", {}), "LinkedIn profile: u\n");
}

TEST(ProfileURL, EscapesTheName) {
  EXPECT_EQ(ProfileURL("ana-souza"), "https://www.linkedin.com/in/ana-souza/");
  EXPECT_EQ(ProfileURL("josé/x"), "https://www.linkedin.com/in/jos%C3%A9%2Fx/");
}

}  // namespace
}  // namespace kestrova::linkedin
