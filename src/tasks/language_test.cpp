/*
 * Checks which tags count as Portuguese, and that the document language test accepts two exact
 * spellings only.
 */
#include "tasks/language.h"

#include <gtest/gtest.h>

namespace kestrova::tasks {
namespace {

TEST(NormalizeLanguageTest, PortugueseTagsOnly) {
  struct Case {
    const char* in;
    const char* want;
  };
  // "PT_br" is lowered to "pt_br" and matches by prefix, while "ptbr" has no separator after "pt"
  // and gives an empty result.
  const Case cases[] = {
      {"pt", "pt-BR"},      {"PT_br", "pt-BR"},  {"pt-PT", "pt-BR"},     {"  pt-BR\n", "pt-BR"},
      {"pt_BR.UTF-8", "pt-BR"}, {"PT", "pt-BR"},
      {"en", ""},           {"pt.utf8", ""},     {"portuguese", ""},     {"", ""},
      {"ptbr", ""},         {"es-PT", ""},       {"C", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeLanguage(c.in), c.want) << c.in;
}

TEST(IsDocumentLanguageTest, ExactlyTheTwoDocumentLanguages) {
  EXPECT_TRUE(IsDocumentLanguage("en"));
  EXPECT_TRUE(IsDocumentLanguage("pt-BR"));
  for (const char* s : {"original", "", "EN", "pt", "pt-br", " en"}) EXPECT_FALSE(IsDocumentLanguage(s)) << s;
}

}  // namespace
}  // namespace kestrova::tasks
