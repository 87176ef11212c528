#pragma once
// Which Chromium-family browser to run, and starting it.
//
// An installed Chrome, Edge or Chromium is preferred ("KESTROVA_CHROME" names
// one explicitly). With none installed, a pinned Chromium snapshot is
// downloaded once into a cache folder — only over https, and only when its
// archive matches the SHA-256 pinned for the platform beside the revision;
// without a pinned digest the download is refused and the user is told to
// install Chromium. Downloaded code never runs unchecked.
//
// Starting goes through the automation client's launcher, over the debugging
// pipe: Launch hands back the connection where a port-based launcher would
// hand back a control address.
#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/errors.h"
#include "platform/cdp/conn.h"
#include "platform/cdp/launcher.h"

namespace kestrova::chromium {

// ---------------------------------------------------------------- finding

// Environment lookup: the value, or empty when unset.
using Getenv = std::function<std::string(std::string_view)>;

// The executables to try, in order, for an operating system ("linux",
// "windows", "darwin"), without checking them.
std::vector<std::string> Candidates(std::string_view goos, const Getenv& getenv, const std::string& home);
// The first candidate for this system that resolves to an executable.
std::optional<std::string> Find();

// ---------------------------------------------------------------- snapshots

// One pinned Chromium build of the snapshot store.
struct snapshot {
  std::string dir;
  std::string zip;
  int64_t revision = 0;
};
// The pinned builds by "<os>_<arch>".
const std::map<std::string, snapshot>& snapshots();
// "<os>_<arch>" of this program.
std::string Platform();
std::string url(const snapshot& s, std::string_view base);

inline constexpr std::string_view kSnapshotStore =
    "https://storage.googleapis.com/chromium-browser-snapshots";
inline constexpr std::string_view kSnapshotMirror =
    "https://registry.npmmirror.com/-/binary/chromium-browser-snapshots";

// Fetches a URL's whole body (the platform's HTTP client, or a test's fake).
using HTTPGet = std::function<base::Result<std::string>(const base::Context&, const std::string& url)>;

// Where and how snapshots are fetched; process-wide, a setting.
struct SnapshotSettings {
  std::vector<std::string> Bases = {std::string(kSnapshotStore), std::string(kSnapshotMirror)};
  // Lower-case hex SHA-256 of each platform's archive, by "<os>_<arch>".
  // None is pinned by default: the archives' digests must be pinned
  // (checked by a person) before the fallback may download anything.
  std::map<std::string, std::string> Digests;
  // The cache folder; empty: the user's cache folder + "/kestrova/chromium".
  std::string CacheDir;
  // The downloader; none set: the platform's HTTP client.
  HTTPGet Get;
};
void SetSnapshotSettings(SnapshotSettings s);
SnapshotSettings CurrentSnapshotSettings();

// No digest is pinned for the platform's snapshot.
inline const base::Error ErrNoPinnedDigest =
    base::Error::New("chromium: no SHA-256 is pinned for the Chromium snapshot");
// The downloaded archive is not the pinned one.
inline const base::Error ErrDigestMismatch =
    base::Error::New("chromium: the downloaded Chromium snapshot does not match its pinned SHA-256");

// Downloads (once) and unpacks one pinned snapshot.
class Downloader {
 public:
  std::string key;  // "<os>_<arch>"
  snapshot snap;
  std::vector<std::string> bases;
  std::string sha256;
  std::string cache_dir;
  HTTPGet get;

  // The path of the snapshot's browser executable, downloading and
  // unpacking it when the cache does not hold it yet.
  base::Result<std::string> Fetch(const base::Context& ctx) const;
  // Where the executable lies once unpacked.
  std::string ExecutablePath() const;
};

// The downloader for a platform, from the current settings; for a platform
// without a snapshot, one with revision 0 whose Fetch fails.
Downloader fallback(const base::Context& ctx, std::string_view goos, std::string_view goarch);

struct Found {
  std::string path;
  bool downloaded = false;
  bool available = false;
};
// An installed browser, else the pinned snapshot fetched now.
Found FindOrFallback(const base::Context& ctx);

// ---------------------------------------------------------------- launching

// A browser start failure. Its message is the bilingual hint, in the
// interface language current when the message is read; Err is the cause
// (also reachable with base::Is).
struct StartError {
  base::Error Err;
};
base::Error NewStartError(base::Error cause);

// Points the launcher at the installed browser or at the pinned snapshot.
cdp::Launcher& Setup(cdp::Launcher& l);
// Starts the browser; the pipe connection to it. Cancellation and deadlines
// come back unchanged; every other failure is logged and made a StartError.
base::Result<std::shared_ptr<cdp::Conn>> Launch(const base::Context& ctx, cdp::Launcher& l);
// Launch for a launcher with a profile folder ("user-data-dir"), after
// ending a browser of an earlier run still running on that folder. Two
// launches on one folder must not run at the same time (callers keep one
// user per folder).
base::Result<std::shared_ptr<cdp::Conn>> LaunchProfile(const base::Context& ctx, cdp::Launcher& l);

// ---------------------------------------------------------------- the browser's own services

// What every browser the program starts is given so that it asks nothing of
// the browser maker's services beyond the pages the user or the program
// opens: sign-in to the browser, form-field predictions and uploads, page
// hints, component downloads, time queries, password leak checks; nor asks a
// site again for a page that failed to load. Setup and
// Launch apply them to every driven browser; a plain sign-in window takes
// QuietArgs and QuietProfile. What each one silences (quiet.cpp says which
// name) was seen against a proxy that records every name a browser asks.

// One switch, without its leading "--"; value empty for a bare switch.
struct QuietSwitch {
  std::string_view name;
  std::string_view value;
};
std::span<const QuietSwitch> QuietSwitches();
// The browser features turned off with them, merged into "disable-features":
// the form-field predictions asked and sent for every form
// (content-autofill.googleapis.com), page hints
// (optimizationguide-pa.googleapis.com) and network time queries
// (clients2.google.com/time).
inline constexpr std::string_view kQuietFeatures =
    "AutofillServerCommunication,OptimizationHints,NetworkTimeServiceQuerying";
// One setting in a profile's settings file, as JSON text.
struct QuietPreference {
  std::string_view file;  // relative to the profile folder
  std::vector<std::string> path;
  std::string_view value;
};
const std::vector<QuietPreference>& QuietPreferences();

// Sets the switches on the launcher, keeping the features it turns off
// already (the browser reads only the last "disable-features").
cdp::Launcher& Quiet(cdp::Launcher& l);
// The same switches as arguments, the features as their own
// "--disable-features", for a browser started without a launcher.
std::vector<std::string> QuietArgs();
// Writes the settings into the profile folder dir, leaving every other
// setting, and every byte around them, as it was. The browser must not be
// running on dir.
base::Status QuietProfile(const std::string& dir);

// ---------------------------------------------------------------- leftovers

// The lower-cased last path element without a trailing ".exe".
std::string exeName(std::string_view path);
// The browser left running on `dir` (absolute), at most one; every problem
// means none.
std::vector<pid_t> findLeftovers(const std::string& dir, const std::string& exe);
// Ends a leftover on `dir` and waits (100 ms steps, at most 5 s) for it to go.
void closeLeftover(const std::string& dir, const std::string& exe);

}  // namespace kestrova::chromium
