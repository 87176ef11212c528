#pragma once
// The steps of an update that happen outside the running program: handing
// a staged installer over after the window closed, starting the replaced
// AppImage or bundle as a new process, and, in that new process, waiting
// for the old one to end. A terminal update (an install script fetched and
// run) is refused on this system; no path here fetches and runs a script.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/time.h"
#include "update/manifest.h"

namespace kestrova::update {

// The variable a relaunched process finds the id of its predecessor in.
inline constexpr std::string_view kWaitPIDVar = "ZENTAVORI_UPDATE_WAIT_PID";

// Copies the staged installer into a fresh "run-*" folder beside it (after
// removing earlier ones), checks the copy against the asset and runs it.
// program: what the installer starts afterwards ("" for nothing).
base::Status launchInstaller(const std::string& staged, const std::string& program, const Asset& asset);

// Copies at most 512 MiB + 1 byte into a new file (it must not exist) of
// mode 0700.
base::Status copyFile(const std::string& src, const std::string& dst);

// Runs an installer; on this system always "installers only run on
// Windows". launchInstaller calls it through runInstallerFn.
base::Status RunInstaller(const std::string& path, const std::string& program);
extern std::function<base::Status(const std::string&, const std::string&)> runInstallerFn;

// Starts the program at path with no arguments, in a session of its own,
// with the environment this process was started with plus the wait-pid
// variable; does not wait for it.
base::Status Relaunch(const std::string& path);

// The environment this process was started with (not what it set or changed
// since), without a wait-pid variable of its own start, and
// "ZENTAVORI_UPDATE_WAIT_PID=<own pid>" added last.
std::vector<std::string> relaunchEnv();

// The first step of start-up: when this process was started by an update,
// removes the variable and waits up to 30 s for the process it names to end.
void WaitForPrevious();
// The same with another limit (tests).
void waitForPrevious(base::Duration limit);

// "https://<manifest host[:port]>/install.sh", refused for a host holding
// quotes, blanks or line breaks.
base::Result<std::string> InstallScriptURL(std::string_view manifest_url);

// Opens a terminal running the install script; on this system always
// "terminal updates are only supported on macOS".
base::Status LaunchTerminalUpdate(std::string_view script_url, int64_t pid, std::string_view fail_text);

}  // namespace kestrova::update
