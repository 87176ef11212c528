/*
 * Exercises the stored documents against a real database that already holds jobs j1 and j2. Most
 * tests save a record, read it back and compare the two as JSON text, with direct SQL to look at
 * what the tables hold or to damage it. Triggers and an unknown job id force the failures, and the
 * tests then check that nothing half-written remains. The last test deletes the job and expects
 * the rows of all the document tables to go with it.
 */
#include "store/tailored.h"

#include <gtest/gtest.h>

#include "base/json.h"
#include "store/job_test_support.h"

namespace kestrova::store {
namespace {

using testing::ClockStore;
using testing::kT0;
using testing::MustExec;
using testing::MustUpsert;
using testing::One;
using testing::Posting;

// Fills nested lists as well as plain text, and the headline carries <, & and >, which some JSON
// encoders escape, so a round trip has to bring them back unchanged.
resume::Resume SampleResume(std::string language = "") {
  resume::Resume r;
  r.Name = "Ana Souza";
  r.Headline = "Backend engineer <Go & C++>";
  r.Contact.Email = "ana@example.test";
  r.Contact.Links = {{.Label = "site", .URL = "https://ana.example.test"}};
  r.Summary = "Builds services.";
  r.Experience = {{.Company = "Acme",
                   .Title = "Engineer",
                   .Start = "2020-01",
                   .Current = true,
                   .Bullets = {"Shipped things", "Fixed things"}}};
  r.Education = {{.School = "USP", .Degree = "BSc", .Field = "CS", .Start = "2014", .End = "2018"}};
  r.Skills = {"Go", "C++"};
  r.Languages = {{.Name = "Portuguese", .Level = "native"}};
  r.Keywords = {"services"};
  r.Language = std::move(language);
  return r;
}

resume::Source SampleSource() {
  resume::Source src;
  src.Headline = "Engineer";
  src.Summary = "Original summary.";
  src.Experience = {{.Company = "Acme", .Title = "Engineer", .Bullets = {"Did things"}}};
  src.Skills = {"Go"};
  return src;
}

// Both flags stay false, so a test that needs a mark row must set them itself. The résumé's
// language is "en", which is also the key a translation of this record is stored under.
Tailored SampleDocs(bool with_source = true) {
  Tailored t;
  t.Resume = SampleResume("en");
  if (with_source) t.Source = SampleSource();
  t.CoverLetter = "Dear team,";
  t.PDFPath = "/data/files/j1.pdf";
  t.DOCXPath = "/data/files/j1.docx";
  t.CoverLetterPDFPath = "/data/files/j1-cl.pdf";
  t.CreatedAt = kT0;
  return t;
}

// Lets the tests compare records by their encoded text without an equality operator; a difference
// in a field outside the JSON form would not be seen. A failed encoding is reported here and gives
// empty text.
std::string JSON(const auto& v) {
  auto r = base::json::Marshal(v);
  EXPECT_TRUE(r.has_value());
  return r ? *r : "";
}

// GoogleTest builds a new fixture for each test, so every test starts with its own store. The two
// jobs must be there first because the document rows refer to them.
struct TailoredTest : ::testing::Test {
  ClockStore cs;
  void SetUp() override { MustUpsert(cs.s(), {Posting("j1"), Posting("j2")}); }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value; on failure it
  // hands back an empty record so that the test can go on without dereferencing nothing.
  Tailored MustGet(std::string_view id) {
    auto r = GetTailored(cs.s(), id);
    EXPECT_TRUE(r.has_value()) << r.error().Message();
    EXPECT_TRUE(r && r->has_value()) << "no documents for " << id;
    return r && *r ? **r : Tailored{};
  }
  // Looks only at j1, so the result is 0 or 1 as long as a mark table holds at most one row per
  // job.
  int Marks(std::string_view table) {
    return std::stoi(
        One(cs.s(), base::Sprintf("SELECT COUNT(*) FROM %s WHERE job_id = 'j1'", table)));
  }
};

TEST_F(TailoredTest, RoundTripsTheWholeRecord) {
  Tailored want = SampleDocs();
  want.Untailored = true;
  // Kept only because Untailored is set as well; on its own it would read back as false and the
  // comparison would fail.
  want.DefaultChosen = true;
  ASSERT_TRUE(SaveTailored(cs.s(), "j1", want).has_value());
  Tailored got = MustGet("j1");
  EXPECT_EQ(JSON(got), JSON(want));
  EXPECT_TRUE(got.CreatedAt.Equal(kT0));
  // The stored text is in UTC with nine fractional digits, written out even when they are all
  // zero.
  EXPECT_EQ(One(cs.s(), "SELECT created_at FROM tailored WHERE job_id = 'j1'"),
            "2024-05-01T10:00:00.000000000Z");
}

TEST_F(TailoredTest, StoredResumeFormKeepsSourceOnlyWhenPresent) {
  ASSERT_TRUE(SaveTailored(cs.s(), "j1", SampleDocs(true)).has_value());
  ASSERT_TRUE(SaveTailored(cs.s(), "j2", SampleDocs(false)).has_value());

  // The résumé's own members at the top level, then "source".
  std::string with = One(cs.s(), "SELECT resume FROM tailored WHERE job_id = 'j1'");
  std::string resume_only = JSON(SampleResume("en"));
  // Drops the closing brace so that the source member can be appended by hand. The exact
  // comparison then also fixes the order: the résumé's members first, "source" last.
  resume_only.pop_back();
  EXPECT_EQ(with, resume_only + ",\"source\":" + JSON(SampleSource()) + "}");
  // Without a source the column is exactly the résumé's own JSON, with no empty or null "source"
  // left in it.
  EXPECT_EQ(One(cs.s(), "SELECT resume FROM tailored WHERE job_id = 'j2'"),
            JSON(SampleResume("en")));

  EXPECT_TRUE(MustGet("j1").Source.has_value());
  EXPECT_FALSE(MustGet("j2").Source.has_value());
}

TEST_F(TailoredTest, FlagsFollowTheLastSave) {
  struct Case {
    bool untailored, default_chosen;
    int untailored_rows, default_rows;
  };
  // Run in order over one job: each save replaces what the one before left.
  const Case cases[] = {
      {true, true, 1, 1},  {false, false, 0, 0},  // both rows go
      {false, true, 0, 0},                        // a default choice needs the untailored résumé
      {true, false, 1, 0}, {true, true, 1, 1},
      {true, true, 1, 1},  // saving again keeps the marks
      {false, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.untailored << "/" << c.default_chosen);
    Tailored t = SampleDocs();
    t.Untailored = c.untailored;
    t.DefaultChosen = c.default_chosen;
    ASSERT_TRUE(SaveTailored(cs.s(), "j1", t).has_value());
    EXPECT_EQ(Marks("untailored"), c.untailored_rows);
    EXPECT_EQ(Marks("default_resume_choices"), c.default_rows);
    Tailored got = MustGet("j1");
    // The flags read back must agree with the mark rows, not with what was passed in: for false
    // and true both come back false.
    EXPECT_EQ(got.Untailored, c.untailored_rows == 1);
    EXPECT_EQ(got.DefaultChosen, c.default_rows == 1);
  }
}

TEST_F(TailoredTest, ASaveUpdatesTheRowInPlace) {
  Tailored first = SampleDocs();
  first.Untailored = true;
  ASSERT_TRUE(SaveTailored(cs.s(), "j1", first).has_value());
  ASSERT_TRUE(SaveTailored(cs.s(), "j2", first).has_value());
  // A delete and insert would give the row a new rowid after j2's.
  std::string rowid = One(cs.s(), "SELECT rowid FROM tailored WHERE job_id = 'j1'");

  // Has no source and changes the letter, the PDF path and the time, so the final comparison shows
  // that an update also clears what the new record lacks.
  Tailored second = SampleDocs(false);
  second.CoverLetter = "Hello again";
  second.PDFPath = "/other.pdf";
  second.CreatedAt = kT0.Add(base::Hour);
  second.Untailored = true;
  ASSERT_TRUE(SaveTailored(cs.s(), "j1", second).has_value());
  EXPECT_EQ(One(cs.s(), "SELECT rowid FROM tailored WHERE job_id = 'j1'"), rowid);
  EXPECT_EQ(JSON(MustGet("j1")), JSON(second));
}

TEST_F(TailoredTest, AFailedSaveLeavesTheEarlierDocuments) {
  Tailored first = SampleDocs();
  ASSERT_TRUE(SaveTailored(cs.s(), "j1", first).has_value());
  // The mark write fails after the documents were written in the same transaction.
  MustExec(cs.s(),
           "CREATE TRIGGER no_marks BEFORE INSERT ON untailored "
           "BEGIN SELECT RAISE(ABORT, 'marks refused'); END");
  Tailored second = SampleDocs(false);
  second.CoverLetter = "changed";
  // Needed to reach the trigger: with the flag off the save would only delete from untailored, and
  // no insert would be refused.
  second.Untailored = true;
  auto r = SaveTailored(cs.s(), "j1", second);
  ASSERT_FALSE(r.has_value());
  // The trigger's text arrives without a prefix, since SaveTailored passes database errors on as
  // they are.
  EXPECT_EQ(r.error().Message(), "marks refused");
  EXPECT_EQ(JSON(MustGet("j1")), JSON(first));
}

TEST_F(TailoredTest, UnknownJobIsRefused) {
  EXPECT_FALSE(SaveTailored(cs.s(), "nope", SampleDocs()).has_value());
  EXPECT_FALSE(SaveTailorDraft(cs.s(), "nope", TailorDraft{}).has_value());
  EXPECT_FALSE(SetDocumentLanguage(cs.s(), "nope", "en").has_value());
  EXPECT_FALSE(SaveDocumentTranslation(cs.s(), "nope", SampleDocs()).has_value());
  // The failed SaveTailored must leave no document row behind either.
  EXPECT_EQ(One(cs.s(), "SELECT COUNT(*) FROM tailored"), "0");
}

TEST_F(TailoredTest, NothingStoredGivesNoneWithoutError) {
  auto t = GetTailored(cs.s(), "j1");
  ASSERT_TRUE(t.has_value());
  EXPECT_FALSE(t->has_value());
  auto d = GetTailorDraft(cs.s(), "j1");
  ASSERT_TRUE(d.has_value());
  EXPECT_FALSE(d->has_value());
  // The jobs exist but have no documents, so these calls test a missing row and not a missing job.
  auto tr = DocumentTranslation(cs.s(), "j1", "en");
  ASSERT_TRUE(tr.has_value());
  EXPECT_FALSE(tr->has_value());
  auto lang = DocumentLanguage(cs.s(), "j1");
  ASSERT_TRUE(lang.has_value());
  EXPECT_EQ(*lang, "");
  EXPECT_TRUE(DeleteTailorDraft(cs.s(), "j1").has_value());
}

TEST_F(TailoredTest, BrokenStoredValues) {
  ASSERT_TRUE(SaveTailored(cs.s(), "j1", SampleDocs()).has_value());
  ASSERT_TRUE(SaveTailorDraft(cs.s(), "j1", TailorDraft{.CreatedAt = kT0}).has_value());
  ASSERT_TRUE(SaveDocumentTranslation(cs.s(), "j1", SampleDocs()).has_value());
  // The résumé is cut off after "name":, which is a syntax error. The bad time is written at the
  // same moment but matters only further down, because the résumé is decoded first and its failure
  // ends the read.
  MustExec(cs.s(), "UPDATE tailored SET resume = '{\"name\":', created_at = 'yesterday'");
  // Valid JSON of the wrong kind, an array where an object is expected. That is why the draft
  // check below looks at the message prefix and does not ask for a syntax error.
  MustExec(cs.s(), "UPDATE tailor_drafts SET resume = '[1]'");
  MustExec(cs.s(), "UPDATE document_translations SET documents = 'nope'");

  auto t = GetTailored(cs.s(), "j1");
  ASSERT_FALSE(t.has_value());
  EXPECT_TRUE(t.error().Message().starts_with("tailored j1: ")) << t.error().Message();
  EXPECT_TRUE(base::Is(t.error(), base::json::ErrSyntax));

  auto d = GetTailorDraft(cs.s(), "j1");
  ASSERT_FALSE(d.has_value());
  EXPECT_TRUE(d.error().Message().starts_with("tailor draft j1: ")) << d.error().Message();

  auto tr = DocumentTranslation(cs.s(), "j1", "en");
  ASSERT_FALSE(tr.has_value());
  EXPECT_TRUE(base::Is(tr.error(), base::json::ErrSyntax));
  // DocumentTranslation passes the decoder's error on without the job id, unlike the two readers
  // above.
  EXPECT_FALSE(tr.error().Message().starts_with("tailored"));

  // A creation time that does not parse reads as the zero time.
  MustExec(cs.s(), "UPDATE tailored SET resume = '{}'");
  // An empty object decodes to an empty résumé, so the read now gets as far as the time, which is
  // still "yesterday" from the earlier update.
  EXPECT_TRUE(MustGet("j1").CreatedAt.IsZero());
}

TEST_F(TailoredTest, DraftLifecycle) {
  TailorDraft d{
      .Resume = SampleResume(), .Source = SampleSource(), .CoverLetter = "Dear", .CreatedAt = kT0};
  ASSERT_TRUE(SaveTailorDraft(cs.s(), "j1", d).has_value());
  auto got = GetTailorDraft(cs.s(), "j1");
  ASSERT_TRUE(got.has_value() && got->has_value());
  EXPECT_EQ(JSON((*got)->Resume), JSON(d.Resume));
  ASSERT_TRUE((*got)->Source.has_value());
  EXPECT_EQ(JSON(*(*got)->Source), JSON(*d.Source));
  EXPECT_EQ((*got)->CoverLetter, "Dear");
  EXPECT_TRUE((*got)->CreatedAt.Equal(kT0));

  // Source is left out, so the second save has to remove the one stored by the first and not merge
  // the two drafts.
  TailorDraft again{
      .Resume = SampleResume("pt-BR"), .CoverLetter = "Olá", .CreatedAt = kT0.Add(base::Minute)};
  ASSERT_TRUE(SaveTailorDraft(cs.s(), "j1", again).has_value());
  got = GetTailorDraft(cs.s(), "j1");
  ASSERT_TRUE(got.has_value() && got->has_value());
  EXPECT_EQ((*got)->CoverLetter, "Olá");
  EXPECT_FALSE((*got)->Source.has_value());
  // One row after two saves: the second replaced the first under the same job id.
  EXPECT_EQ(One(cs.s(), "SELECT COUNT(*) FROM tailor_drafts"), "1");

  ASSERT_TRUE(DeleteTailorDraft(cs.s(), "j1").has_value());
  got = GetTailorDraft(cs.s(), "j1");
  ASSERT_TRUE(got.has_value());
  EXPECT_FALSE(got->has_value());
}

TEST_F(TailoredTest, DocumentLanguageIsReplaced) {
  ASSERT_TRUE(SetDocumentLanguage(cs.s(), "j1", "pt-BR").has_value());
  ASSERT_TRUE(SetDocumentLanguage(cs.s(), "j1", "original").has_value());
  ASSERT_TRUE(SetDocumentLanguage(cs.s(), "j2", "anything at all").has_value());
  // An error would give "?", which matches neither expected text, so a failed read cannot pass for
  // a stored choice.
  EXPECT_EQ(DocumentLanguage(cs.s(), "j1").value_or("?"), "original");
  EXPECT_EQ(DocumentLanguage(cs.s(), "j2").value_or("?"), "anything at all");
}

TEST_F(TailoredTest, TranslationsAreKeptPerLanguage) {
  Tailored en = SampleDocs();
  Tailored pt = SampleDocs(false);
  pt.Resume.Language = "pt-BR";
  pt.CoverLetter = "Prezados,";
  // SaveTailored would drop this flag because Untailored is false; the JSON comparison below shows
  // that a translation keeps it.
  pt.DefaultChosen = true;  // kept as given in a translation
  Tailored none = SampleDocs();
  none.Resume.Language = "";
  ASSERT_TRUE(SaveDocumentTranslation(cs.s(), "j1", en).has_value());
  ASSERT_TRUE(SaveDocumentTranslation(cs.s(), "j1", pt).has_value());
  ASSERT_TRUE(SaveDocumentTranslation(cs.s(), "j1", none).has_value());

  // Same job and language as en, so it must replace that row and leave the other two alone.
  Tailored en2 = en;
  en2.CoverLetter = "Dear team, again";
  ASSERT_TRUE(SaveDocumentTranslation(cs.s(), "j1", en2).has_value());

  // Three rows after four saves. The empty language sorts first, which is why the joined text
  // begins with a comma.
  EXPECT_EQ(One(cs.s(),
                "SELECT group_concat(language, ',') FROM "
                "(SELECT language FROM document_translations ORDER BY language)"),
            ",en,pt-BR");
  auto got_en = DocumentTranslation(cs.s(), "j1", "en");
  ASSERT_TRUE(got_en.has_value() && got_en->has_value());
  EXPECT_EQ(JSON(**got_en), JSON(en2));
  auto got_pt = DocumentTranslation(cs.s(), "j1", "pt-BR");
  ASSERT_TRUE(got_pt.has_value() && got_pt->has_value());
  EXPECT_EQ(JSON(**got_pt), JSON(pt));
  EXPECT_FALSE((*got_pt)->Source.has_value());
  auto got_none = DocumentTranslation(cs.s(), "j1", "");
  ASSERT_TRUE(got_none.has_value() && got_none->has_value());
  EXPECT_EQ((*got_none)->Resume.Language, "");
  // The same language under another job finds nothing, since the job id is part of the key.
  auto other_job = DocumentTranslation(cs.s(), "j2", "en");
  ASSERT_TRUE(other_job.has_value());
  EXPECT_FALSE(other_job->has_value());
}

TEST_F(TailoredTest, DeletingTheJobTakesEverything) {
  Tailored t = SampleDocs();
  // Both flags are needed to give each mark table a row; otherwise their zero counts at the end
  // would prove nothing.
  t.Untailored = t.DefaultChosen = true;
  ASSERT_TRUE(SaveTailored(cs.s(), "j1", t).has_value());
  ASSERT_TRUE(SaveTailorDraft(cs.s(), "j1", TailorDraft{.CreatedAt = kT0}).has_value());
  ASSERT_TRUE(SetDocumentLanguage(cs.s(), "j1", "en").has_value());
  ASSERT_TRUE(SaveDocumentTranslation(cs.s(), "j1", t).has_value());
  // The marks hang off the tailored row and that row off the job, so this single delete has to
  // cascade through two levels.
  MustExec(cs.s(), "DELETE FROM jobs WHERE id = 'j1'");
  for (std::string_view table : {"tailored", "untailored", "default_resume_choices",
                                 "tailor_drafts", "document_languages", "document_translations"}) {
    EXPECT_EQ(One(cs.s(), base::Sprintf("SELECT COUNT(*) FROM %s", table)), "0") << table;
  }
}

}  // namespace
}  // namespace kestrova::store
