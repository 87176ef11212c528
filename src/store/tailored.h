#pragma once
// A job's application documents: the résumé (tailored to the posting, or the
// profile's own), the cover letter and the paths of their rendered files;
// the tailoring draft kept from the backend's answer until those documents
// are rendered and saved; the language the user chose for the documents;
// and translations of the whole set into other languages.
//
// Stored résumé form: the `resume` column of `tailored` and `tailor_drafts`
// holds the résumé's JSON members at the top level plus a "source" member
// holding the Source it was made from, written only when there is one.
//
// A job's documents are replaced whole at every save, together with the two
// flags, in one transaction; the row is updated in place (never deleted and
// inserted again), so the marks that hang off it by foreign key survive a
// save that keeps them. Every row here refers to the job: saving for a job
// that does not exist is refused by the database.
//
// The single-record readers are named Get… because the record types take
// the plain names.
#include <optional>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "resume/resume.h"
#include "store/store.h"

namespace kestrova::store {

// A job's documents. The JSON form is the record handed to the user
// interface and the stored form of a translation.
struct Tailored {
  resume::Resume Resume;
  std::optional<resume::Source> Source;  // the content the résumé was made from
  std::string CoverLetter;
  std::string PDFPath;
  std::string DOCXPath;
  std::string CoverLetterPDFPath;
  base::Time CreatedAt;
  // The résumé is the profile's own, not tailored to this posting.
  bool Untailored = false;
  // The user chose the untailored résumé for this job; kept only together
  // with Untailored.
  bool DefaultChosen = false;
};
KESTROVA_JSON(Tailored,
    M("resume", &Self::Resume),
    M("source", &Self::Source, OmitEmpty),
    M("coverLetter", &Self::CoverLetter),
    M("pdfPath", &Self::PDFPath),
    M("docxPath", &Self::DOCXPath),
    M("coverLetterPdfPath", &Self::CoverLetterPDFPath),
    M("createdAt", &Self::CreatedAt),
    M("untailored", &Self::Untailored),
    M("defaultChosen", &Self::DefaultChosen, OmitEmpty))

// A tailoring result whose documents are not rendered and saved yet.
struct TailorDraft {
  resume::Resume Resume;
  std::optional<resume::Source> Source;
  std::string CoverLetter;
  base::Time CreatedAt;
};

// Stores or replaces the job's documents and both flags, all or nothing.
base::Status SaveTailored(Store& s, std::string_view job_id, const Tailored& t);
// The job's documents; nullopt (no error) when it has none. A stored résumé
// that does not decode fails with "tailored <id>: <decode error>". A
// creation time that does not parse reads as the zero time.
base::Result<std::optional<Tailored>> GetTailored(Store& s, std::string_view job_id);

// Stores or replaces the job's draft.
base::Status SaveTailorDraft(Store& s, std::string_view job_id, const TailorDraft& d);
// The job's draft; nullopt when there is none; "tailor draft <id>: <decode
// error>" for a stored résumé that does not decode.
base::Result<std::optional<TailorDraft>> GetTailorDraft(Store& s, std::string_view job_id);
// Deletes the job's draft; no error when there is none.
base::Status DeleteTailorDraft(Store& s, std::string_view job_id);

// The language chosen for the job's documents; empty text when none was.
base::Result<std::string> DocumentLanguage(Store& s, std::string_view job_id);
// Stores or replaces the choice (any text is kept).
base::Status SetDocumentLanguage(Store& s, std::string_view job_id, std::string_view language);

// Stores or replaces the translation under the language of its résumé
// (t.Resume.Language, the empty text included).
base::Status SaveDocumentTranslation(Store& s, std::string_view job_id, const Tailored& t);
// The stored translation; nullopt when there is none; the decoding error as
// it is for a stored value that does not decode.
base::Result<std::optional<Tailored>> DocumentTranslation(Store& s, std::string_view job_id,
                                                          std::string_view language);

// The stored résumé form of a résumé and its optional source.
base::Result<std::string> storedResume(const resume::Resume& r,
                                       const std::optional<resume::Source>& source);
// Reads the stored résumé form; the decoding error as it is.
base::Status readStoredResume(std::string_view text, resume::Resume& r,
                              std::optional<resume::Source>& source);

}  // namespace kestrova::store
