// Run hooks: the pause wait, field progress, the pointer's label and
// events, and the pointer's box on real pages in a headless Chromium.
#include "apply/page/pointer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "apply/page/browser_testing.h"
#include "base/format.h"

namespace kestrova::apply {
namespace {

TEST(Pause, NotPaused) {
  EXPECT_FALSE(waitWhilePaused(base::Background()));
  EXPECT_FALSE(waitWhilePaused(WithPause(base::Background(), [] { return false; })));
  EXPECT_FALSE(waitWhilePaused(WithPause(base::Background(), std::function<bool()>{})));
}

TEST(Pause, WaitsUntilResumed) {
  std::atomic<int> asked{0};
  // Paused for the first three looks, then resumed.
  base::Context ctx = WithPause(base::Background(), [&] { return ++asked <= 3; });
  EXPECT_TRUE(waitWhilePaused(ctx));
  EXPECT_EQ(asked.load(), 4);
}

TEST(Pause, EndsOnCancel) {
  auto [cancellable, cancel] = base::WithCancel(base::Background());
  base::Context ctx = WithPause(cancellable, [] { return true; });
  std::jthread canceller([cancel = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel();
  });
  EXPECT_TRUE(waitWhilePaused(ctx));
  EXPECT_TRUE(ctx.Done());

  // Already cancelled: it still says it waited.
  EXPECT_TRUE(waitWhilePaused(ctx));
}

TEST(FieldProgress, CallsHook) {
  fieldProgress(base::Background(), 0, 1, 2);  // no hook: nothing happens
  std::vector<std::vector<int64_t>> got;
  base::Context ctx =
      WithFieldProgress(base::Background(), [&](int64_t p, int64_t d, int64_t t) { got.push_back({p, d, t}); });
  fieldProgress(ctx, 1, 0, 3);
  fieldProgress(ctx, 1, 1, 3);
  EXPECT_EQ(got, (std::vector<std::vector<int64_t>>{{1, 0, 3}, {1, 1, 3}}));
}

struct Events {
  std::mutex mu;
  std::vector<PointerEvent> got;
  std::shared_ptr<pointer> make() {
    return std::make_shared<pointer>([this](const PointerEvent& e) {
      std::lock_guard<std::mutex> g(mu);
      got.push_back(e);
    });
  }
};

TEST(Pointer, LabelAndEvent) {
  labelPointer(base::Background(), "ignored");  // no pointer: nothing happens
  pointAt(base::Background(), 1, 2, "click");

  Events ev;
  auto p = ev.make();
  int watchedAsked = 0;
  base::Context ctx = WithWatched(WithPointer(base::Background(), p), [&] {
    ++watchedAsked;
    return false;
  });
  labelPointer(ctx, "First name");
  pointAt(ctx, 10.5, 20, "type");
  labelPointer(ctx, "");
  pointAt(ctx, 3, 4, "click");
  ASSERT_EQ(ev.got.size(), 2u);
  EXPECT_EQ(ev.got[0].Label, "First name");
  EXPECT_EQ(ev.got[0].Kind, "type");
  EXPECT_DOUBLE_EQ(ev.got[0].X, 10.5);
  EXPECT_DOUBLE_EQ(ev.got[0].Y, 20);
  EXPECT_EQ(ev.got[1].Label, "");
  EXPECT_EQ(watchedAsked, 2);
}

TEST(Pointer, WatchedPauseEndsWithTheRun) {
  Events ev;
  auto [cancellable, cancel] = base::WithCancel(base::Background());
  cancel();
  // Watched (no watched hook counts as watched): the pause is taken, but a
  // run that has ended does not sit through it.
  base::Context ctx = WithPointer(cancellable, ev.make());
  pointAt(ctx, 1, 1, "click");
  EXPECT_EQ(ev.got.size(), 1u);
}

class PointerPage : public testing::BrowserTest {
 protected:
  // The centre the pointer receives for the element `selector` selects, or
  // nothing when no event came.
  std::optional<PointerEvent> pointTo(const cdp::Page& page, const std::string& selector) {
    Events ev;
    base::Context ctx = WithWatched(WithPointer(ctx_, ev.make()), [] { return false; });
    labelPointer(ctx, "Email");
    point(ctx, page, Handle(page, "document.querySelector(" + base::Quote(selector) + ")"), "click");
    if (ev.got.empty()) return std::nullopt;
    EXPECT_EQ(ev.got.size(), 1u);
    return ev.got[0];
  }
};

TEST_F(PointerPage, BoxChoice) {
  cdp::Page page = Page(R"(<!doctype html><html><body style="margin:0">
<button id="own" style="position:absolute;left:10px;top:20px;width:100px;height:40px">Go</button>
<label for="tiny" style="position:absolute;left:200px;top:0;width:60px;height:20px;display:block">Tiny</label>
<input id="tiny" style="position:absolute;left:300px;top:0;width:1px;height:1px;padding:0;border:0">
<div style="position:absolute;left:0;top:100px;width:80px;height:30px"><span><span><span id="deep"></span></span></span></div>
<div style="position:absolute;left:0;top:200px;width:80px;height:30px"><b><b><b><b><span id="tooDeep"></span></b></b></b></b></div>
<div id="far" style="position:absolute;left:0;top:3000px;width:50px;height:50px"></div>
</body></html>)");
  auto own = pointTo(page, "#own");
  ASSERT_TRUE(own.has_value());
  EXPECT_DOUBLE_EQ(own->X, 60);
  EXPECT_DOUBLE_EQ(own->Y, 40);
  EXPECT_EQ(own->Label, "Email");
  EXPECT_EQ(own->Kind, "click");

  // Too small itself: its label's box.
  auto tiny = pointTo(page, "#tiny");
  ASSERT_TRUE(tiny.has_value());
  EXPECT_DOUBLE_EQ(tiny->X, 230);
  EXPECT_DOUBLE_EQ(tiny->Y, 10);

  // Empty element: the third ancestor up is the first with a box.
  auto deep = pointTo(page, "#deep");
  ASSERT_TRUE(deep.has_value());
  EXPECT_DOUBLE_EQ(deep->X, 40);
  EXPECT_DOUBLE_EQ(deep->Y, 115);

  // The box is five ancestors up: beyond the four looked at, no pointer.
  EXPECT_FALSE(pointTo(page, "#tooDeep").has_value());

  // Below the fold: scrolled into view, so the centre lies in the viewport.
  auto far = pointTo(page, "#far");
  ASSERT_TRUE(far.has_value());
  auto height = page.Evaluate(ctx_, "window.innerHeight");
  ASSERT_TRUE(height);
  EXPECT_GT(far->Y, 0);
  EXPECT_LT(far->Y, height->get<double>());
}

TEST_F(PointerPage, NoPointerNoScript) {
  cdp::Page page = Page("<button id=b>Go</button>");
  std::string button = Handle(page, "document.getElementById('b')");
  // Without a pointer nothing runs: even a bad object id is harmless.
  point(ctx_, page, "no-such-object", "click");
  Events ev;
  base::Context ctx = WithWatched(WithPointer(ctx_, ev.make()), [] { return false; });
  point(ctx, page, "no-such-object", "click");
  EXPECT_TRUE(ev.got.empty());
  point(ctx, page, button, "type");
  EXPECT_EQ(ev.got.size(), 1u);
}

}  // namespace
}  // namespace kestrova::apply
