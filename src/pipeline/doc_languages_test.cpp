/*
 * Checks how a job's document language is derived and chosen, and how translations are made,
 * rebuilt from stored texts and shared between callers. Two pure functions are tested with tables;
 * the other tests go through langFixture, which builds a Service with scripted tailoring and
 * translation answers and counts the translation calls. They mostly tailor the job first, because
 * a translation needs a stored tailoring, and then read the state back through load, which
 * reflects both the store and the files on disk.
 */
#include "pipeline/doc_languages.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>
#include <latch>

#include "base/files.h"
#include "pipeline/tailor_test_support.h"
#include "render/document.h"
#include "store/tailored.h"

namespace kestrova::pipeline {
namespace {

using store::testing::MustJob;
using store::testing::MustUpsert;
using store::testing::Posting;
using testing::Answer;
using testing::DocHarness;

constexpr std::string_view kDocJob = "greenhouse:acme:1";

// Portuguese tags are accepted in either case, with an underscore and with blanks around them,
// while the English match is exact: "EN" and "english" both end up as "original".
TEST(DocumentLanguage, OfAResumeTag) {
  struct Case {
    std::string_view tag, want;
  } cases[] = {{"pt", "pt-BR"},     {" PT-br ", "pt-BR"}, {"pt_PT", "pt-BR"}, {"", "en"},
               {"en", "en"},        {"en-US", "en"},      {"EN", "original"}, {"es", "original"},
               {"english", "original"}};
  for (const auto& c : cases) EXPECT_EQ(documentLanguage(c.tag), c.want) << c.tag;
}

TEST(DocumentLanguage, GuessedFromThePosting) {
  struct Case {
    std::string_view title, text, want;
  } cases[] = {
      {"Vaga", "Buscamos alguém para trabalhar com você e the team", "pt-BR"},
      {"Engineer", "com the", "en"},  // a tie
      {"X", "12345 -- !!", "en"},     // no marker words
      {"Dev", "REQUISITOS: Experiência com Go, PARA já.", "pt-BR"},
      {"Backend developer", "You will work with our team and the product", "en"},
  };
  for (const auto& c : cases) {
    jobs::Job j = Posting(kDocJob, c.title);
    j.DescriptionText = std::string(c.text);
    EXPECT_EQ(postingDocumentLanguage(j), c.want) << c.text;
  }
  // Only the first 8000 characters of the description count.
  jobs::Job j = Posting(kDocJob, "X");
  // The 7998 fillers and " a" use up the 8000 characters, so "vaga para com" lies past the limit.
  // The tie row above counts "com" as Portuguese, so the result "en" shows that the tail was not
  // read.
  j.DescriptionText = std::string(7998, 'x') + " a vaga para com";
  EXPECT_EQ(postingDocumentLanguage(j), "en");
}

// Holds the harness, the service under test and the translator it calls. The service's callback
// captures this, so s is declared last: it is destroyed before the counter and the translator that
// the callback uses.
struct langFixture {
  DocHarness d;
  // Atomic because one test asks for translations on other threads.
  std::atomic<int> translations = 0;
  std::function<base::Result<tasks::TailorResumeResponse>(const tasks::TailoringTranslation&)>
      translate = [](const tasks::TailoringTranslation& t)
      -> base::Result<tasks::TailorResumeResponse> {
    // Echoes the source letter behind a prefix, so a test can tell from the result which text was
    // handed to the translator.
    auto a = Answer(t.Language, "Translated: " + t.Source.CoverLetter);
    return a;
  };
  std::unique_ptr<Service> s;
  langFixture() {
    MustUpsert(*d.h.ts, {Posting(kDocJob, "Engineer")});
    Options o = d.options();
    // Looks up translate at call time, so a test can replace it after the service is built. The
    // count rises before the call, so failed translations are counted too.
    o.TranslateTailoring = [this](const base::Context&, const tasks::TailoringTranslation& t) {
      ++translations;
      return translate(t);
    };
    s = d.h.make(o);
  }
  // Scripts the AI's answer in the given language and tailors the job; a second call in a test
  // replaces the earlier tailoring.
  store::Tailored tailorIn(std::string language) {
    d.ai.answer = [language](const base::Context&, const jobs::Job&)
        -> base::Result<tasks::TailorResumeResponse> { return Answer(language); };
    auto [t, err] = s->TailorJob(base::Background(), kDocJob);
    // Not an ASSERT, because gtest's fatal checks only work in functions that return void.
    EXPECT_TRUE(err.has_value()) << err.error().Message();
    return t;
  }
  documentLanguages load() {
    documentLanguages dl;
    auto t = store::GetTailored(*d.h.ts, kDocJob);
    EXPECT_TRUE(t.has_value());
    // Before any tailoring the lookup succeeds with an empty optional, so Tailored stays unset and
    // the language has to come from the posting.
    if (t) dl.Tailored = *t;
    auto st = s->loadDocumentLanguages(dl, MustJob(*d.h.ts, kDocJob));
    EXPECT_TRUE(st.has_value()) << st.error().Message();
    return dl;
  }
};

TEST(DocumentLanguages, JobAndChosenLanguage) {
  langFixture f;
  EXPECT_EQ(f.load().JobLanguage, "en");  // the posting's guess, before any tailoring
  f.tailorIn("es");
  auto dl = f.load();
  EXPECT_EQ(dl.JobLanguage, "original");
  EXPECT_EQ(dl.DocumentLanguage, "original");
  ASSERT_TRUE(f.s->SetDocumentLanguage(base::Background(), kDocJob, "original").has_value());
  EXPECT_EQ(f.load().DocumentLanguage, "original");
  // The choice is accepted although no Portuguese translation has been made yet.
  ASSERT_TRUE(f.s->SetDocumentLanguage(base::Background(), kDocJob, "pt-BR").has_value());
  EXPECT_EQ(f.load().DocumentLanguage, "pt-BR");
  // Refused even though the résumé is tagged "es": its own language is chosen through "original".
  auto bad = f.s->SetDocumentLanguage(base::Background(), kDocJob, "es");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message(), "invalid document language");

  f.tailorIn("en");
  // Here "original" resolves to the documents' own language, so the page reports "en". For the
  // Spanish résumé above, the own language is itself "original", so the same choice stayed as it
  // was.
  ASSERT_TRUE(f.s->SetDocumentLanguage(base::Background(), kDocJob, "original").has_value());
  dl = f.load();
  EXPECT_EQ(dl.JobLanguage, "en");
  EXPECT_EQ(dl.DocumentLanguage, "en");
}

TEST(DocumentLanguages, TranslationIntoTheDocumentsOwnLanguageIsTheTailoring) {
  langFixture f;
  store::Tailored t = f.tailorIn("en");
  auto got = f.s->GenerateDocumentTranslation(base::Background(), kDocJob, "en");
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(got->PDFPath, t.PDFPath);
  EXPECT_EQ(f.translations.load(), 0);
  // "original" is a valid choice for SetDocumentLanguage but not a target to translate into.
  auto bad = f.s->GenerateDocumentTranslation(base::Background(), kDocJob, "original");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message(), "invalid document language");
}

TEST(DocumentLanguages, TranslationRenderedBesideTheOriginalsAndRebuiltWhenMissing) {
  langFixture f;
  f.tailorIn("en");
  auto pt = f.s->GenerateDocumentTranslation(base::Background(), kDocJob, "pt-BR");
  ASSERT_TRUE(pt.has_value()) << pt.error().Message();
  EXPECT_EQ(f.translations.load(), 1);
  // The colons of "greenhouse:acme:1" become underscores in the folder name, and the translation
  // gets a subfolder, so its files cannot overwrite the originals.
  std::string dir = f.d.h.ts.dir.path() + "/files/tailored/greenhouse_acme_1/pt-BR/";
  EXPECT_EQ(pt->PDFPath, dir + render::FileName(pt->Resume, "Acme", "pdf"));
  EXPECT_EQ(pt->CoverLetter, "Translated: Dear team,\n\nHire me.");
  EXPECT_TRUE(pt->Source.has_value());
  EXPECT_TRUE(translationFilesOnDisk(*pt));
  auto dl = f.load();
  ASSERT_EQ(dl.Translations.size(), 1u);
  EXPECT_EQ(dl.Translations[0].Resume.Language, "pt-BR");
  EXPECT_TRUE(dl.PendingLanguages.empty());

  // Losing one of the three files is enough: the translation moves from Translations to
  // PendingLanguages until it is rendered again.
  ASSERT_TRUE(base::RemoveAll(pt->PDFPath).has_value());
  dl = f.load();
  EXPECT_TRUE(dl.Translations.empty());
  EXPECT_EQ(dl.PendingLanguages, std::vector<std::string>{"pt-BR"});
  auto again = f.s->GenerateDocumentTranslation(base::Background(), kDocJob, "pt-BR");
  ASSERT_TRUE(again.has_value()) << again.error().Message();
  EXPECT_EQ(f.translations.load(), 1);  // rendered from the stored texts
  // The unchanged time shows that the rebuild restored the files of the stored translation and did
  // not replace it with a new one.
  EXPECT_EQ(again->CreatedAt, pt->CreatedAt);
  EXPECT_TRUE(base::Exists(pt->PDFPath));
}

TEST(DocumentLanguages, NothingToTranslateAndIncompleteAnswers) {
  langFixture f;
  auto none = f.s->GenerateDocumentTranslation(base::Background(), kDocJob, "pt-BR");
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().Message(), "tailor the résumé and cover letter before translating");
  // A default résumé is stored like a tailoring but marked as untailored, and it must be refused
  // in the same way as having nothing stored.
  store::Tailored def;
  def.Resume = resume::FromProfile(f.d.h.prof);
  def.Untailored = true;
  def.DefaultChosen = true;
  ASSERT_TRUE(store::SaveTailored(*f.d.h.ts, kDocJob, def).has_value());
  none = f.s->GenerateDocumentTranslation(base::Background(), kDocJob, "pt-BR");
  ASSERT_FALSE(none.has_value());
  EXPECT_TRUE(base::Is(none.error(), ErrNothingToTranslate));

  f.tailorIn("en");
  struct Case {
    std::string language, letter;
  } cases[] = {{"pt", "Olá"}, {"pt-BR", "  "}};
  // The answer's tag must be exactly "pt-BR", although documentLanguage would map "pt" to it, and
  // a letter of blanks counts as missing. Neither answer may leave anything in the store.
  for (const auto& c : cases) {
    f.translate = [&](const tasks::TailoringTranslation&)
        -> base::Result<tasks::TailorResumeResponse> { return Answer(c.language, c.letter); };
    auto got = f.s->GenerateDocumentTranslation(base::Background(), kDocJob, "pt-BR");
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Message(), "incomplete document translation");
    auto stored = store::DocumentTranslation(*f.d.h.ts, kDocJob, "pt-BR");
    ASSERT_TRUE(stored.has_value());
    EXPECT_FALSE(stored->has_value());
  }
}

TEST(DocumentLanguages, TwoRequestsForOneTranslationMakeOneCall) {
  langFixture f;
  f.tailorIn("pt-BR");
  std::latch started{1};
  std::latch release{1};
  f.translate = [&](const tasks::TailoringTranslation& t)
      -> base::Result<tasks::TailorResumeResponse> {
    // Reports that the first request is inside the translator, then holds it there until the test
    // lets go.
    started.count_down();
    release.wait();
    return Answer(t.Language, "Dear team");
  };
  auto a = std::async(std::launch::async,
                      [&] { return f.s->GenerateDocumentTranslation(base::Background(), kDocJob, "en"); });
  started.wait();
  auto b = std::async(std::launch::async,
                      [&] { return f.s->GenerateDocumentTranslation(base::Background(), kDocJob, "en"); });
  // The job's own document work runs under another key and is not held up.
  auto own = f.s->ensureTailored(base::Background(), f.d.h.prof, MustJob(*f.d.h.ts, kDocJob));
  ASSERT_TRUE(own.has_value()) << own.error().Message();
  // Waits until the second request is queued behind the first. If the first were released earlier,
  // the second could simply find the finished translation, and the test would pass without showing
  // that a call in progress is shared.
  ASSERT_TRUE(testing::AwaitWaiter(*f.s, kDocJob, "en"));
  release.count_down();
  auto ra = a.get();
  auto rb = b.get();
  ASSERT_TRUE(ra.has_value()) << ra.error().Message();
  ASSERT_TRUE(rb.has_value()) << rb.error().Message();
  EXPECT_EQ(ra->PDFPath, rb->PDFPath);
  EXPECT_EQ(f.translations.load(), 1);
}

TEST(DocumentLanguages, LegacyEnglishNamesShownUnderLocalizedLinks) {
  langFixture f;
  store::Tailored t = f.tailorIn("pt-BR");
  // An older version wrote the Portuguese documents under English words.
  resume::Resume en = t.Resume;
  // Only the language tag differs, so FileName yields the same name with English words.
  en.Language = "en";
  std::string dir = f.d.h.ts.dir.path() + "/files/tailored/greenhouse_acme_1/";
  std::string legacy = dir + render::FileName(en, "Acme", "pdf");
  ASSERT_NE(legacy, t.PDFPath);
  ASSERT_TRUE(base::WriteFileAtomic(legacy, "%PDF old").has_value());
  store::Tailored old = t;
  old.PDFPath = legacy;
  ASSERT_TRUE(store::SaveTailored(*f.d.h.ts, kDocJob, old).has_value());

  for (int round = 0; round < 2; ++round) {  // an existing link is fine
    auto dl = f.load();
    ASSERT_TRUE(dl.Tailored.has_value());
    std::string shown = dir + "legacy-downloads/" + render::FileName(t.Resume, "Acme", "pdf");
    EXPECT_EQ(dl.Tailored->PDFPath, shown);
    // The old content proves that the link leads to the legacy file and not to the newer PDF,
    // which has the same file name one folder up.
    EXPECT_EQ(base::ReadFile(shown).value_or(""), "%PDF old");
    EXPECT_EQ(dl.Tailored->DOCXPath, t.DOCXPath);  // not a legacy name: kept
  }
  auto stored = store::GetTailored(*f.d.h.ts, kDocJob);
  ASSERT_TRUE(stored.has_value() && stored->has_value());
  EXPECT_EQ((*stored)->PDFPath, legacy);
}

}  // namespace
}  // namespace kestrova::pipeline
