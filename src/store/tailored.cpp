/*
 * Reads and writes a job's documents, draft, language choice and translations as rows keyed by job
 * id. Documents and drafts share one résumé encoding, made by storedResume and undone by
 * readStoredResume, while a translation is the JSON of a whole Tailored record. The two flags of a
 * Tailored are not columns: SaveTailored writes the document row and then adds or removes a row in
 * two mark tables, and GetTailored turns the presence of those rows back into booleans. The
 * readers start from an empty result that only a found row fills, which is how "none" is told from
 * an error.
 */
#include "store/tailored.h"

#include "base/format.h"

namespace kestrova::store {

namespace {

// The stored résumé form: the résumé's members, then "source" when there
// is one.
struct StoredResume {
  resume::Resume Resume;
  std::optional<resume::Source> Source;
};
// Embed puts the résumé's members and "source" into one object, as in {"name":…,"source":{…}}, so
// a résumé member that was itself called "source" would clash with it.
KESTROVA_JSON(StoredResume, Embed(&Self::Resume), M("source", &Self::Source, OmitEmpty))

// Sets or clears one presence mark of the job's tailored row. Adding keeps
// an existing mark; the mark tables refer to tailored(job_id), so the row
// must exist first.
base::Status setMark(Tx& tx, std::string_view table, std::string_view job_id, bool on) {
  if (on) {
    // A placeholder can stand for a value but not for a table name, so the name is formatted into
    // the statement and must stay one of the fixed names SaveTailored passes; the job id is bound.
    // DO NOTHING lets a second save with the flag still on pass without a key conflict.
    TRY(tx.Exec(
        base::Sprintf("INSERT INTO %s (job_id) VALUES (?) ON CONFLICT (job_id) DO NOTHING", table),
        {job_id}));
  } else {
    TRY(tx.Exec(base::Sprintf("DELETE FROM %s WHERE job_id = ?", table), {job_id}));
  }
  return base::Ok();
}

}  // namespace

base::Result<std::string> storedResume(const resume::Resume& r,
                                       const std::optional<resume::Source>& source) {
  StoredResume stored{.Resume = r, .Source = source};
  return marshal(stored);
}

base::Status readStoredResume(std::string_view text, resume::Resume& r,
                              std::optional<resume::Source>& source) {
  StoredResume stored;
  // Decodes into a local first, so a failure leaves the caller's r and source as they were. On
  // success source is overwritten even when the text has none, which clears an earlier value.
  TRY(base::json::Unmarshal(text, stored));
  r = std::move(stored.Resume);
  source = std::move(stored.Source);
  return base::Ok();
}

base::Status SaveTailored(Store& s, std::string_view job_id, const Tailored& t) {
  // Encoding comes before the transaction, so a résumé that cannot be encoded fails without the
  // database being touched.
  TRY_ASSIGN(std::string resume_json, storedResume(t.Resume, t.Source));
  std::string created = ts(t.CreatedAt);
  return s.WithTx([&](Tx& tx) -> base::Status {
    // An upsert, never a replace: deleting the row would cascade to its marks.
    TRY(tx.Exec(
        "INSERT INTO tailored (job_id, resume, cover_letter, pdf_path, docx_path, cl_pdf_path, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (job_id) DO UPDATE SET resume = excluded.resume, "
        "cover_letter = excluded.cover_letter, pdf_path = excluded.pdf_path, "
        "docx_path = excluded.docx_path, cl_pdf_path = excluded.cl_pdf_path, "
        "created_at = excluded.created_at",
        {job_id, resume_json, t.CoverLetter, t.PDFPath, t.DOCXPath, t.CoverLetterPDFPath,
         created}));
    // The marks come after the document row they refer to; for a job's first save the other order
    // would break the foreign key. An error here leaves the lambda and undoes the document write
    // as well.
    TRY(setMark(tx, "untailored", job_id, t.Untailored));
    // DefaultChosen counts only with Untailored: saving false and true removes both marks, and the
    // record then reads back with both flags false.
    TRY(setMark(tx, "default_resume_choices", job_id, t.Untailored && t.DefaultChosen));
    return base::Ok();
  });
}

base::Result<std::optional<Tailored>> GetTailored(Store& s, std::string_view job_id) {
  std::optional<Tailored> out;
  TRY(s.QueryRow(
      "SELECT t.resume, t.cover_letter, t.pdf_path, t.docx_path, t.cl_pdf_path, t.created_at, "
      "EXISTS (SELECT 1 FROM untailored u WHERE u.job_id = t.job_id), "
      "EXISTS (SELECT 1 FROM default_resume_choices d WHERE d.job_id = t.job_id) "
      "FROM tailored t WHERE t.job_id = ?",
      {job_id}, [&](const Row& row) -> base::Status {
        Tailored t;
        base::Status decoded = readStoredResume(row.TextView(0), t.Resume, t.Source);
        // Wrapping with %w adds the job id to the message and keeps the cause, so a caller can
        // still match the decoder's error with base::Is.
        if (!decoded) return base::Fail(base::Errorf("tailored %s: %w", job_id, decoded.error()));
        t.CoverLetter = row.Text(1);
        t.PDFPath = row.Text(2);
        t.DOCXPath = row.Text(3);
        t.CoverLetterPDFPath = row.Text(4);
        t.CreatedAt = parseTime(row.TextView(5));
        t.Untailored = row.Bool(6);
        t.DefaultChosen = row.Bool(7);
        out = std::move(t);
        return base::Ok();
      }));
  return out;
}

base::Status SaveTailorDraft(Store& s, std::string_view job_id, const TailorDraft& d) {
  TRY_ASSIGN(std::string resume_json, storedResume(d.Resume, d.Source));
  // One statement holds the whole draft, so unlike SaveTailored it needs no transaction of its
  // own.
  TRY(
      s.Exec("INSERT INTO tailor_drafts (job_id, resume, cover_letter, created_at) "
             "VALUES (?, ?, ?, ?) "
             "ON CONFLICT (job_id) DO UPDATE SET resume = excluded.resume, "
             "cover_letter = excluded.cover_letter, created_at = excluded.created_at",
             {job_id, resume_json, d.CoverLetter, ts(d.CreatedAt)}));
  return base::Ok();
}

base::Result<std::optional<TailorDraft>> GetTailorDraft(Store& s, std::string_view job_id) {
  std::optional<TailorDraft> out;
  TRY(s.QueryRow("SELECT resume, cover_letter, created_at FROM tailor_drafts WHERE job_id = ?",
                 {job_id}, [&](const Row& row) -> base::Status {
                   TailorDraft d;
                   base::Status decoded = readStoredResume(row.TextView(0), d.Resume, d.Source);
                   if (!decoded) {
                     return base::Fail(
                         base::Errorf("tailor draft %s: %w", job_id, decoded.error()));
                   }
                   d.CoverLetter = row.Text(1);
                   d.CreatedAt = parseTime(row.TextView(2));
                   out = std::move(d);
                   return base::Ok();
                 }));
  return out;
}

base::Status DeleteTailorDraft(Store& s, std::string_view job_id) {
  TRY(s.Exec("DELETE FROM tailor_drafts WHERE job_id = ?", {job_id}));
  return base::Ok();
}

base::Result<std::string> DocumentLanguage(Store& s, std::string_view job_id) {
  // Stays empty when no row is found, so a stored empty choice and no choice look the same to the
  // caller.
  std::string language;
  TRY(s.QueryRow("SELECT language FROM document_languages WHERE job_id = ?", {job_id},
                 [&](const Row& row) {
                   language = row.Text(0);
                   return base::Ok();
                 }));
  return language;
}

base::Status SetDocumentLanguage(Store& s, std::string_view job_id, std::string_view language) {
  TRY(
      s.Exec("INSERT INTO document_languages (job_id, language) VALUES (?, ?) "
             "ON CONFLICT (job_id) DO UPDATE SET language = excluded.language",
             {job_id, language}));
  return base::Ok();
}

base::Status SaveDocumentTranslation(Store& s, std::string_view job_id, const Tailored& t) {
  // The whole record goes into one text, paths and both flags included, and the mark tables are
  // not involved; DefaultChosen is therefore kept even without Untailored. The row's language
  // comes from the résumé, so changing t.Resume.Language before saving writes another row instead
  // of replacing the earlier one.
  TRY_ASSIGN(std::string documents, marshal(t));
  TRY(
      s.Exec("INSERT INTO document_translations (job_id, language, documents) VALUES (?, ?, ?) "
             "ON CONFLICT (job_id, language) DO UPDATE SET documents = excluded.documents",
             {job_id, t.Resume.Language, documents}));
  return base::Ok();
}

base::Result<std::optional<Tailored>> DocumentTranslation(Store& s, std::string_view job_id,
                                                          std::string_view language) {
  std::optional<Tailored> out;
  TRY(s.QueryRow("SELECT documents FROM document_translations WHERE job_id = ? AND language = ?",
                 {job_id, language}, [&](const Row& row) -> base::Status {
                   Tailored t;
                   TRY(base::json::Unmarshal(row.TextView(0), t));
                   out = std::move(t);
                   return base::Ok();
                 }));
  return out;
}

}  // namespace kestrova::store
