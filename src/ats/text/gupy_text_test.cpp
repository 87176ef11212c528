/*
 * Runs whole descriptions through the clean-up and compares the exact text, so a row shows the
 * joint effect of decoding, tag removal, line breaking and the final collapse. The pre-test for
 * glued sentences is checked apart, because a wrong no from it would skip that pattern.
 */
#include "ats/text/gupy_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova::ats {
namespace {

struct Case {
  std::string name, in, want;
};

TEST(GupyText, Table) {
  // In the triple-escaped row two passes leave "&lt;b&gt;", which is decoded only after tags are
  // removed and so stays visible. "SQL.Conhecimento" passes the pre-test but not the pattern,
  // which wants a lower-case letter, digit, "%" or ")" before the stop, or a lower-case letter
  // ahead of the capitals; a single capital is enough only before ";".
  const std::vector<Case> cases = {
      {"escaped twice", "&amp;lt;b&amp;gt;bold&amp;lt;/b&amp;gt; &amp;amp; co", "bold & co"},
      {"escaped three times: the tag stays text", "&amp;amp;lt;b&amp;amp;gt;x",
       "<b>x"},
      {"heading on its own line after a blank line", "<p>Intro</p>Sobre a vaga Texto da vaga",
       "Intro\n\nSobre a vaga\nTexto da vaga"},
      {"heading glued to text", "<p>Intro<br>Requisitos e qualificacoesPython</p>",
       "Intro\n\nRequisitos e qualificacoes\nPython"},
      {"heading with accents", "Responsabilidades e atribui\u00e7\u00f5es\n\n\n- tarefa",
       "Responsabilidades e atribui\u00e7\u00f5es\n- tarefa"},
      {"heading mid-line is not moved", "Leia Sobre a vaga abaixo", "Leia Sobre a vaga abaixo"},
      {"glued sentences", "Python.Conhecimento em SQL", "Python.\nConhecimento em SQL"},
      {"capital before the stop stays", "SQL.Conhecimento", "SQL.Conhecimento"},
      {"after a percent or digit", "Bonus 10%!Vale transporte; 2024:Inicio",
       "Bonus 10%!\nVale transporte; 2024:\nInicio"},
      {"capital and semicolon", "item A;Outro", "item A;\nOutro"},
      {"emoji bullet", "Benef\u00edcios\u2705Vale refei\u00e7\u00e3o\U0001F4B0  Plano",
       "Benef\u00edcios\n\u2705 Vale refei\u00e7\u00e3o\n\U0001F4B0 Plano"},
      {"emoji with variation selector", "Oi\u2764\ufe0fEquipe", "Oi\n\u2764\ufe0f Equipe"},
      {"emoji before lower case stays", "Oi\u2705equipe", "Oi\u2705equipe"},
      {"tidies white space", "<p>a\u00a0\u00a0b</p>\r\n<p>\u2022</p><p>item</p>", "a b\n\n\u2022 item"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(GupyText(c.in), c.want) << c.name;
}

TEST(MayGlueSentences, PreTest) {
  EXPECT_TRUE(mayGlueSentences("fim.Come\u00e7o"));
  EXPECT_TRUE(mayGlueSentences("a:\u00c9xito"));  // letters in the Unicode sense
  EXPECT_FALSE(mayGlueSentences("fim. Come\u00e7o"));
  // An acronym after the stop has no lower-case second letter, and in the next line the text ends
  // before one could follow.
  EXPECT_FALSE(mayGlueSentences("end.SQL"));
  EXPECT_FALSE(mayGlueSentences("end.A"));
  EXPECT_FALSE(mayGlueSentences(""));
}

}  // namespace
}  // namespace kestrova::ats
