#pragma once
// The plain text of an uploaded résumé: PDF, DOCX, plain text or Markdown.
//
//   TRY_ASSIGN(std::string text, resume::ExtractFile("/home/ana/CV.pdf"));
//   if (base::Is(err, resume::ErrNoText)) { ... a scanned image ... }
//
// PDF text is rebuilt from the positioned words of each page; DOCX text is
// read from the document, its headers and its footers, with a cap on what
// the archive may unpack to (16 MiB a part, 32 MiB in all) and without any
// document type declaration or entity beyond XML's own. Errors read in the
// interface language. No state is kept; any thread may call these at once.
#include <string>
#include <string_view>

#include "base/errors.h"

namespace kestrova::resume {

// The file holds (almost) no text: fewer than 20 characters other than
// white space, as in a scanned image.
extern const base::Error ErrNoText;

// Why a PDF could not be opened (wrapped in "could not read PDF: %w").
extern const base::Error ErrPDFDamaged;
extern const base::Error ErrPDFTruncated;
extern const base::Error ErrPDFLocked;
// The file does not start as a PDF (another kind of file named .pdf).
extern const base::Error ErrNotPDF;

// The whole file read (a read error comes back unchanged), then Extract of
// its base name and bytes.
base::Result<std::string> ExtractFile(const std::string& path);

// The cleaned text of a file, by the extension of its name (compared in
// lower case): ".pdf", ".docx", ".txt" or ".md"; plain text must be UTF-8
// and loses a leading byte-order mark. Errors: the unsupported-type error
// quoting the extension, the not-UTF-8 error, those of PDFText and
// DOCXText, and ErrNoText.
base::Result<std::string> Extract(std::string_view name, std::string_view data);

// Line ends as "\n", no-break spaces as spaces, no NUL characters, no spaces
// or tabs before a line end, at most one blank line in a row, no white space
// at either end.
std::string Clean(std::string_view text);

// The raw text of a PDF, pages separated by a blank line. Errors: "could not
// read PDF: %w" around ErrNotPDF, ErrPDFDamaged, ErrPDFTruncated or ErrPDFLocked (a
// password is needed), or "could not read PDF: %v" with a fault raised
// while reading the pages.
base::Result<std::string> PDFText(std::string_view data);

// The raw text of a Word document: its headers (each distinct one once),
// the document, its footers, separated by blank lines. Errors: "could not
// read DOCX: %w" for an archive or XML that cannot be read (an entry that
// unpacks past the caps or whose name leaves the archive included), the
// missing-document error, or the error of a part that cannot be opened.
base::Result<std::string> DOCXText(std::string_view data);

}  // namespace kestrova::resume
