// The background LinkedIn session's bindings: its state, the show-window
// choice of LinkedIn reads, and copying the saved page diagnostics.
#include "app/app.h"
#include "linkedin/diagnostics.h"
#include "platform/shell/bindings.h"

namespace kestrova::app {

// Serves three page calls, each run through entered, which supplies the store. The state comes
// from backgroundState both when it is asked for and after the show-window choice changes, so the
// page gets one shape either way. bindLinkedInBackground gives the calls the names the page uses.
base::Result<LinkedInBackground> App::GetLinkedInBackground() {
  return entered<LinkedInBackground>([this](store::Store&) { return backgroundState(); });
}

base::Result<LinkedInBackground> App::SetLinkedInShowWindow(bool show) {
  return entered<LinkedInBackground>([&](store::Store& s) -> base::Result<LinkedInBackground> {
    // Saved before the choice is applied, so a failed write returns early and neither applies nor
    // announces it.
    TRY(s.SetJSON(kShowWindowKey, show));
    applyLinkedInPrefs();
    auto state = backgroundState();
    if (state) emitValue(kBackgroundEvent, *state);
    return state;
  });
}

base::Result<int64_t> App::CopyLinkedInDiagnostics() {
  return entered<int64_t>([this](store::Store&) -> base::Result<int64_t> {
    TRY_ASSIGN(linkedin::DiagnosticsExport bundle, linkedin::Diagnostics(diagnosticsDir()));
    // Tested before the copy, so with nothing saved the clipboard keeps what it had.
    if (bundle.Count == 0) return base::Fail(ErrNoDiagnostics);
    TRY(copyToClipboard(bundle.Text));
    return bundle.Count;
  });
}

void App::bindLinkedInBackground(shell::Bindings& b) {
  b.Bind("GetLinkedInBackground", std::function([this]() { return GetLinkedInBackground(); }));
  b.Bind("SetLinkedInShowWindow", std::function([this](bool show) { return SetLinkedInShowWindow(show); }));
  b.Bind("CopyLinkedInDiagnostics", std::function([this]() { return CopyLinkedInDiagnostics(); }));
}

}  // namespace kestrova::app
