/*
 * Turns résumés and cover letters into PDF and DOCX bytes, and works out the folder and file names
 * they are kept under. Both PDF methods build HTML and then ask browser() for the one shared
 * browser, which is started on a background thread at first need while callers wait on a signal.
 * The mutex mu_ guards the browser, the start in progress, its error and the closed flag, and a
 * start stores its outcome before it raises its signal. The name helpers depend only on their
 * input, so a path can be computed again at any time.
 */
#include "pipeline/documents.h"

#include "base/files.h"
#include "base/format.h"
#include "base/hash.h"
#include "base/text.h"
#include "render/docx.h"
#include "render/html.h"

namespace kestrova::pipeline {

base::Error renderError(const base::Error& cause) {
  return base::Error::WithWrapped(cause.Message(), {ErrRender, cause});
}

// ---- PDFRenderer ----

PDFRenderer::PDFRenderer(base::Context ctx, StartFunc start, base::Duration start_wait)
    : ctx_(std::move(ctx)), start_(std::move(start)), startWait_(start_wait) {
  if (!start_) start_ = [](const base::Context& c) { return render::Renderer::New(c); };
}

PDFRenderer::~PDFRenderer() {
  Close();
  // A start still running finishes, sees the renderer closed and closes
  // what it made.
  if (starter_.joinable()) starter_.join();
}

void PDFRenderer::Close() {
  std::shared_ptr<render::Renderer> r;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    // Moving the pointer out under the lock makes a second Close find nothing, and the browser is
    // then shut down without holding mu_.
    r = std::move(r_);
  }
  if (r) r->Close();
}

bool PDFRenderer::Closed() {
  std::lock_guard lock(mu_);
  return closed_;
}

// Callers that arrive during a start wait on the same signal, so only one browser is made. A
// failed start leaves both r_ and starting_ empty, so the next call tries again.
base::Result<std::shared_ptr<render::Renderer>> PDFRenderer::browser(const base::Context& ctx) {
  std::shared_ptr<signal> sig;
  {
    std::lock_guard lock(mu_);
    if (r_) return r_;
    // Joining while holding mu_ cannot deadlock: starting_ is cleared in the thread's last section
    // under mu_, so the old thread no longer needs that lock.
    if (!starting_) {
      // The previous start (if any) has already stored its outcome; its
      // thread only has to leave.
      if (starter_.joinable()) starter_.join();
      starting_ = std::make_shared<signal>();
      starter_ = std::jthread([this, s = starting_] {
        // Runs without the lock and under the application's context, so a caller that gives up
        // does not end a browser others may be waiting for.
        base::Result<std::unique_ptr<render::Renderer>> made = start_(ctx_);
        std::unique_ptr<render::Renderer> closing;
        {
          std::lock_guard lock(mu_);
          // Close may have run during the start and found no browser to close, so this thread must
          // close the new one itself.
          if (made && closed_) {
            closing = std::move(*made);
            made = base::Fail(ErrRendererClosed);
          }
          if (made) {
            r_ = std::shared_ptr<render::Renderer>(std::move(*made));
            startErr_ = base::Error();
          } else {
            r_.reset();
            startErr_ = made.error();
          }
          starting_.reset();
        }
        if (closing) closing->Close();
        {
          std::lock_guard sl(s->mu);
          s->closed = true;
        }
        s->cv.notify_all();
      });
    }
    sig = starting_;
  }
  // The limit ends only this caller's wait. The start goes on, and a later call can still pick up
  // its browser.
  auto [wait_ctx, cancel] = base::WithTimeout(ctx, startWait_);
  base::Status waited = base::Ok();
  {
    std::unique_lock sl(sig->mu);
    waited = base::WaitFor(wait_ctx, sl, sig->cv, [&] { return sig->closed; });
  }
  cancel();
  if (!waited) {
    // wait_ctx also ends when ctx does, so the caller's own context is checked first to tell a
    // cancel from a slow start.
    if (ctx.Done()) return base::Fail(ctx.Err().error());
    return base::Fail(base::Errorf("the PDF browser did not start within %s", startWait_.String()));
  }
  std::lock_guard lock(mu_);
  if (r_) return r_;
  return base::Fail(startErr_);
}

base::Result<Renderer::ResumeFiles> PDFRenderer::Resume(const base::Context& ctx,
                                                        const resume::Resume& r) {
  // One paper size is used for the layout, the print and the DOCX, so the files agree.
  render::Paper paper = render::PaperFor(r.Contact.Location);
  std::string html = render::HTML({.PaperSize = paper}, r);
  TRY_ASSIGN(std::shared_ptr<render::Renderer> b, browser(ctx));
  TRY_ASSIGN(std::string pdf, b->PDF(ctx, html, paper));
  TRY_ASSIGN(std::string docx, render::DOCXWith({.PaperSize = paper}, r));
  return ResumeFiles{std::move(pdf), std::move(docx)};
}

base::Result<std::string> PDFRenderer::CoverLetter(const base::Context& ctx, std::string_view name,
                                                   const resume::Contact& contact,
                                                   std::string_view text,
                                                   const render::Options& opts) {
  std::string html = render::CoverLetterHTML(name, contact, text, opts);
  TRY_ASSIGN(std::shared_ptr<render::Renderer> b, browser(ctx));
  return b->PDF(ctx, html, opts.PaperSize);
}

// ---- names and folders ----

namespace {
bool keptByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-';
}

// name cut so that, with the digest of `whole` after it, it fits the limit.
std::string capWithDigest(std::string_view name, std::string_view whole, size_t room) {
  // The dash and 16 hex digits take 17 bytes, so a room of 200 leaves 183 for the name.
  std::string digest = "-" + base::Sha256Hex(whole).substr(0, 16);
  std::string out(name.substr(0, room - digest.size()));
  return out + digest;
}
}  // namespace

std::string safeName(std::string_view id) {
  std::string out;
  out.reserve(id.size());
  // One "_" per character, not per byte: the id is UTF-8.
  for (const base::RuneAt& r : base::Runes(id)) {
    bool kept = r.size == 1 && keptByte(id[r.pos]);
    out.push_back(kept ? id[r.pos] : '_');
  }
  if (out.find_first_not_of('.') == std::string::npos) {
    // "", "." and ".." would name the tailored folder or its parent.
    out.assign(std::max<size_t>(out.size(), 1), '_');
  }
  // The name is pure ASCII by now, so a cut at a byte cannot split a character.
  if (out.size() > kMaxNameBytes) out = capWithDigest(out, id, kMaxNameBytes);
  return out;
}

std::string capFileName(std::string_view name) {
  if (name.size() <= kMaxNameBytes) return std::string(name);
  // An ending longer than 16 bytes with its dot is treated as part of the stem. A 250-byte name
  // ending in ".pdf" keeps 179 bytes of stem, then 17 of digest and 4 of extension, 200 in all.
  size_t dot = name.rfind('.');
  std::string_view ext = dot == std::string_view::npos || name.size() - dot > 16
                             ? std::string_view()
                             : name.substr(dot);
  std::string_view stem = name.substr(0, name.size() - ext.size());
  return capWithDigest(stem, name, kMaxNameBytes - ext.size()) + std::string(ext);
}

bool tailoredFilesOnDisk(const store::Tailored& t) {
  if (t.PDFPath.empty() || !base::Exists(t.PDFPath)) return false;
  bool letter = !base::TrimSpace(t.CoverLetter).empty() && !t.CoverLetterPDFPath.empty();
  return !letter || base::Exists(t.CoverLetterPDFPath);
}

base::Result<std::string> tailoredDir(std::string_view files_dir, std::string_view job_id,
                                      std::string_view language) {
  std::string rel = "tailored/" + safeName(job_id);
  if (!language.empty()) rel += "/" + safeName(language);
  return base::JoinInside(files_dir, rel);
}

}  // namespace kestrova::pipeline
