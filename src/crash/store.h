#pragma once
// Crash records on disk: one JSON file per record in the crash folder
// ("crashes" in the data folder), kept small by rotation.
//
// A record file is "crash-" + id + ".json", the record indented by two
// blanks, mode 0600 in a 0700 folder, written through a temporary file and a
// rename, so a listing never sees half a record. After every save the oldest
// files go until at most 50 remain and they hold at most 4 MiB together.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "crashreport/report.h"

namespace kestrova::crash {

// One stored crash report.
struct Record {
  std::string ID;
  bool Uploaded = false;  // the backend took it, or refused it for good
  crashreport::Report Report;

  friend bool operator==(const Record&, const Record&) = default;
};
KESTROVA_JSON(Record, M("id", &Self::ID), M("uploaded", &Self::Uploaded), M("report", &Self::Report))

// A new record id from a point in time: "20060102T150405.000Z" in UTC, "-",
// a process-wide sequence number of 6 digits, "-", 6 random hex digits. Ids
// sort in the order they were made.
std::string newID(const base::Time& t);

class Store {
 public:
  static constexpr size_t kMaxFiles = 50;
  static constexpr int64_t kMaxBytes = 4194304;

  explicit Store(std::string dir) : Dir(std::move(dir)) {}
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // The crash folder.
  const std::string Dir;

  // Writes the record's file (making the folder), then rotates.
  base::Status Save(const Record& record);
  // The stored records, newest first. A folder that does not exist is empty;
  // damaged files and records without an id are left out.
  base::Result<std::vector<Record>> List();
  // Marks the record with this id uploaded; fails when it has no file.
  base::Status MarkUploaded(std::string_view id);
  // Removes every record file (session logs and other files stay).
  base::Status DeleteAll();

 private:
  struct fileInfo {
    std::string name;
    int64_t size = 0;
  };
  // Record files, oldest first.
  base::Result<std::vector<fileInfo>> files() const;
  void rotate();
  base::Result<std::string> recordPath(std::string_view id) const;

  std::mutex mu_;
};

}  // namespace kestrova::crash
