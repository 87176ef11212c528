#include "render/pdf.h"

#include <string>
#include <vector>

#include "base/format.h"
#include "chromium/chromium.h"
#include "platform/cdp/launcher.h"
#include "platform/cdp/page.h"

namespace kestrova::render {
namespace {

constexpr base::Duration kPrintDeadline = 30 * base::Second;
constexpr base::Duration kCloseGrace = 5 * base::Second;

// Runs `fn` when the scope ends, whatever the way out.
template <typename Fn>
class Finally {
 public:
  explicit Finally(Fn fn) : fn_(std::move(fn)) {}
  ~Finally() { fn_(); }
  Finally(const Finally&) = delete;
  Finally& operator=(const Finally&) = delete;

 private:
  Fn fn_;
};

}  // namespace

base::Result<std::unique_ptr<Renderer>> Renderer::New(const base::Context& ctx) {
  auto launcher = std::make_shared<cdp::Launcher>();
  launcher->Headless(true);
  // Every tab shares one page process: starting a page process for each
  // document's tab cost more than printing it. The browser shows only the
  // documents we give it, in a throw-away profile, so it has no sites to
  // keep apart.
  launcher->Set("disable-site-isolation-trials", std::vector<std::string>{});
  launcher->Set("renderer-process-limit", "1");
  // Nobody sees this browser: it needs no address-bar popups, and no start
  // tab beside the documents' own (each start paid a page for both).
  launcher->Set("disable-features", std::string(cdp::kAddressBarPopupFeatures));
  launcher->Set("no-startup-window");
  chromium::Setup(*launcher);
  TRY_ASSIGN(std::shared_ptr<cdp::Conn> conn, chromium::Launch(ctx, *launcher));

  cdp::Browser browser(conn);
  // The pipe is ours alone; "connecting" is the browser taking commands on
  // it: it must list its targets.
  base::Result<std::vector<cdp::TargetInfo>> targets = browser.Targets(ctx);
  if (!targets) {
    conn->Close();
    launcher->Kill();
    launcher->Cleanup();
    return base::Fail(base::Errorf("connect to browser: %w", targets.error()));
  }
  std::unique_ptr<Renderer> r(new Renderer(launcher, browser, ctx));
  // The browser lives no longer than the context it was started with.
  r->stop_binding_ = base::AfterFunc(ctx, [launcher] { launcher->Kill(); });
  return r;
}

Renderer::~Renderer() { Close(); }

base::Result<std::string> Renderer::PDF(const base::Context& ctx, const std::string& html, const Paper& paper) {
  auto [c, cancel] = base::WithTimeout(ctx, kPrintDeadline);
  Finally end_deadline([&] { cancel(); });

  base::Result<cdp::Page> opened = browser_.NewPage(c);
  if (!opened) return base::Fail(base::Errorf("open tab: %w", opened.error()));
  const cdp::Page tab = *opened;
  // The tab is closed on the renderer's own context (bounded), not the
  // print's: it must close even after the print's deadline passed.
  Finally close_tab([&] {
    auto [cc, ccancel] = base::WithTimeout(ctx_, kCloseGrace);
    (void)browser_.CloseTarget(cc, tab.TargetID());
    ccancel();
  });

  if (auto s = tab.SetDocumentContent(c, html); !s) {
    return base::Fail(base::Errorf("load html: %w", s.error()));
  }
  if (auto f = tab.CallFunction(c, "() => document.fonts.ready.then(() => true)"); !f) {
    return base::Fail(base::Errorf("wait for fonts: %w", f.error()));
  }

  cdp::PDFOptions o;
  if (paper == PaperLetter) {
    o.PaperWidth = 8.5;
    o.PaperHeight = 11;
  } else {
    o.PaperWidth = 8.27;
    o.PaperHeight = 11.69;
  }
  o.MarginTop = o.MarginBottom = 0.55;
  o.MarginLeft = o.MarginRight = 0.7;
  o.PrintBackground = true;
  o.PreferCSSPageSize = true;
  o.GenerateTaggedPDF = true;
  base::Result<std::string> stream = tab.PrintToPDF(c, o);
  if (!stream) return base::Fail(base::Errorf("print pdf: %w", stream.error()));
  Finally close_stream([&] {
    auto [cc, ccancel] = base::WithTimeout(ctx_, kCloseGrace);
    (void)cdp::CloseStream(cc, tab, *stream);
    ccancel();
  });
  base::Result<std::string> bytes = cdp::ReadStream(c, tab, *stream);
  if (!bytes) return base::Fail(base::Errorf("read pdf: %w", bytes.error()));
  return bytes;
}

void Renderer::Close() {
  std::call_once(close_once_, [this] {
    if (stop_binding_) stop_binding_();
    auto [c, cancel] = base::WithTimeout(base::Background(), kCloseGrace);
    bool closed = static_cast<bool>(browser_.Close(c)) && static_cast<bool>(launcher_->Wait(c));
    cancel();
    if (!closed) launcher_->Kill();
    browser_.conn()->Close();
    launcher_->Cleanup();
  });
}

}  // namespace kestrova::render
