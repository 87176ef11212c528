// The résumé imports begin with the desktop's open-file dialog: the page
// never names the file, so it can only bring in what the user picked.
#include "app/app.h"
#include "base/text.h"
#include "i18n/i18n.h"

namespace kestrova::app {

namespace {

// The one filter of the dialog, as ";"-separated globs.
constexpr std::string_view kResumePattern = "*.pdf;*.docx;*.txt;*.md";

}  // namespace

base::Result<std::string> WindowPort::OpenFileDialog(const shell::OpenDialogOptions&) {
  return base::Fail(base::Error::New("this window has no file dialog"));
}

base::Result<std::string> App::chooseResume() {
  shell::OpenDialogOptions opts;
  opts.Title = std::string(i18n::T("Choose your resume", "Escolha seu currículo"));
  opts.Filters.push_back(shell::FileFilter{
      .DisplayName = std::string(i18n::T("Resumes (*.pdf, *.docx, *.txt, *.md)",
                                         "Currículos (*.pdf, *.docx, *.txt, *.md)")),
      .Patterns = base::Split(kResumePattern, ";"),
  });
  if (o_.ChooseFile) return o_.ChooseFile(opts);
  std::shared_ptr<WindowPort> w;
  {
    std::lock_guard lock(mu_);
    w = window_;
  }
  if (!w) return base::Fail(errStillStarting());
  return w->OpenFileDialog(opts);
}

}  // namespace kestrova::app
