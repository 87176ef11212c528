/*
 * Checks link resolution against fixed addresses, with no network access. A table of links runs
 * through one parameterised test that compares the whole Resolution, so a wrong flag fails as
 * surely as a wrong slug or id. Two smaller tests cover the path splitter and the Workday posting
 * path on their own. Many rows come in pairs, a link that yields a posting id beside a near miss
 * that yields only the board or nothing, which pins down where each rule stops.
 */
#include "ats/boards/resolve.h"

#include <string>

#include <gtest/gtest.h>

#include "base/url.h"

namespace kestrova::ats {
namespace {

// One row: a link and the three texts expected from it. An empty id with a source set means that
// the board is recognised but no posting is. The members own their text because some rows build
// the link by joining strings, and a view of such a temporary would dangle once the row is built.
struct ResolveCase {
  std::string link;
  std::string source, slug, id;  // all empty: not recognised
};

// googletest finds this by argument-dependent lookup, so it must stay in the same namespace as
// ResolveCase. With it a failing row is shown by its link instead of a dump of the struct's bytes.
void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.link; }

// Adds no state of its own; it only ties the test body to the ResolveCase parameter type.
class ResolveURLTest : public ::testing::TestWithParam<ResolveCase> {};

// Runs once for each row of the table below, so a new address needs only a new row. The body must
// hold for recognised and unrecognised links alike.
TEST_P(ResolveURLTest, Table) {
  const ResolveCase& c = GetParam();
  Resolution got = ResolveURL(c.link);
  // OK is derived from the source, so a row of empty texts expects a default Resolution. Such a
  // row therefore also fails when a refused link leaves a slug or id behind. The braces follow the
  // field order of Resolution: source, slug, id, flag.
  Resolution want{c.source, c.slug, c.id, !c.source.empty()};
  // Uses the defaulted operator==, which compares all four fields. The streamed texts show which
  // one differs.
  EXPECT_EQ(got, want) << "got " << got.Source << " | " << got.Slug << " | " << got.PostingID;
}

// The same id in both cases: links carry the upper-case form while the expected id is the
// lower-case one, so those rows fail if the resolver stops lower-casing ids.
const std::string kUUID = "0f3c2a1b-4d5e-6f70-8192-a3b4c5d6e7f8";
const std::string kUUIDUpper = "0F3C2A1B-4D5E-6F70-8192-A3B4C5D6E7F8";

// Rows are grouped by service. Slug case differs between them and is checked on purpose: "Acme"
// stays as written for Greenhouse, Ashby and SmartRecruiters, but becomes "acme" for Quickin, and
// for Recruitee, where it comes from the host. Service-owned names such as "www", "api" or "app"
// must give nothing even with a posting-like path. For Recrutei, "4521-engenheiro" gives 4521,
// while "0452-engenheiro" and the 13-digit number keep the board and lose the id. A host with two
// labels is refused for Workable yet gives "acme.eu" for Teamtailor.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ResolveURLTest,
    ::testing::Values(
        // Taking the address apart.
        ResolveCase{"  HTTPS://Boards.Greenhouse.IO/acme/jobs/123  ", "greenhouse", "acme", "123"},
        ResolveCase{"http://boards.greenhouse.io:8443/acme", "greenhouse", "acme", ""},
        ResolveCase{"ftp://boards.greenhouse.io/acme", "", "", ""},
        ResolveCase{"boards.greenhouse.io/acme", "", "", ""},
        ResolveCase{"https:///acme", "", "", ""},
        ResolveCase{"https://boards.greenhouse.io/a b%zz", "", "", ""},
        ResolveCase{"", "", "", ""},
        // Greenhouse, its job-boards host and the EU variants.
        ResolveCase{"https://boards.greenhouse.io/acme", "greenhouse", "acme", ""},
        ResolveCase{"https://job-boards.greenhouse.io/Acme/jobs/4567-senior-engineer", "greenhouse",
                    "Acme", "4567"},
        ResolveCase{"https://job-boards.eu.greenhouse.io/acme/jobs/99", "greenhouse", "acme", "99"},
        ResolveCase{"https://boards.eu.greenhouse.io/acme", "greenhouse", "acme", ""},
        ResolveCase{"https://boards.greenhouse.io/acme/jobs/engineer", "greenhouse", "acme", ""},
        ResolveCase{"https://boards.greenhouse.io/acme/careers/12", "greenhouse", "acme", ""},
        ResolveCase{"https://boards.greenhouse.io/", "", "", ""},
        ResolveCase{"https://boards.greenhouse.io/embed/job_app?for=acme%20co&token=789x",
                    "greenhouse", "acme co", "789"},
        ResolveCase{"https://boards.greenhouse.io/embed/job_board?for=acme", "greenhouse", "acme",
                    ""},
        ResolveCase{"https://boards.greenhouse.io/embed/job_app?token=789", "", "", ""},
        ResolveCase{"https://boards.greenhouse.io/embed/job_app?for=&token=789", "", "", ""},
        ResolveCase{"https://boards-api.greenhouse.io/v1/boards/acme/jobs", "", "", ""},
        // Lever and Ashby.
        ResolveCase{"https://jobs.lever.co/acme/" + kUUIDUpper + "/apply", "lever", "acme", kUUID},
        ResolveCase{"https://jobs.eu.lever.co/acme/" + kUUID, "lever", "acme", kUUID},
        ResolveCase{"https://jobs.lever.co/acme/team/engineering", "lever", "acme", ""},
        ResolveCase{"https://jobs.lever.co/", "", "", ""},
        ResolveCase{"https://jobs.ashbyhq.com/Acme/" + kUUIDUpper, "ashby", "Acme", kUUID},
        ResolveCase{"https://jobs.ashbyhq.com/acme/not-a-uuid", "ashby", "acme", ""},
        // Workable: the apply host and company hosts.
        ResolveCase{"https://apply.workable.com/acme/j/AB12CD34/", "workable", "acme", "AB12CD34"},
        ResolveCase{"https://apply.workable.com/acme/", "workable", "acme", ""},
        ResolveCase{"https://apply.workable.com/acme/x/AB12", "workable", "acme", ""},
        ResolveCase{"https://apply.workable.com/api/v3/accounts/acme", "", "", ""},
        ResolveCase{"https://acme-co.workable.com/j/AB12", "workable", "acme-co", "AB12"},
        ResolveCase{"https://acme.workable.com/", "workable", "acme", ""},
        ResolveCase{"https://www.workable.com/j/AB12", "", "", ""},
        ResolveCase{"https://jobs.workable.com/view/AB12", "", "", ""},
        ResolveCase{"https://a.b.workable.com/j/AB12", "", "", ""},
        // Workday jobs hosts.
        ResolveCase{"https://acme.wd5.myworkdayjobs.com/en-US/External/job/Sao-Paulo/Engineer_R123",
                    "workday", "acme.wd5/External", "R123"},
        ResolveCase{"https://acme.wd5.myworkdayjobs.com/External/details/Engineer_R9/apply",
                    "workday", "acme.wd5/External", "R9"},
        ResolveCase{"https://acme.wd1.myworkdayjobs.com/External/job/Engineer", "workday",
                    "acme.wd1/External", "Engineer"},
        ResolveCase{"https://acme.wd5.myworkdayjobs.com/en-US/External", "workday",
                    "acme.wd5/External", ""},
        ResolveCase{"https://acme.wd5.myworkdayjobs.com/External/apply/job/X_R1", "workday",
                    "acme.wd5/External", ""},
        ResolveCase{"https://acme.wd5.myworkdayjobs.com/en-US", "", "", ""},
        ResolveCase{"https://acme.wd5.myworkdayjobs.com/", "", "", ""},
        ResolveCase{"https://acme.www.myworkdayjobs.com/External", "", "", ""},
        // Workday sites domain: tenant in the path.
        ResolveCase{"https://wd3.myworkdaysite.com/en-US/recruiting/ACME/Careers/job/"
                    "Lisbon-Portugal/Data-Engineer_JR-0042/apply",
                    "workday", "acme.wd3/Careers", "JR-0042"},
        ResolveCase{"https://wd3.myworkdaysite.com/recruiting/acme/Careers", "workday",
                    "acme.wd3/Careers", ""},
        ResolveCase{"https://wd3.myworkdaysite.com/recruiting/acme", "", "", ""},
        ResolveCase{"https://wd3.myworkdaysite.com/en-US/careers/acme/Careers", "", "", ""},
        // SmartRecruiters.
        ResolveCase{"https://jobs.smartrecruiters.com/Acme/744000012345678-engineer",
                    "smartrecruiters", "Acme", "744000012345678"},
        ResolveCase{"https://careers.smartrecruiters.com/Acme/engineer-1", "smartrecruiters",
                    "Acme", ""},
        ResolveCase{"https://careers.smartrecruiters.com/Acme", "smartrecruiters", "Acme", ""},
        // Recruitee never names a posting.
        ResolveCase{"https://acme.recruitee.com/o/engineer-123", "recruitee", "acme", ""},
        ResolveCase{"https://Acme.Recruitee.com/", "recruitee", "acme", ""},
        ResolveCase{"https://recruitee.com/o/engineer", "", "", ""},
        // Sólides.
        ResolveCase{"https://acme.vagas.solides.com.br/vaga/12345", "solides", "acme", "12345"},
        ResolveCase{"https://acme.vagas.solides.com.br./", "solides", "acme", ""},
        ResolveCase{"https://acme.vagas.solides.com.br/vaga/12.5", "solides", "acme", ""},
        ResolveCase{"https://www.vagas.solides.com.br/vaga/1", "", "", ""},
        ResolveCase{"https://apigw.vagas.solides.com.br/vaga/1", "", "", ""},
        // InHire.
        ResolveCase{"https://acme.inhire.app/vagas/" + kUUIDUpper + "/engenheiro", "inhire",
                    "acme", kUUID},
        ResolveCase{"https://acme.inhire.app/vagas/123", "inhire", "acme", ""},
        ResolveCase{"https://api.inhire.app/vagas/" + kUUID, "", "", ""},
        // Quickin.
        ResolveCase{"https://jobs.quickin.io/Acme/jobs/64A1B2C3D4E5F60718293A4B", "quickin", "acme",
                    "64a1b2c3d4e5f60718293a4b"},
        ResolveCase{"https://jobs.quickin.io/acme/jobs/123", "quickin", "acme", ""},
        ResolveCase{"https://jobs.quickin.io/acme!/jobs", "", "", ""},
        ResolveCase{"https://jobs.quickin.io/", "", "", ""},
        // Recrutei.
        ResolveCase{"https://jobs.recrutei.com.br/acme/vacancy/4521-engenheiro", "recrutei", "acme",
                    "4521"},
        ResolveCase{"https://jobs.recrutei.com.br/acme/vacancy/0452-engenheiro", "recrutei",
                    "acme", ""},
        ResolveCase{"https://jobs.recrutei.com.br/acme/vacancy/1234567890123", "recrutei", "acme",
                    ""},
        ResolveCase{"https://jobs.recrutei.com.br/embed/vacancy/4521", "", "", ""},
        ResolveCase{"https://jobs.recrutei.com.br/_acme", "", "", ""},
        // Teamtailor.
        ResolveCase{"https://acme.teamtailor.com/pt-BR/jobs/3456789-engenheiro/apply",
                    "teamtailor", "acme", "3456789"},
        ResolveCase{"https://acme.teamtailor.com/jobs/42", "teamtailor", "acme", "42"},
        ResolveCase{"https://acme.teamtailor.com/jobs/0123-x", "teamtailor", "acme", ""},
        ResolveCase{"https://acme.teamtailor.com/departments/3", "teamtailor", "acme", ""},
        ResolveCase{"https://acme.eu.teamtailor.com/en/jobs/7", "teamtailor", "acme.eu", "7"},
        ResolveCase{"https://app.teamtailor.com/jobs/7", "", "", ""},
        // Boards this resolver does not know.
        ResolveCase{"https://acme.gupy.io/jobs/123", "", "", ""},
        ResolveCase{"https://www.linkedin.com/jobs/view/123", "", "", ""},
        ResolveCase{"https://careers.acme.example/jobs/1", "", "", ""}));

// The doubled slashes and the trailing one would each produce an empty part. "c%2Fd" shows the
// order of work: unescaping before the split would give three segments here, not two.
TEST(PathSegments, DropsEmptyPartsAndUnescapes) {
  auto v = base::url::Parse("https://x.example//a%20b//c%2Fd/");
  // An ASSERT, not an EXPECT, because the next step dereferences the result and must not run when
  // parsing failed.
  ASSERT_TRUE(v.has_value());
  // The parentheses around the vector are needed: the preprocessor does not treat braces as
  // grouping, so the comma in the list would otherwise split the macro's arguments.
  EXPECT_EQ(pathSegments(*v), (std::vector<std::string>{"a b", "c/d"}));
}

// The first row drops the locale, "recruiting", tenant, site and "apply" in one go. The
// "S%C3%A3o-Paulo" row checks the round trip of unescaping and escaping, and the "details" row
// shows that this word is kept, not rewritten to "job", and that the query is dropped. The last
// three give "" for different reasons: a board without a posting, another service's host, and text
// that is no http(s) address.
TEST(WorkdayPostingPath, RebuildsThePostingPathBelowTheSite) {
  struct Case {
    std::string link, want;
  } cases[] = {
      {"https://wd3.myworkdaysite.com/en-US/recruiting/acme/Careers/job/Lisbon/Data-Engineer_JR1/"
       "apply",
       "/job/Lisbon/Data-Engineer_JR1"},
      {"https://acme.wd5.myworkdayjobs.com/en-US/External/job/S%C3%A3o-Paulo/Eng_R1",
       "/job/S%C3%A3o-Paulo/Eng_R1"},
      {"https://acme.wd5.myworkdayjobs.com/External/details/Eng_R1?source=x", "/details/Eng_R1"},
      {"https://acme.wd5.myworkdayjobs.com/External", ""},
      {"https://boards.greenhouse.io/acme/jobs/1", ""},
      {"not a link", ""},
  };
  // EXPECT lets the remaining rows run after a failure, and the streamed link tells which row it
  // was, since all of them share this one statement.
  for (const Case& c : cases) EXPECT_EQ(workdayPostingPath(c.link), c.want) << c.link;
}

}  // namespace
}  // namespace kestrova::ats
