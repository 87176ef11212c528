// Set-aside kinds and labels, in memory and through set_aside_kind in SQL.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i18n/i18n.h"
#include "store/set_aside.h"
#include "store/store.h"
#include "store/test_support.h"

namespace kestrova::store {
namespace {

using testing::Column;
using testing::One;
using testing::TempStore;

// Switches the interface language for one scope. The destructor sets "en" rather than the language
// found before, so tests are expected to start in English, and a nested guard would end the outer
// one's effect early.
class Language {
 public:
  explicit Language(std::string_view code) { i18n::Set(code); }
  ~Language() { i18n::Set("en"); }
};

// The three inputs, then the expected kind and the label in English and in Brazilian Portuguese.
// There is one kind column because the kind must not change with the language.
struct AsideCase {
  const char* status;
  const char* filtered;
  const char* skip;
  const char* kind;
  const char* en;
  // Equal to en where the label has no translation. Details taken from the reason, such as "needs
  // relocation", stay as written behind a translated beginning.
  const char* pt;
};

// Covers the branches of setAsideEN in turn: a status that is not set aside, the skip reasons, the
// whole "Filtered: ..." sentences, the AI prefix, the keyword rules, and last the reasons that
// reach ats::ExplainReason. That last group is reached with or without the prefix: "Filtered:
// title Chef doesn't match target roles" matches no keyword, so the rule after the prefix is
// explained and gives "role".
TEST(SetAside, KindsAndLabelsInBothLanguages) {
  const AsideCase cases[] = {
      {"scored", "title X doesn't match target roles", "dealbreaker: y", "", "", ""},
      {"skipped", "", "   ", "skipped", "Skipped", "Pulada"},
      {"skipped", "", "skipped by user", "skipped", "Skipped", "Pulada"},
      {"skipped", "", "dealbreaker: needs relocation ", "skipped", "Dealbreaker · needs relocation",
       "Critério eliminatório · needs relocation"},
      {"skipped", "", "dealbreaker", "skipped", "Dealbreaker", "Critério eliminatório"},
      {"skipped", "", "Dealbreaker: x", "skipped", "Skipped · Dealbreaker: x", "Pulada · Dealbreaker: x"},
      {"filtered", "Filtered: the posting is closed", "", "closed", "Posting closed", "Vaga encerrada"},
      {"filtered", "Filtered: the posting expired ", "", "closed", "Expired", "Expirada"},
      {"filtered", "Filtered by AI:    not senior enough  ", "", "ai", "AI: not senior enough",
       "IA: not senior enough"},
      {"filtered", "Filtered: on your excluded companies list", "", "company",
       "On your excluded companies list", "On your excluded companies list"},
      {"filtered", "Filtered: You want remote work", "", "work_mode", "You want remote work",
       "You want remote work"},
      {"filtered", "Filtered: you want to work on-site", "", "work_mode",
       "You want to work on-site", "You want to work on-site"},
      {"filtered", "Filtered: seniority above yours", "", "seniority", "Seniority above yours",
       "Seniority above yours"},
      {"filtered", "Filtered: ímpar rule", "", "other", "Ímpar rule", "Ímpar rule"},
      {"filtered", "Filtered: title Chef doesn't match target roles", "", "role",
       "Not one of your roles", "Não é um dos seus cargos"},
      {"filtered", "title Chef is a talent pool, not an opening", "", "talent_pool",
       "A talent pool, not an opening", "Banco de talentos, não uma vaga aberta"},
      {"filtered", "title Lisbon Dev names a place outside preferred locations", "", "location",
       "Outside your locations · named in the title", "Fora das suas localizações · citada no título"},
      {"filtered", "location Lisbon is outside preferred locations", "", "location",
       "Outside your locations · Lisbon", "Fora das suas localizações · Lisbon"},
      {"filtered", "location  is outside preferred locations", "", "location",
       "Outside your locations", "Fora das suas localizações"},
      {"filtered", "posted 2020-01-01, over six months ago", "", "stale",
       "Posted over six months ago", "Publicada há mais de seis meses"},
      {"filtered", "work mode remote conflicts with preference onsite", "", "work_mode",
       "Remote (you want on-site)", "Remoto (você quer presencial)"},
      {"filtered", "work mode hybrid", "", "work_mode", "Not your work mode",
       "Fora do seu modelo de trabalho"},
      {"filtered", "work mode flexible conflicts with preference remote", "", "work_mode",
       "Flexible (you want remote)", "Flexible (you want remote)"},
      {"filtered", "excluded company: Acme", "", "company", "On your excluded companies · Acme",
       "Nas suas empresas excluídas · Acme"},
      // Trimmed first, so a bare beginning is no longer that beginning.
      {"filtered", "excluded company: ", "", "other", "Excluded company:", "Excluded company:"},
      {"filtered", "requires German", "", "language", "Needs German", "Exige German"},
      {"filtered", "only open to candidates in Canada", "", "residence",
       "Only for candidates in Canada", "Só para candidatos em Canada"},
      {"filtered", "only open to candidates in ", "", "other", "Only open to candidates in",
       "Only open to candidates in"},
      {"filtered", "exclusive posting for women, Black people, veterans", "", "affirmative",
       "Exclusive posting · women, Black people, veterans",
       "Vaga exclusiva · mulheres, pessoas negras, veterans"},
      {"filtered", "only open to people with disabilities (PCD)", "", "pcd",
       "Only for people with disabilities (PCD)", "Só para pessoas com deficiência (PCD)"},
      {"filtered", "something new", "", "other", "Something new", "Something new"},
      {"filtered", "", "", "other", "", ""},
  };
  for (const AsideCase& c : cases) {
    // The English result is computed before the guard below exists. The guard ends with each pass
    // of the loop, so the next case starts in English again.
    Aside en = SetAside(c.status, c.filtered, c.skip);
    EXPECT_EQ(en.Kind, c.kind) << c.status << " / " << c.filtered << " / " << c.skip;
    EXPECT_EQ(en.Label, c.en) << c.status << " / " << c.filtered << " / " << c.skip;
    // Holds only while the language is English, since the comparison includes the label; it has to
    // stay above the switch to "pt-BR".
    EXPECT_EQ(setAsideEN(c.status, c.filtered, c.skip), en);
    Language pt("pt-BR");
    Aside p = SetAside(c.status, c.filtered, c.skip);
    // Translation replaces the label alone, so grouping and filtering by kind give the same jobs
    // in either language.
    EXPECT_EQ(p.Kind, c.kind);
    EXPECT_EQ(p.Label, c.pt) << c.status << " / " << c.filtered << " / " << c.skip;
  }
}

// Labels made of several parts are translated part by part, and a label that fits no known form
// comes back unchanged instead of half translated.
TEST(SetAside, LocalizingLeavesUnknownLabelsAlone) {
  Language pt("pt-BR");
  EXPECT_EQ(localizeAside(""), "");
  // Each group in the list is translated separately and the separators are kept. The table above
  // has the mixed case, where the unknown "veterans" stays in English between translated
  // neighbours.
  EXPECT_EQ(localizeAside("Exclusive posting · people with disabilities, people 50+, LGBTQIA+ people"),
            "Vaga exclusiva · pessoas com deficiência, pessoas 50+, pessoas LGBTQIA+");
  // Both modes are translated, the job's own and the wanted one inside the brackets.
  EXPECT_EQ(localizeAside("Hybrid (you want remote)"), "Híbrido (você quer remoto)");
  EXPECT_EQ(localizeAside("On-site (you want hybrid)"), "Presencial (você quer híbrido)");
  // Without the rest of the bracket this is not a work mode label, so even the known word "Remote"
  // is left alone.
  EXPECT_EQ(localizeAside("Remote (you want"), "Remote (you want");
  EXPECT_EQ(localizeAside("Anything else"), "Anything else");
}

// An unusable argument acts as empty text, and its position decides the outcome. As the reason of
// a filtered job, NULL or 42 leaves nothing to explain and gives "other". As the status, NULL or 7
// equals neither "skipped" nor "filtered", so the kind is empty even though the reason names an
// excluded company.
TEST(SetAside, SQLFunctionReadsTextAndBlobsAndCountsOtherValuesAsEmpty) {
  TempStore st;
  ASSERT_TRUE(st.store);
  struct Case {
    const char* sql;
    const char* kind;
  } cases[] = {
      {"SELECT set_aside_kind('filtered', 'excluded company: Acme', '')", "company"},
      {"SELECT set_aside_kind(CAST('filtered' AS BLOB), CAST('Filtered: the posting expired' AS BLOB), NULL)", "closed"},
      {"SELECT set_aside_kind('filtered', NULL, NULL)", "other"},
      {"SELECT set_aside_kind('filtered', 42, 'x')", "other"},
      {"SELECT set_aside_kind('skipped', 1.5, NULL)", "skipped"},
      {"SELECT set_aside_kind(NULL, 'excluded company: Acme', NULL)", ""},
      {"SELECT set_aside_kind(7, 'excluded company: Acme', NULL)", ""},
      {"SELECT set_aside_kind('scored', 'excluded company: Acme', 'dealbreaker')", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(One(*st, c.sql), c.kind) << c.sql;

  // The function is registered for exactly three arguments, so SQLite itself refuses the call. The
  // message expected below is therefore the engine's, not the "wants 3 arguments" text of
  // SetAsideKindFunc.
  auto wrong = st->Exec("SELECT set_aside_kind('filtered')");
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().Message(), "wrong number of arguments to function set_aside_kind()");
}

// Jobs 1 and 2 reach "company" by different ways: "excluded company: A" has no prefix and goes to
// ats::ExplainReason, while "Filtered: excluded companies rule" is caught by the keyword. Job 5
// has a reason as well, but its status is "new", so its kind is empty.
TEST(SetAside, SQLFunctionGroupsAndFiltersJobs) {
  TempStore st;
  ASSERT_TRUE(st.store);
  ASSERT_TRUE(st->WithTx([](Tx& tx) -> base::Status {
                  return tx.Script(R"sql(
INSERT INTO jobs (id, json, posted_at, status, filtered_reason, skip_reason, first_seen_at, updated_at) VALUES
  ('1', '{}', '', 'filtered', 'excluded company: A', '', '', ''),
  ('2', '{}', '', 'filtered', 'Filtered: excluded companies rule', '', '', ''),
  ('3', '{}', '', 'filtered', 'requires Dutch', '', '', ''),
  ('4', '{}', '', 'skipped', '', 'dealbreaker: x', '', ''),
  ('5', '{}', '', 'new', 'excluded company: B', '', '', ''),
  ('6', '{}', '', 'filtered', 'Filtered: the posting is closed', '', '', '');
)sql");
                }).has_value());
  // Sorted by the joined text, so "=1", the group with the empty kind, comes first: '=' sorts
  // before the letters.
  EXPECT_EQ(Column(*st, "SELECT set_aside_kind(status, filtered_reason, skip_reason) || '=' || count(*) "
                        "FROM jobs GROUP BY set_aside_kind(status, filtered_reason, skip_reason) "
                        "ORDER BY 1"),
            (std::vector<std::string>{"=1", "closed=1", "company=2", "language=1", "skipped=1"}));
  // Deterministic, so it may be used in an index expression too.
  EXPECT_TRUE(st->Exec("CREATE INDEX test_kind ON jobs(set_aside_kind(status, filtered_reason, skip_reason))").has_value());
  // Repeats the indexed expression exactly, which SQLite requires before it can use such an index.
  // The rows must be the same whether or not it does.
  EXPECT_EQ(Column(*st, "SELECT id FROM jobs WHERE set_aside_kind(status, filtered_reason, skip_reason) = ? ORDER BY id",
                   {"company"}),
            (std::vector<std::string>{"1", "2"}));
}

}  // namespace
}  // namespace kestrova::store
