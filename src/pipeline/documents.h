#pragma once
// A job's document files: the renderer the pipeline prints them with, the
// headless-browser renderer the shell installs, the job's folder under the
// files folder, and the failures of rendering and writing them.
//
//   pipeline::PDFRenderer r(app_ctx);              // no browser yet
//   TRY_ASSIGN(auto files, r.Resume(ctx, resume));  // starts it once
//   r.Close();                                     // at shutdown
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "base/context.h"
#include "base/errors.h"
#include "base/time.h"
#include "jobs/job.h"
#include "profile/profile.h"
#include "render/document.h"
#include "render/pdf.h"
#include "resume/resume.h"
#include "store/tailored.h"
#include "tasks/tailoring.h"

namespace kestrova::pipeline {

// Marks a failure of rendering or writing a job's document files (the job
// then moves to "tailor_failed"); the error's text is its cause's.
inline const base::Error ErrRender = base::Error::New("pipeline: render documents");
inline const base::Error ErrTailoringInterrupted = base::Error::New("pipeline: tailoring interrupted");
inline const base::Error ErrRendererClosed = base::Error::New("the PDF renderer was closed");
inline const base::Error ErrNoRenderer = base::Error::New("pipeline: no document renderer");
inline const base::Error ErrNoTailoring = base::Error::New("pipeline: no tailoring");

// The cause with ErrRender attached and the cause's own text.
base::Error renderError(const base::Error& cause);

// The AI's tailoring of one job (the brain's Tailor).
using TailorFunc = std::function<base::Result<tasks::TailorResumeResponse>(
    const base::Context&, const profile::Profile&, const jobs::Job&)>;
// The backend's translation of a tailoring.
using TranslateFunc = std::function<base::Result<tasks::TailorResumeResponse>(
    const base::Context&, const tasks::TailoringTranslation&)>;

// The pipeline's view of the document renderer.
class Renderer {
 public:
  struct ResumeFiles {
    std::string PDF;
    std::string DOCX;
  };
  virtual ~Renderer() = default;
  virtual base::Result<std::string> CoverLetter(const base::Context& ctx, std::string_view name,
                                                const resume::Contact& contact,
                                                std::string_view text,
                                                const render::Options& opts) = 0;
  virtual base::Result<ResumeFiles> Resume(const base::Context& ctx, const resume::Resume& r) = 0;
};

// Prints through one headless browser, started on the first document and
// kept until Close.
class PDFRenderer final : public Renderer {
 public:
  using StartFunc =
      std::function<base::Result<std::unique_ptr<render::Renderer>>(const base::Context&)>;
  // ctx binds the browser's life (the application's run context). start
  // makes the browser (render::Renderer::New unless a test gives another).
  explicit PDFRenderer(base::Context ctx, StartFunc start = nullptr,
                       base::Duration start_wait = 2 * base::Minute);
  ~PDFRenderer() override;
  PDFRenderer(const PDFRenderer&) = delete;
  PDFRenderer& operator=(const PDFRenderer&) = delete;

  base::Result<std::string> CoverLetter(const base::Context& ctx, std::string_view name,
                                        const resume::Contact& contact, std::string_view text,
                                        const render::Options& opts) override;
  base::Result<ResumeFiles> Resume(const base::Context& ctx, const resume::Resume& r) override;
  // Closes the running browser; later starts fail. Safe to call again.
  void Close();
  bool Closed();

 private:
  struct signal {
    std::mutex mu;
    std::condition_variable cv;
    bool closed = false;
  };
  base::Result<std::shared_ptr<render::Renderer>> browser(const base::Context& ctx);

  base::Context ctx_;
  StartFunc start_;
  base::Duration startWait_;
  std::mutex mu_;
  std::shared_ptr<render::Renderer> r_;
  std::shared_ptr<signal> starting_;
  base::Error startErr_;
  bool closed_ = false;
  std::jthread starter_;
};

// The folder-name form of a job id: ASCII letters, digits, "." and "-"
// kept, every other character "_". A name that would be empty or only dots
// (naming the folder itself or its parent) has them as "_"; a name longer
// than kMaxNameBytes is cut and ends with a digest of the whole id, so two
// long ids never share a folder.
std::string safeName(std::string_view id);
// The longest file or folder name written (the file system allows 255).
inline constexpr size_t kMaxNameBytes = 200;
// A file name cut to kMaxNameBytes, keeping its extension.
std::string capFileName(std::string_view name);

// The résumé PDF exists and, when there is a letter with a path, the letter
// PDF too (the DOCX is not looked at).
bool tailoredFilesOnDisk(const store::Tailored& t);

// The job's document folder: files/tailored/<safe id>[/<language>].
base::Result<std::string> tailoredDir(std::string_view files_dir, std::string_view job_id,
                                      std::string_view language);

}  // namespace kestrova::pipeline
