// Which tab's thumbnail the loop takes next.
#include <gtest/gtest.h>

#include "livebrowser/hub.h"

namespace kestrova::livebrowser {
namespace {

using base::Millisecond;
using base::Second;

// A fixed instant, so every age in the table is exact to the nanosecond and the threshold cases do
// not depend on when the test runs.
const base::Time kNow = base::UnixMilli(1'700'000'000'000);

// A longer duration gives an earlier time: ago(5 * Second) is older than ago(2 * Second).
base::Time ago(base::Duration d) { return kNow.Add(-d); }

// The defaults describe a tab that may be captured: attached and not active. An omitted time is
// the zero time, which pickThumb reads as "no thumbnail yet" for `last` and "not stale" for
// `dirty`.
thumbSlot slot(std::string id, std::string phase, base::Time last = {}, base::Time dirty = {}) {
  return thumbSlot{.id = std::move(id), .active = false, .attached = true, .phase = std::move(phase),
                   .last = last, .dirtyAt = dirty};
}

// One call of pickThumb and its expected answer. A zero peekAt switches the peek off, and a zero
// lastCapture switches off the half second wait between captures.
struct pickCase {
  const char* name;
  std::vector<thumbSlot> slots;
  std::string peek;
  base::Time peekAt;
  base::Time lastCapture;
  std::string want;  // empty: nothing chosen
};

// pickThumb compares ages with a strict "greater than" against limits one nanosecond short of the
// round figure. An age of exactly 0.8 s is 800000000 ns, above 799999999, so it passes; one
// nanosecond less equals the limit and waits.
TEST(PickThumb, Table) {
  // This tab is filling and has no thumbnail, so it would be picked if it were not active; the
  // flag alone explains the empty answer. The detached tab below works the same way.
  auto active = slot("a", "filling");
  active.active = true;
  auto detached = slot("d", "filling");
  detached.attached = false;
  // Cases with two slots list the loser first where order of preference is tested, so a pick that
  // merely took the first slot would fail; the tie case is the one that expects the first.
  const std::vector<pickCase> cases = {
      {"the active tab is never captured", {active}, "", {}, {}, ""},
      {"a tab without a page is never captured", {detached}, "", {}, {}, ""},
      {"popped out and closed tabs are never captured",
       {slot("p", "popped_out", {}, ago(5 * Second)), slot("c", "closed", {}, ago(5 * Second))},
       "", {}, {}, ""},
      {"a capture 0.4 s after the last waits",
       {slot("x", "filling"), slot("y", "ready", {}, ago(5 * Second))}, "x", ago(Second),
       ago(400 * Millisecond), ""},
      {"0.5 s after the last capture is enough", {slot("x", "filling")}, "", {},
       ago(500 * Millisecond), "x"},
      {"a fresh peek takes its tab first",
       {slot("y", "ready", {}, ago(5 * Second)), slot("x", "ready", ago(2 * Second))}, "x",
       ago(Second), {}, "x"},
      {"a peeked thumbnail 0.9 s old is not taken by the peek",
       {slot("x", "ready", ago(900 * Millisecond))}, "x", ago(Second), {}, ""},
      {"a peeked thumbnail 0.9 s old may still be taken as dirty",
       {slot("x", "ready", ago(900 * Millisecond), ago(850 * Millisecond))}, "x", ago(Second), {}, "x"},
      {"a peek 11 s old is ignored", {slot("x", "ready", ago(5 * Second))}, "x", ago(11 * Second), {},
       ""},
      {"the tab dirty longest goes first",
       {slot("two", "ready", {}, ago(2 * Second)), slot("five", "ready", {}, ago(5 * Second))}, "", {},
       {}, "five"},
      {"dirty for exactly 0.8 s is old enough", {slot("x", "ready", {}, ago(800 * Millisecond))}, "",
       {}, {}, "x"},
      {"dirty for a nanosecond less is not",
       {slot("x", "ready", {}, ago(800 * Millisecond - base::Nanosecond))}, "", {}, {}, ""},
      {"dirty ties go to the first in tab order",
       {slot("one", "ready", {}, ago(2 * Second)), slot("two", "ready", {}, ago(2 * Second))}, "", {},
       {}, "one"},
      {"a filling tab with a 3.5 s old thumbnail is refreshed",
       {slot("x", "filling", ago(3500 * Millisecond))}, "", {}, {}, "x"},
      {"a ready tab with the same age is not", {slot("x", "ready", ago(3500 * Millisecond))}, "", {},
       {}, ""},
      {"a filling tab never captured goes before older ones",
       {slot("old", "filling", ago(9 * Second)), slot("never", "filling")}, "", {}, {}, "never"},
      {"among filling tabs the oldest thumbnail goes first",
       {slot("four", "filling", ago(4 * Second)), slot("six", "filling", ago(6 * Second))}, "", {},
       {}, "six"},
      {"a filling thumbnail of exactly 3 s is refreshed", {slot("x", "filling", ago(3 * Second))}, "",
       {}, {}, "x"},
      {"a nanosecond younger waits", {slot("x", "filling", ago(3 * Second - base::Nanosecond))}, "", {},
       {}, ""},
  };
  for (const auto& c : cases) {
    auto [id, found] = pickThumb(kNow, c.slots, c.peek, c.peekAt, c.lastCapture);
    // `want` stands for both results: an empty string expects found to be false as well as an
    // empty id.
    EXPECT_EQ(found, !c.want.empty()) << c.name;
    EXPECT_EQ(id, c.want) << c.name;
  }
}

}  // namespace
}  // namespace kestrova::livebrowser
