// A process for the relaunch tests.
//
//   update_updater_testchild relaunch EXE   starts as the program does (waits
//                                            for a predecessor, sets variables
//                                            of its own), starts EXE with
//                                            Relaunch, says "ready" (or
//                                            "error: ..."), then exits after a
//                                            line on standard input
//   update_updater_testchild                 (as relaunched, no arguments) writes
//                                            its environment, waits for its
//                                            predecessor with WaitForPrevious
//                                            and then writes what is left of
//                                            the wait variable and its session,
//                                            all to the file named by
//                                            KESTROVA_UPDATER_TESTCHILD_OUT
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "base/files.h"
#include "update/updater/handover.h"

extern char** environ;

int main(int argc, char** argv) {
  using namespace kestrova;
  if (argc == 3 && std::string(argv[1]) == "relaunch") {
    update::WaitForPrevious();
    // As the program's start-up does for its web view: the relaunched
    // process must not take these for the user's.
    ::setenv("KESTROVA_SET_WHILE_RUNNING", "1", 1);
    ::setenv("KESTROVA_RELAUNCH_MARK", "changed while running", 1);
    base::Status s = update::Relaunch(argv[2]);
    std::cout << (s ? std::string("ready") : "error: " + s.error().Message()) << std::endl;
    std::string line;
    std::getline(std::cin, line);
    return s ? 0 : 1;
  }
  const char* out = std::getenv("KESTROVA_UPDATER_TESTCHILD_OUT");
  if (out == nullptr) return 2;
  std::string text;
  for (char** e = environ; *e != nullptr; ++e) text += std::string("env ") + *e + "\n";
  update::WaitForPrevious();
  const char* left = std::getenv("ZENTAVORI_UPDATE_WAIT_PID");
  text += std::string("after ") + (left == nullptr ? "<unset>" : left) + "\n";
  text += "session " + std::to_string(::getsid(0)) + " pid " + std::to_string(::getpid()) + "\n";
  // Whole or not at all: the test polls for the file.
  return base::WriteFileAtomic(out, text) ? 0 : 3;
}
