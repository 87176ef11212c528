#pragma once
// Helpers shared by the crash package's tests.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"

namespace kestrova::crash::testing {

inline base::TempDir MustTempDir() {
  auto d = base::TempDir::Make("crash-test");
  if (!d) {
    ADD_FAILURE() << d.error().Message();
    std::abort();
  }
  return std::move(*d);
}

// Names in a folder beginning with prefix, sorted.
inline std::vector<std::string> Names(const std::string& dir, std::string_view prefix) {
  std::vector<std::string> out;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string_view name = e->d_name;
      if (name.starts_with(prefix)) out.emplace_back(name);
    }
    ::closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline std::string MustRead(const std::string& path) {
  auto text = base::ReadFile(path);
  EXPECT_TRUE(text) << path;
  return text ? *text : std::string();
}

inline void MustWrite(const std::string& path, std::string_view bytes) {
  auto s = base::WriteFileAtomic(path, bytes, 0600);
  ASSERT_TRUE(s) << s.error().Message();
}

inline mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

}  // namespace kestrova::crash::testing
