#pragma once
// The résumé as a Word document (Office Open XML, WordprocessingML): the
// same sections, words, paper, contact lines, dates and degree lines as the
// HTML résumé (html.h), with Word's own styles carrying the look.
//
//   TRY_ASSIGN(std::string docx, render::DOCXWith({.PaperSize = paper}, r));
//
// Built in memory; no state between calls, safe on any thread.
#include <string>

#include "base/errors.h"
#include "base/time.h"
#include "render/document.h"
#include "resume/resume.h"

namespace kestrova::render {

// The bytes of the .docx file: eight parts in one ZIP archive, stamped with
// the clock's time. The paper is opts.PaperSize when it is "Letter" or "A4",
// else PaperFor the contact's location; the words are those of the résumé's
// Language (opts.Language is not read). An error of the archive writer is
// returned as it is, and then no bytes.
base::Result<std::string> DOCXWith(const Options& opts, const resume::Resume& r,
                                   const base::Clock& clock = base::SystemClock());

}  // namespace kestrova::render
