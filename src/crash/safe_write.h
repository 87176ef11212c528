#pragma once
// Writing from places where almost nothing is allowed: a fatal-signal
// handler, a log sink. Only write(2), no heap, no locks.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrova::crash {

// Writes all of text unless the file refuses; the number of bytes written.
inline size_t writeAll(int fd, std::string_view text) {
  size_t done = 0;
  while (fd >= 0 && done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

// One line built in a fixed buffer (cut at 2 KiB), then written whole.
class SafeLine {
 public:
  SafeLine& Text(std::string_view s) {
    for (char c : s) {
      if (len_ == sizeof buf_ - 1) break;
      buf_[len_++] = c;
    }
    return *this;
  }
  SafeLine& Dec(uint64_t v) {
    char tmp[24];
    int n = 0;
    do {
      tmp[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (n > 0) Put(tmp[--n]);
    return *this;
  }
  SafeLine& Hex(uint64_t v) {
    Text("0x");
    char tmp[16];
    int n = 0;
    do {
      tmp[n++] = "0123456789abcdef"[v & 0xF];
      v >>= 4;
    } while (v != 0);
    while (n > 0) Put(tmp[--n]);
    return *this;
  }
  // Ends the line with a newline and writes it to each file (-1 skipped).
  void WriteTo(int fd1, int fd2) {
    buf_[len_++] = '\n';
    writeAll(fd1, std::string_view(buf_, len_));
    writeAll(fd2, std::string_view(buf_, len_));
    len_ = 0;
  }

 private:
  void Put(char c) {
    if (len_ < sizeof buf_ - 1) buf_[len_++] = c;
  }
  char buf_[2048];
  size_t len_ = 0;
};

}  // namespace kestrova::crash
