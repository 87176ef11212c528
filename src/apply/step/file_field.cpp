/*
 * Settles one file control: the applicant's paths give a default by intent, a draft's choice
 * replaces it, and attachFile puts the file on the page. Each way out returns the described result
 * with its value, source and review mark settled.
 */
#include "apply/step/file_field.h"

#include <filesystem>

#include "apply/fields/file_attach.h"
#include "apply/step/drafts.h"

namespace kestrova::apply {

FieldResult fillFile(const base::Context& ctx, filler& f, std::string_view in, const control& c,
                     FieldResult described) {
  FieldResult r = std::move(described);
  std::string file;
  if (in == "resume") {
    file = f.app.ResumePath;
  } else if (in == "cover_letter_file") {
    file = f.app.CoverLetterPath;
  }
  // Clears the described value as well, so a field whose file failed never reports one.
  auto forReview = [&r](const base::Error& err) {
    r.Err = err.Message();
    r.Value.clear();
    r.Source = SourceSkipped;
    r.NeedsReview = true;
    return r;
  };
  base::Result<std::string> chosen = draftFile(ctx, f, in, r.Label, c);
  // The user chose this file on review: another one in its place would go
  // out as reviewed.
  if (!chosen) return forReview(chosen.error());
  if (!chosen->empty()) file = std::move(*chosen);
  if (file.empty()) {
    r.Value.clear();
    r.Source = SourceSkipped;
    // A review the described result already asked for is kept, even on an optional field.
    r.NeedsReview = r.NeedsReview || r.Required;
    return r;
  }
  base::Status st =
      attachFile(ctx, f.page, f.destination, {.ID = c.ID, .Kind = c.Kind, .Type = c.Type}, file, f.attachWait);
  if (!st) return forReview(st.error());
  r.Value = std::filesystem::path(file).filename().string();
  r.Source = SourceProfile;
  return r;
}

}  // namespace kestrova::apply
