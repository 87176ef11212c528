#pragma once
// Printing HTML documents to PDF in a headless browser kept running for all
// documents: one browser start, one tab per document.
//
//   TRY_ASSIGN(auto r, render::Renderer::New(ctx));
//   TRY_ASSIGN(std::string pdf, r->PDF(ctx, html, "A4"));
//   r->Close();
//
// New's context binds the browser's life: once it ends, the browser is
// killed. PDF may be called from several threads at once.
#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/errors.h"
#include "platform/cdp/browser.h"
#include "platform/cdp/launcher.h"
#include "render/document.h"

namespace kestrova::render {

class Renderer {
 public:
  // Finds (or fetches) and starts a headless browser and connects to it.
  // Errors: a chromium::StartError when the browser could not be started,
  // the context's own error when the start was cancelled, or
  // "connect to browser: %w" (the browser is then killed).
  static base::Result<std::unique_ptr<Renderer>> New(const base::Context& ctx);
  // Closes the browser (Close).
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // The PDF file of a whole HTML document, printed in a tab of its own
  // within at most 30 s. A size the document's style sheet declares for its
  // pages wins over `paper`. Errors: "open tab: %w", "load html: %w",
  // "wait for fonts: %w", "print pdf: %w", "read pdf: %w", each around its
  // cause. No tab or stream is left open, whatever happens.
  base::Result<std::string> PDF(const base::Context& ctx, const std::string& html, const Paper& paper);

  // Asks the browser to close, kills it when it has not gone within 5 s, and
  // removes its throw-away profile. The first call does the work; later
  // calls return at once.
  void Close();

  // For tests and diagnostics.
  pid_t PID() const { return launcher_->PID(); }
  const cdp::Browser& browser() const { return browser_; }

 private:
  Renderer(std::shared_ptr<cdp::Launcher> l, cdp::Browser b, base::Context ctx)
      : launcher_(std::move(l)), browser_(std::move(b)), ctx_(std::move(ctx)) {}

  std::shared_ptr<cdp::Launcher> launcher_;
  cdp::Browser browser_;
  base::Context ctx_;
  base::StopFunc stop_binding_;
  std::once_flag close_once_;
};

}  // namespace kestrova::render
