// How long one discovery pass takes on a long form (the settle wait runs
// one every 300 ms, so a pass must stay well below that).
#include <benchmark/benchmark.h>

#include <string>

#include "apply/page/discover.h"
#include "apply/page/tab.h"
#include "base/format.h"
#include "platform/cdp/launcher.h"

namespace kestrova::apply {
namespace {

// A form of `n` questions of every kind, a third of them in a shadow tree.
std::string LongForm(int n) {
  // Two buffers because the markup ends up in two places: light goes straight into the form,
  // shadow is set later by a script.
  std::string light, shadow;
  for (int i = 0; i < n; i++) {
    std::string q;
    // The remainders by 5 and by 3 run independently, so in any 15 questions in a row each kind
    // lands once in the shadow tree and twice in the light one: the radios take i = 3, 8 and 13,
    // and only 8 leaves 2 when divided by 3.
    switch (i % 5) {
      // The input has no required attribute; the asterisk in the label is what makes the discovery
      // script report the question as required.
      case 0: q = base::Sprintf("<div><label for=\"t%d\">Question %d *</label><input id=\"t%d\" name=\"t%d\"></div>", i, i, i, i); break;
      // The label wraps its box and there is no id, so the name is found through el.labels by
      // nesting and not by a for attribute.
      case 1: q = base::Sprintf("<div><label>Notes %d<textarea name=\"a%d\"></textarea></label></div>", i, i); break;
      case 2:
        // The first option has an empty value, so it is neither listed as an option nor taken as
        // the current value: the record gets the options One and Two and the value "".
        q = base::Sprintf("<div><label for=\"s%d\">Pick %d</label><select id=\"s%d\"><option value=\"\">Select...</option>"
                          "<option value=\"1\">One</option><option value=\"2\">Two</option></select></div>", i, i, i);
        break;
      case 3:
        // Both radios carry one name, so they share a group key ("radio:r3" for i = 3) and give a
        // single record with two options, labelled by the legend.
        q = base::Sprintf("<fieldset><legend>Choice %d</legend><label><input type=\"radio\" name=\"r%d\" value=\"y\">Yes</label>"
                          "<label><input type=\"radio\" name=\"r%d\" value=\"n\">No</label></fieldset>", i, i, i);
        break;
      default:
        // No native input stands behind this box, so its text is read as its value: i = 4 gives
        // the label "Combo 4" and the value "Any".
        q = base::Sprintf("<div><span id=\"l%d\">Combo %d</span><div role=\"combobox\" aria-labelledby=\"l%d\" tabindex=\"0\">Any</div></div>", i, i, i);
    }
    (i % 3 == 2 ? shadow : light) += q;
  }
  std::string js;
  // The markup is full of double quotes, so it has to become a JSON string, which is also a
  // JavaScript literal, before it can stand in the script below. The questions hold no closing
  // script tag, which would end that script early whatever the quoting.
  base::json::AppendString(js, shadow);
  // The script comes after the x-part element, so getElementById finds it when the script runs.
  // The mode must be open: a closed root leaves el.shadowRoot null, and the discovery script could
  // not see the questions in it.
  return "<form>" + light + "<x-part id=\"p\"></x-part></form><script>document.getElementById('p').attachShadow({mode:'open'}).innerHTML = " + js + ";</script>";
}

// Browser start and page load happen once, ahead of the loop, so what is timed is discover()
// alone. That includes its follow-up calls into the marks world (leaveOutMarked and
// rememberOptions) as well as the page script.
void BM_DiscoverLongForm(benchmark::State& state) {
  cdp::Launcher launcher;
  launcher.Headless(true).Bin("/usr/bin/chromium");
  // One deadline spans the launch, the page load and all timed passes of a run; it is not renewed
  // for each pass.
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 300 * base::Second);
  auto conn = launcher.Launch(ctx);
  if (!conn) {
    state.SkipWithError(conn.error().Message().c_str());
    return;
  }
  cdp::Browser browser(*conn);
  auto tab = newTab(ctx, browser, false);
  // The tab is tested first, since the content can only be set on a tab that was opened.
  // state.range(0) is the number of questions given by Arg below.
  if (!tab || !tab->SetDocumentContent(ctx, LongForm(static_cast<int>(state.range(0))))) {
    state.SkipWithError("no tab");
    // This path returns before the clean-up at the end of the function, so it has to stop the
    // browser itself.
    launcher.Kill();
    launcher.Cleanup();
    return;
  }
  size_t listed = 0;
  for (auto _ : state) {
    // An empty spec lists from the page body, adds no choice-button selector to the built-in one
    // and runs no preparation. Passes after the first meet elements that an earlier pass has
    // already seen, as repeated passes on a live page do.
    auto cs = discover(ctx, *tab, nullptr, {});
    if (!cs) {
      state.SkipWithError(cs.error().Message().c_str());
      // SkipWithError only records the failure; inside the timing loop the library leaves it to
      // the caller to break out.
      break;
    }
    // Overwritten on every pass, so the counter below shows the last successful one. It counts
    // records, not inputs: a pair of radios adds one.
    listed = cs->size();
  }
  state.counters["controls"] = static_cast<double>(listed);
  // The tab is closed while the browser process still runs, and the process is killed before its
  // leftovers are cleaned up. A pass that failed breaks out of the loop and comes through here
  // too.
  closeTab(browser, *tab);
  cancel();
  launcher.Kill();
  launcher.Cleanup();
}
// 40 questions put 13 in the shadow tree and 150 put 50 there. Comparing the two shows how the
// cost grows with the form, which matters because labels and groups are found by repeated searches
// around each control.
BENCHMARK(BM_DiscoverLongForm)->Arg(40)->Arg(150)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrova::apply
