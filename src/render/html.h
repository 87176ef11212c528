#pragma once
// Résumé and cover-letter pages: self-contained, print-ready HTML, printed
// to PDF by the Renderer (pdf.h).
//
//   std::string page = render::HTML({.PaperSize = render::PaperFor(loc)}, r);
//   TRY_ASSIGN(std::string pdf, renderer->PDF(ctx, page, paper));
//
// Every text and attribute value from the résumé is escaped; a link whose
// address has a scheme other than http, https or mailto links nowhere ("#").
// The pages are built in memory and cannot fail. Pure functions, safe on any
// thread.
#include <string>
#include <string_view>

#include "render/document.h"
#include "resume/resume.h"

namespace kestrova::render {

// The résumé page, in the words of the résumé's own Language; the paper is
// opts.PaperSize when it is "Letter" or "A4", else PaperFor the contact's
// location. opts.Language is not read.
std::string HTML(const Options& opts, const resume::Resume& r);

// The cover-letter page: the applicant's name and contact lines above the
// letter, whose blank lines separate paragraphs; in the words of
// opts.Language, on the paper chosen as for HTML.
std::string CoverLetterHTML(std::string_view name, const resume::Contact& contact, std::string_view letter,
                            const Options& opts);

}  // namespace kestrova::render
