#include "store/checkpointer.h"

namespace kestrova::store {

std::unique_ptr<walCheckpointer> walCheckpointer::Start(sqlite3* main, const std::string& path) {
  sqlite3* own = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_EXRESCODE;
  if (sqlite3_open_v2(path.c_str(), &own, flags, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(own);
    return nullptr;
  }
  // A read of the header opens the log on this connection (a checkpoint on
  // a connection that has read nothing yet copies nothing); the same sync
  // level as the store's connection.
  if (sqlite3_exec(own, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_exec(own, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(own);
    return nullptr;
  }
  std::unique_ptr<walCheckpointer> c(new walCheckpointer(main, own));
  // Replaces the engine's own checkpoint hook on main.
  sqlite3_wal_hook(main, &walCheckpointer::onCommit, c.get());
  return c;
}

walCheckpointer::walCheckpointer(sqlite3* main, sqlite3* own) : main_(main), own_(own) {
  thread_ = std::thread([this] { loop(); });
}

walCheckpointer::~walCheckpointer() {
  sqlite3_wal_autocheckpoint(main_, kFrames);
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
  sqlite3_close_v2(own_);
}

int64_t walCheckpointer::Passes() {
  std::lock_guard lock(mu_);
  return passes_;
}

int walCheckpointer::onCommit(void* self, sqlite3*, const char*, int frames) {
  auto* c = static_cast<walCheckpointer*>(self);
  {
    std::lock_guard lock(c->mu_);
    // A log shorter than the last pass left it was started over.
    const int base = frames >= c->copied_ ? c->copied_ : 0;
    if (c->due_ || frames - base < kFrames) return SQLITE_OK;
    c->due_ = true;
  }
  c->cv_.notify_all();
  return SQLITE_OK;
}

void walCheckpointer::loop() {
  std::unique_lock lock(mu_);
  for (;;) {
    cv_.wait(lock, [&] { return due_ || stop_; });
    if (stop_) return;
    lock.unlock();
    int log = 0, done = 0;
    // A busy answer (another checkpoint is running, perhaps in another
    // process) leaves the pages to the next pass.
    int rc = sqlite3_wal_checkpoint_v2(own_, "main", SQLITE_CHECKPOINT_PASSIVE, &log, &done);
    lock.lock();
    due_ = false;
    if (rc == SQLITE_OK) {
      copied_ = log;
      ++passes_;
    }
  }
}

}  // namespace kestrova::store
