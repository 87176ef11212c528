#pragma once
// The language of a job's documents: the tailored résumé's own, the
// posting's guessed one, the user's choice per job, and translations of the
// tailored documents into English or Brazilian Portuguese.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/job.h"
#include "store/tailored.h"

namespace kestrova::pipeline {

// The three document languages.
inline constexpr std::string_view DocLanguageEN = "en";
inline constexpr std::string_view DocLanguagePT = "pt-BR";
inline constexpr std::string_view DocLanguageOriginal = "original";

inline const base::Error ErrInvalidDocumentLanguage = base::Error::New("invalid document language");
inline const base::Error ErrNothingToTranslate =
    base::Error::New("tailor the résumé and cover letter before translating");
inline const base::Error ErrIncompleteTranslation =
    base::Error::New("incomplete document translation");

// The document language of a tailored résumé's language tag: "pt-BR" for
// any Portuguese tag, "en" for an empty tag, "en" or "en-…", else
// "original".
std::string documentLanguage(std::string_view resume_language);

// "pt-BR" when the posting's title and description hold more Portuguese
// than English marker words, else "en".
std::string postingDocumentLanguage(const jobs::Job& posting);

// All three paths name existing files (an empty path counts as missing).
bool translationFilesOnDisk(const store::Tailored& t);

// The tailoring with each path that carries the English-worded name of an
// older version shown through a hard link under the name in the documents'
// own language ("legacy-downloads" beside the file). The store is not
// changed; a link that cannot be made leaves the path as it was.
store::Tailored localizeLegacyFileNames(store::Tailored t, std::string_view company);

// The language fields of the job page.
struct documentLanguages {
  std::optional<store::Tailored> Tailored;  // given by the caller; paths adjusted for display
  std::string JobLanguage;
  std::string DocumentLanguage;
  std::vector<store::Tailored> Translations;  // "pt-BR" first, then "en"
  std::vector<std::string> PendingLanguages;
};

}  // namespace kestrova::pipeline
