// Document languages: which language a job's documents have, the user's
// choice, and translations rendered beside the originals.
#include "pipeline/doc_languages.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>

#include "base/files.h"
#include "base/text.h"
#include "pipeline/service.h"
#include "render/document.h"
#include "tasks/language.h"

namespace kestrova::pipeline {

namespace {
constexpr size_t kPostingSample = 8000;  // characters of the description read

// Both lists hold lower-case words, because the text is lowered before it is split and the lookup
// is exact.
const std::set<std::string, std::less<>>& englishMarkers() {
  static const std::set<std::string, std::less<>> words = {
      "and",  "are",  "the",      "you",       "for",        "our",          "will",
      "with", "your", "engineer", "developer", "experience", "requirements", "responsibilities"};
  return words;
}
const std::set<std::string, std::less<>>& portugueseMarkers() {
  static const std::set<std::string, std::less<>> words = {
      "com",         "das",        "dos",         "uma",          "que",
      "não",         "para",       "vaga",        "você",         "buscamos",
      "requisitos",  "engenheira", "engenheiro",  "experiência",  "desenvolvedor",
      "desenvolvedora", "responsabilidades"};
  return words;
}

bool blankText(std::string_view text) { return base::TrimSpace(text).empty(); }

// The three files of a tailoring with the name each would have.
struct docFile {
  // A pointer to member lets one loop read or rewrite the matching path of any tailoring. The name
  // function takes the resume because its language can change the file name.
  std::string store::Tailored::*path;
  std::string (*name)(const resume::Resume&, std::string_view company);
};
std::string pdfName(const resume::Resume& r, std::string_view c) {
  return capFileName(render::FileName(r, c, "pdf"));
}
std::string docxName(const resume::Resume& r, std::string_view c) {
  return capFileName(render::FileName(r, c, "docx"));
}
std::string letterName(const resume::Resume& r, std::string_view c) {
  return capFileName(render::CoverLetterFileName(r, c));
}
constexpr docFile kDocFiles[] = {{&store::Tailored::PDFPath, pdfName},
                                 {&store::Tailored::DOCXPath, docxName},
                                 {&store::Tailored::CoverLetterPDFPath, letterName}};
}  // namespace

// Portuguese is tested first, through the normalised form. An empty language counts as English, as
// do "en" and "en-GB"; "fr", or "eng", which lacks the hyphen, gives the original.
std::string documentLanguage(std::string_view resume_language) {
  if (tasks::NormalizeLanguage(resume_language) == DocLanguagePT) return std::string(DocLanguagePT);
  if (resume_language.empty() || resume_language == "en" || resume_language.starts_with("en-")) {
    return std::string(DocLanguageEN);
  }
  return std::string(DocLanguageOriginal);
}

// Guesses by counting marker words in the title and the start of the description; repeats count
// again. A tie, including none on either side, gives English: "Vaga: Engineer" scores 1 to 1 and
// is English, and one added "para" makes it Portuguese.
std::string postingDocumentLanguage(const jobs::Job& posting) {
  std::string text = posting.Title + " ";
  size_t n = 0;
  for (const base::RuneAt& r : base::Runes(posting.DescriptionText)) {
    // Counts characters, not bytes, so the cut cannot split a letter such as "ã".
    if (n++ == kPostingSample) break;
    text.append(posting.DescriptionText, r.pos, r.size);
  }
  text = base::ToLower(text);
  int64_t en = 0;
  int64_t pt = 0;
  for (const std::string& word : base::FieldsFunc(text, [](char32_t c) { return !base::IsLetter(c); })) {
    if (englishMarkers().contains(word)) ++en;
    if (portugueseMarkers().contains(word)) ++pt;
  }
  return std::string(en < pt ? DocLanguagePT : DocLanguageEN);
}

// All three files must exist; an empty path counts as missing.
bool translationFilesOnDisk(const store::Tailored& t) {
  for (const docFile& f : kDocFiles) {
    const std::string& path = t.*f.path;
    if (path.empty() || !base::Exists(path)) return false;
  }
  return true;
}

// Gives files that were named as if the resume were English a name in its own language. It adds a
// hard link and changes only the returned copy, so the old file and the stored path stay as they
// are, and any failure keeps the old path.
store::Tailored localizeLegacyFileNames(store::Tailored t, std::string_view company) {
  resume::Resume legacy_resume = t.Resume;
  legacy_resume.Language = "en";
  for (const docFile& f : kDocFiles) {
    std::string& path = t.*f.path;
    if (path.empty()) continue;
    std::string legacy = f.name(legacy_resume, company);
    std::string current = f.name(t.Resume, company);
    std::filesystem::path p(path);
    // Nothing to do when both languages give the same name, or when the file does not carry the
    // English one.
    if (legacy == current || p.filename().string() != legacy) continue;
    std::string dir = (p.parent_path() / "legacy-downloads").string();
    if (!base::MkdirAll(dir, 0700)) continue;
    std::string link = dir + "/" + current;
    // The stored path is not updated, so later loads come here again; a link that already exists
    // therefore counts as success.
    if (::link(path.c_str(), link.c_str()) != 0 && errno != EEXIST) continue;
    path = link;
  }
  return t;
}

// Needs d.Tailored filled in beforehand. The language guessed from the posting holds only until a
// real tailoring states its own.
base::Status Service::loadDocumentLanguages(documentLanguages& d, const store::JobRecord& rec) {
  d.JobLanguage = postingDocumentLanguage(rec.Job);
  if (d.Tailored && !d.Tailored->Untailored) {
    d.JobLanguage = documentLanguage(d.Tailored->Resume.Language);
    d.Tailored = localizeLegacyFileNames(std::move(*d.Tailored), rec.Job.Company);
  }
  TRY_ASSIGN(std::string choice, store::DocumentLanguage(*o_.Store, rec.Job.ID));
  // "original" is honoured only while the job's own language is neither English nor Portuguese.
  // For a Portuguese job it falls through to Portuguese, as does having no valid choice.
  if (choice == DocLanguageEN || choice == DocLanguagePT ||
      (choice == DocLanguageOriginal && d.JobLanguage == DocLanguageOriginal)) {
    d.DocumentLanguage = choice;
  } else {
    d.DocumentLanguage = d.JobLanguage;
  }
  for (std::string_view lang : {DocLanguagePT, DocLanguageEN}) {
    TRY_ASSIGN(std::optional<store::Tailored> tr,
               store::DocumentTranslation(*o_.Store, rec.Job.ID, lang));
    if (!tr) continue;
    if (translationFilesOnDisk(*tr)) {
      d.Translations.push_back(std::move(*tr));
    } else {
      // The text is saved but a file is gone, so the language is offered as pending and
      // GenerateDocumentTranslation can render it again.
      d.PendingLanguages.emplace_back(lang);
    }
  }
  return base::Ok();
}

base::Status Service::SetDocumentLanguage(const base::Context& ctx, std::string_view id,
                                          std::string_view language) {
  (void)ctx;  // one store write
  if (language != DocLanguageEN && language != DocLanguagePT && language != DocLanguageOriginal) {
    return base::Fail(ErrInvalidDocumentLanguage);
  }
  return store::SetDocumentLanguage(*o_.Store, id, language);
}

// Takes the cheapest way that works: the job's own documents if already in that language, then a
// translation with its files, then a saved text rendered anew, and a new translation last.
base::Result<store::Tailored> Service::GenerateDocumentTranslation(const base::Context& ctx,
                                                                   std::string_view id,
                                                                   std::string_view language) {
  if (language != DocLanguageEN && language != DocLanguagePT) {
    return base::Fail(ErrInvalidDocumentLanguage);
  }
  const std::string jid(id);
  const std::string lang(language);
  return shareDocumentWork(ctx, jid, lang, [&]() -> base::Result<store::Tailored> {
    TRY_ASSIGN(store::JobRecord rec, store::Job(*o_.Store, jid));
    TRY_ASSIGN(std::optional<store::Tailored> own, store::GetTailored(*o_.Store, jid));
    bool real = own && !own->Untailored;
    if (real && documentLanguage(own->Resume.Language) == lang) return *own;
    TRY_ASSIGN(std::optional<store::Tailored> tr, store::DocumentTranslation(*o_.Store, jid, lang));
    if (tr && translationFilesOnDisk(*tr)) return *tr;
    if (!tr) {
      if (!real || blankText(own->CoverLetter) || !o_.TranslateTailoring) {
        return base::Fail(ErrNothingToTranslate);
      }
      tasks::TailoringTranslation req{
          .Language = lang, .Source = {.Resume = own->Resume, .CoverLetter = own->CoverLetter}};
      TRY_ASSIGN(tasks::TailorResumeResponse answer, o_.TranslateTailoring(ctx, req));
      // Checked before anything is counted or saved, so an answer in another language or without a
      // letter leaves no trace.
      if (answer.Resume.Language != lang || blankText(answer.CoverLetter)) {
        return base::Fail(ErrIncompleteTranslation);
      }
      recordUsage("tailor_resume", nullptr);
      store::Tailored fresh;
      fresh.Resume = std::move(answer.Resume);
      fresh.CoverLetter = std::move(answer.CoverLetter);
      fresh.Source = own->Source;
      fresh.CreatedAt = now();
      // Saved before rendering: if rendering fails, the next call finds this text, skips the
      // translation and only renders.
      TRY(store::SaveDocumentTranslation(*o_.Store, jid, fresh));
      tr = std::move(fresh);
    }
    TRY_ASSIGN(store::Tailored rendered,
               renderDocuments(ctx, rec, tr->Resume, tr->CoverLetter, tr->CreatedAt, lang));
    rendered.Source = tr->Source;
    // Replaces the text-only record with one that has the file paths; Source is copied first
    // because renderDocuments is not given it.
    TRY(store::SaveDocumentTranslation(*o_.Store, jid, rendered));
    return rendered;
  });
}

}  // namespace kestrova::pipeline
