/*
 * Checks how failed page messages are shortened and how teeLogger shares lines between the ring,
 * the crash reporter and the wrapped logger. Vectors stand in for the ring, and a recording logger
 * takes the place of the real one, so a fatal line can be followed without ending the process.
 */
#include "platform/shell/tee_logger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova::shell {
namespace {

// The cases cover a name found with and without spaces around the colon, the fallback to the first
// byte, and an empty message. A line with the prefix somewhere other than the start must come back
// unchanged, as must a plain line.
TEST(RingMessage, ShortensFailedPageMessages) {
  struct Case {
    std::string in;
    std::string want;
  };
  // One character more than the 200 the name pattern accepts, so the result falls back to the type
  // letter, here "{".
  const std::string big(201, 'a');
  const std::vector<Case> cases = {
      {R"(process message error: {"id":3,"name":"SaveProfile","args":[{"email":"me@x.org"}]} -> boom)",
       "process message error: call SaveProfile -> boom"},
      {R"(process message error: {"name" :  "app.Run_2"} -> a -> b)",
       "process message error: call app.Run_2 -> b"},
      {"process message error: garbage", "process message error: a message of type g"},
      {"process message error: ", "process message error: a message"},
      {"process message error:  -> lost", "process message error: a message -> lost"},
      {"process message error: \xc3\xa9t\xc3\xa9 -> bad", "process message error: a message of type ? -> bad"},
      {R"(process message error: {"name":")" + big + R"("} -> x)",
       "process message error: a message of type { -> x"},
      {R"(process message error: {"name":"has space"})", "process message error: a message of type {"},
      {R"(log: process message error: {"name":"X"} -> e)", R"(log: process message error: {"name":"X"} -> e)"},
      {"plain line", "plain line"},
  };
  for (const Case& c : cases) EXPECT_EQ(ringMessage(c.in), c.want) << c.in;
}

// Stores each call as the level's name and the message. Its Fatal returns, unlike that of
// DefaultLogger, which lets the test check what happened afterwards.
class RecordingLogger final : public Logger {
 public:
  std::vector<std::string> lines;
  void Print(std::string_view m) override { lines.push_back("Print " + std::string(m)); }
  void Trace(std::string_view m) override { lines.push_back("Trace " + std::string(m)); }
  void Debug(std::string_view m) override { lines.push_back("Debug " + std::string(m)); }
  void Info(std::string_view m) override { lines.push_back("Info " + std::string(m)); }
  void Warning(std::string_view m) override { lines.push_back("Warning " + std::string(m)); }
  void Error(std::string_view m) override { lines.push_back("Error " + std::string(m)); }
  void Fatal(std::string_view m) override { lines.push_back("Fatal " + std::string(m)); }
};

// The same error line must reach the ring as "call Save" without its arguments, and the wrapped
// logger in full.
TEST(TeeLogger, EveryLevelReachesTheRingWithItsTagAndTheLoggerUnchanged) {
  RecordingLogger inner;
  std::vector<std::string> ring;
  teeLogger tee(&inner, [&](std::string_view text) -> base::Status {
    // Copies the text, because the view refers to a line that tee builds for this one call.
    ring.emplace_back(text);
    return base::Ok();
  });
  const std::string secret = R"(process message error: {"name":"Save","args":["secret"]} -> no)";
  tee.Print("p");
  tee.Trace("t");
  tee.Debug("d");
  tee.Info("i");
  tee.Warning("w");
  tee.Error(secret);
  EXPECT_EQ(ring, (std::vector<std::string>{"PRI | p\n", "TRA | t\n", "DEB | d\n", "INF | i\n",
                                            "WAR | w\n",
                                            "ERR | process message error: call Save -> no\n"}));
  EXPECT_EQ(inner.lines, (std::vector<std::string>{"Print p", "Trace t", "Debug d", "Info i",
                                                   "Warning w", "Error " + secret}));
}

// tee discards the status the ring returns, so a failing ring must not keep the line from the
// logger. A nullptr ring becomes an empty std::function, which tee skips.
TEST(TeeLogger, RingFailuresAndAbsentRingStillReachTheLogger) {
  RecordingLogger inner;
  teeLogger failing(&inner, [](std::string_view) -> base::Status {
    return base::Fail(base::Error::New("ring full"));
  });
  failing.Info("kept");
  teeLogger no_ring(&inner, nullptr);
  no_ring.Warning("also kept");
  EXPECT_EQ(inner.lines, (std::vector<std::string>{"Info kept", "Warning also kept"}));
}

TEST(TeeLogger, FatalIsRecordedAsACrashReportBeforeTheLoggerEnds) {
  RecordingLogger inner;
  std::vector<std::string> ring;
  std::vector<std::string> order;
  std::string context;
  std::string text;
  std::string stack;
  // The hook captures this test's local variables by reference and copies the context and stack,
  // which arrive as views.
  SetFatalReporter([&](std::string_view c, const base::Error& e, std::string_view s) {
    order.push_back("report");
    context = c;
    text = e.Message();
    stack = s;
  });
  teeLogger tee(&inner, [&](std::string_view t) -> base::Status {
    order.push_back("ring");
    ring.emplace_back(t);
    return base::Ok();
  });
  tee.Fatal(R"(process message error: {"name":"Quit","args":[1]} -> dead)");
  // Must run before the test returns: the reporter is process-wide and would otherwise keep
  // references to locals that no longer exist.
  SetFatalReporter(nullptr);
  // The recording logger does not write to order itself, so its entry is added here if it received
  // a line.
  order.push_back(inner.lines.empty() ? "" : "logger");
  EXPECT_EQ(order, (std::vector<std::string>{"ring", "report", "logger"}));
  EXPECT_EQ(context, "shell.fatal");
  EXPECT_EQ(text, "process message error: call Quit -> dead");
  // The frames differ between builds and machines, so the stack only has to be non-empty.
  EXPECT_FALSE(stack.empty());
  EXPECT_EQ(ring, (std::vector<std::string>{"FAT | process message error: call Quit -> dead\n"}));
}

}  // namespace
}  // namespace kestrova::shell
