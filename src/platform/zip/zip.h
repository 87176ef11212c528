#pragma once
// ZIP archives in memory: writing a whole archive at once, and reading one
// that came from outside with a cap on what it may unpack to.
//
//   TRY_ASSIGN(std::string bytes, zip::Write({{"a.xml", xml}}, base::Now()));
//
//   TRY_ASSIGN(zip::Reader r, zip::Reader::Open(bytes, {.EntryMax = 16 << 20, .TotalMax = 32 << 20}));
//   for (size_t i = 0; i < r.size(); ++i) if (r.Name(i) == "a.xml") TRY_ASSIGN(std::string a, r.Read(i));
//
// A reader never writes anything to disk, and never unpacks past its caps:
// an entry that says (or turns out) to be larger is refused with
// ErrTooLarge before or while it is read, not after. Archives whose entry
// names are absolute or climb out with ".." are refused whole at Open
// (ErrInsecurePath), whatever the caller means to do with them.
//
// Error texts are "zip: " and the reason, in English (they are causes that
// callers wrap in their own, translated, messages).
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/time.h"

namespace kestrova::zip {

// An entry would unpack past a cap.
extern const base::Error ErrTooLarge;
// An entry's data broke while it was unpacked (bad checksum, corrupt
// compressed data).
extern const base::Error ErrDamaged;
// An entry name is absolute or leaves the archive's root ("zip: insecure
// file path").
extern const base::Error ErrInsecurePath;

struct Entry {
  std::string Name;
  std::string Data;
};

// The archive of the entries, in the given order, each compressed with
// Deflate and stamped with `modified`. Errors are the archive writer's.
base::Result<std::string> Write(const std::vector<Entry>& entries, const base::Time& modified);

// What a reader may unpack: each entry, and all entries read in total.
struct Limits {
  size_t EntryMax = 0;
  size_t TotalMax = 0;
};

// Reads the entries of one archive held in memory. Not for several threads
// at once; the bytes must outlive the reader.
class Reader {
 public:
  // Errors: "zip: not a zip archive" and the like for bytes that are not a
  // readable archive; ErrInsecurePath for an unsafe entry name.
  static base::Result<Reader> Open(std::string_view bytes, Limits limits);

  Reader(Reader&&) noexcept;
  Reader& operator=(Reader&&) noexcept;
  ~Reader();

  // Number of entries, and their names in archive order.
  size_t size() const { return names_.size(); }
  const std::string& Name(size_t i) const { return names_[i]; }

  // The unpacked content of entry i. An entry that cannot be opened at all
  // (an unknown compression method, a password) gives libzip's reason;
  // ErrDamaged when its data breaks while unpacking; ErrTooLarge when it says it is, or
  // turns out to be, larger than EntryMax, or when it would bring what this
  // reader has unpacked past TotalMax.
  base::Result<std::string> Read(size_t i);

 private:
  struct Archive;
  Reader(std::unique_ptr<Archive> a, std::vector<std::string> names, Limits limits);

  std::unique_ptr<Archive> archive_;
  std::vector<std::string> names_;
  Limits limits_;
  size_t total_ = 0;
};

}  // namespace kestrova::zip
