#pragma once
// Folding the write-ahead log back into the database file off the thread
// that commits. The engine's own checkpoint runs inside the commit that
// crosses its threshold and copies a thousand pages there, so a writer that
// stores many postings in a row pays for every copy. Here the commit only
// notes that the log has grown; a thread of the store's own copies the pages
// through a connection that runs nothing but checkpoints, alongside the
// writer (a passive checkpoint never waits for readers or writers).
#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kestrova::store {

class walCheckpointer {
 public:
  // Frames the log grows by before a checkpoint is due (the engine's own
  // default threshold).
  static constexpr int kFrames = 1000;

  // Opens the checkpoint connection on the database file at path and hooks
  // main's commits. nullptr when that connection cannot be used; main then
  // keeps the engine's own checkpoints.
  static std::unique_ptr<walCheckpointer> Start(sqlite3* main, const std::string& path);

  walCheckpointer(const walCheckpointer&) = delete;
  walCheckpointer& operator=(const walCheckpointer&) = delete;
  // Stops the thread, closes its connection and gives main back the
  // engine's own checkpoints. Called with main not in use by another thread.
  ~walCheckpointer();

  // Checkpoint passes that finished (for tests and benchmarks).
  int64_t Passes();

 private:
  walCheckpointer(sqlite3* main, sqlite3* own);
  static int onCommit(void* self, sqlite3* db, const char* name, int frames);
  void loop();

  sqlite3* main_;
  sqlite3* own_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool due_ = false;
  bool stop_ = false;
  // The log's length in frames as the last pass left it, so a log that keeps
  // growing while passes copy it asks for the next pass only once it has
  // grown by kFrames again.
  int copied_ = 0;
  int64_t passes_ = 0;
  std::thread thread_;
};

}  // namespace kestrova::store
