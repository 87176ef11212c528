// Unpacking an application bundle from a zip archive: whatever the archive
// holds, nothing is created outside the destination, and a result is the
// bundle folder inside it.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/files.h"
#include "fuzz.h"
#include "update/install.h"

using namespace kestrova;
using kestrova::fuzz::Check;
namespace fs = std::filesystem;

KESTROVA_FUZZ_TARGET {
  auto dir = base::TempDir::Make("fuzz-update-zip");
  if (!dir) return 0;
  const std::string archive = dir->Join("in.zip");
  if (!base::WriteFileAtomic(archive, fuzz::Text(data, size))) return 0;
  const std::string dest = dir->Join("out");
  auto r = update::ExtractApp(archive, dest);
  if (r) {
    Check(r->starts_with(dest + "/") && r->ends_with(".app"), "the result is a bundle inside dest");
    Check(fs::is_directory(fs::symlink_status(*r)), "the bundle is a real folder");
  }
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir->path())) {
    ++entries;
    const std::string name = e.path().filename().string();
    Check(name == "in.zip" || name == "out", "nothing is made beside the destination");
  }
  Check(entries <= 2, "nothing is made beside the destination");
  return 0;
}
