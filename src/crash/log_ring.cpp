/*
 * Turns the raw byte stream of the process log into a bounded list of scrubbed lines. Write joins
 * new bytes to the unfinished tail and passes each finished line to add, which stores it and
 * mirrors it through writeTee. Both helpers rely on the caller holding the mutex.
 */
#include "crash/log_ring.h"

#include <unistd.h>

#include <cerrno>

#include "base/text.h"
#include "crash/safe_write.h"
#include "crashreport/scrub.h"

namespace kestrova::crash {

// The length is counted in characters, not bytes: "é/" is 3 bytes but 2 characters, so it is not
// replaced.
std::string scrubHome(std::string_view text, std::string_view home) {
  if (base::RuneCount(home) <= 2) return std::string(text);
  return base::ReplaceAll(text, home, "~");
}

LogRing::LogRing(std::string home) : home_(std::move(home)) {}

size_t LogRing::Write(std::string_view bytes) {
  std::lock_guard lock(mu_);
  partial_.append(bytes);
  // The start of an overlong line is already stored; the rest, through its newline, is dropped
  // here.
  if (skip_) {
    size_t nl = partial_.find('\n');
    if (nl == std::string::npos) {
      partial_.clear();
      return bytes.size();
    }
    partial_.erase(0, nl + 1);
    skip_ = false;
  }
  size_t start = 0;
  for (size_t nl; (nl = partial_.find('\n', start)) != std::string::npos; start = nl + 1) {
    add(std::string_view(partial_).substr(start, nl - start));
  }
  partial_.erase(0, start);
  if (partial_.size() > kPartialLimit) {
    add(partial_);
    partial_.clear();
    skip_ = true;
  }
  return bytes.size();
}

void LogRing::add(std::string_view raw) {
  while (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  // Scrubbing comes before the cut, since a cut could split a secret or path so that it no longer
  // matches.
  std::string line = scrubHome(crashreport::Scrub(raw, {}), home_);
  if (line.size() > kLineLimit) line.resize(kLineLimit);
  lines_.push_back(line);
  while (lines_.size() > kKeep) lines_.pop_front();
  if (tee_ >= 0) writeTee("| " + line + "\n");
}

void LogRing::writeTee(std::string_view text) {
  if (teeSize_ + text.size() <= kTeeLimit) {
    teeSize_ += writeAll(tee_, text);
    return;
  }
  if (::ftruncate(tee_, 0) != 0) {
    tee_ = -1;  // the session log can no longer be kept small: stop mirroring
    return;
  }
  std::string rebuilt(kSessionHeader);
  // With 300 lines kept, from is 200. The newest line is included because add stores before it
  // mirrors.
  size_t from = lines_.size() > kTeeRebuildLines ? lines_.size() - kTeeRebuildLines : 0;
  for (size_t i = from; i < lines_.size(); ++i) {
    rebuilt.append("| ").append(lines_[i]).push_back('\n');
  }
  teeSize_ = writeAll(tee_, rebuilt);
}

std::vector<std::string> LogRing::Lines(size_t n) const {
  std::lock_guard lock(mu_);
  size_t from = lines_.size() > n ? lines_.size() - n : 0;
  return std::vector<std::string>(lines_.begin() + static_cast<std::ptrdiff_t>(from), lines_.end());
}

void LogRing::setTee(int fd) {
  std::lock_guard lock(mu_);
  tee_ = fd;
  teeSize_ = 0;
  if (fd >= 0) teeSize_ = writeAll(fd, kSessionHeader);
}

base::LogSinkId AttachToLog(std::shared_ptr<LogRing> ring) {
  return base::AddLogSink([ring = std::move(ring)](const base::LogEntry& entry) {
    (void)ring->Write(entry.Line);  // the ring takes every byte
  });
}

}  // namespace kestrova::crash
