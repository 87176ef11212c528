/*
 * Packs entries into a zip archive held in memory and reads archives back under size limits, both
 * through libzip. Write adds the entries to an archive over a memory source, closes it so that
 * libzip produces the bytes, then copies them out. Reader::Open checks every entry name before it
 * hands out a Reader, and Reader::Read unpacks one entry per call while total_ carries the bytes
 * unpacked so far from call to call. Error texts start with "zip: "; exceeded limits, damaged data
 * and insecure names also wrap a sentinel that callers can test for.
 */
#include "platform/zip/zip.h"

#include <zip.h>

#include <cstdio>

#include "base/format.h"

namespace kestrova::zip {

const base::Error ErrTooLarge = base::Error::New("zip: entry too large");
const base::Error ErrDamaged = base::Error::New("zip: damaged entry");
const base::Error ErrInsecurePath = base::Error::New("zip: insecure file path");

namespace {

// libzip's reason as an error of ours: "zip: not a zip archive".
base::Error zipError(zip_error_t* ze) {
  std::string reason = zip_error_strerror(ze);
  // Only an ASCII capital at the start is lowered, because the reason continues the text after
  // "zip: ".
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  return base::Error::New("zip: " + reason);
}

base::Error zipErrorCode(int code) {
  zip_error_t ze;
  zip_error_init_with_code(&ze, code);
  base::Error e = zipError(&ze);
  zip_error_fini(&ze);
  return e;
}

// A name that is absolute (also as a drive letter) or that climbs out of
// the archive's root with a ".." segment, with "/" or "\" as separator.
bool insecureName(std::string_view name) {
  if (name.starts_with('/') || name.starts_with('\\')) return true;
  // Any second character ':' counts as a drive letter, so "C:x" is refused even without a slash.
  if (name.size() >= 2 && name[1] == ':') return true;
  size_t start = 0;
  // Looks at whole segments: "a/../b" yields "a" and then "..", which is refused, while "a..b" is
  // one harmless segment. With "a/" the last segment is empty, and start then passes the size,
  // which ends the loop.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// Whole multiples of a MiB are shortened: 3145728 gives "3 MiB", while 1500000 gives "1500000
// bytes".
std::string sizeText(size_t n) {
  constexpr size_t kMiB = size_t(1) << 20;
  if (n % kMiB == 0) return base::Sprintf("%d MiB", n / kMiB);
  return base::Sprintf("%d bytes", n);
}

}  // namespace

base::Result<std::string> Write(const std::vector<Entry>& entries, const base::Time& modified) {
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &ze);
  if (src == nullptr) {
    base::Error e = zipError(&ze);
    zip_error_fini(&ze);
    return base::Fail(e);
  }
  zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &ze);
  if (za == nullptr) {
    base::Error e = zipError(&ze);
    zip_error_fini(&ze);
    // A failed open leaves the source with the caller; after a successful one the archive owns it.
    zip_source_free(src);
    return base::Fail(e);
  }
  zip_error_fini(&ze);
  // The buffer must outlive zip_close, which writes the archive into it.
  zip_source_keep(src);

  // Discarding drops the archive's hold on src and the free drops the extra one taken above. The
  // error is built before this runs, since its text is read from za.
  auto fail = [&](base::Error e) -> base::Result<std::string> {
    zip_discard(za);
    zip_source_free(src);
    return base::Fail(std::move(e));
  };
  const time_t mtime = static_cast<time_t>(modified.Unix());
  for (const Entry& entry : entries) {
    // The source points at the entry's bytes without copying them; they are read when zip_close
    // writes the archive, so entries must stay unchanged until then.
    zip_source_t* data = zip_source_buffer(za, entry.Data.data(), entry.Data.size(), 0);
    if (data == nullptr) return fail(zipError(zip_get_error(za)));
    zip_int64_t idx = zip_file_add(za, entry.Name.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
      // Once zip_file_add succeeds the archive owns data, so it is freed here only when adding
      // failed.
      zip_source_free(data);
      return fail(zipError(zip_get_error(za)));
    }
    if (zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 0) < 0 ||
        zip_file_set_mtime(za, static_cast<zip_uint64_t>(idx), mtime, 0) < 0) {
      return fail(zipError(zip_get_error(za)));
    }
  }
  // This is where the data is compressed and written. On failure za stays valid and must still be
  // discarded; on success it is gone, so fail must not be used below.
  if (zip_close(za) < 0) return fail(zipError(zip_get_error(za)));

  std::string out;
  auto read_back = [&]() -> base::Status {
    if (zip_source_open(src) < 0) return base::Fail(zipError(zip_source_error(src)));
    bool ok = zip_source_seek(src, 0, SEEK_END) == 0;
    // The end position gives the size; a failed seek leaves -1, which skips the read and returns
    // the source's error.
    zip_int64_t size = ok ? zip_source_tell(src) : -1;
    ok = size >= 0 && zip_source_seek(src, 0, SEEK_SET) == 0;
    if (ok) {
      out.resize(static_cast<size_t>(size));
      // A short read counts as a failure, so a truncated archive is never returned.
      ok = zip_source_read(src, out.data(), static_cast<zip_uint64_t>(size)) == size;
    }
    base::Status s = ok ? base::Ok() : base::Status(base::Fail(zipError(zip_source_error(src))));
    zip_source_close(src);
    return s;
  };
  base::Status s = read_back();
  zip_source_free(src);
  if (!s) return base::Fail(s.error());
  return out;
}

// Owns the open archive, so each early return in Open closes it. Discarding fits because nothing
// is ever written back.
struct Reader::Archive {
  zip_t* za = nullptr;
  ~Archive() {
    if (za != nullptr) zip_discard(za);
  }
};

Reader::Reader(std::unique_ptr<Archive> a, std::vector<std::string> names, Limits limits)
    : archive_(std::move(a)), names_(std::move(names)), limits_(limits) {}
// Defaulted here, where Archive is complete, because deleting it through the unique_ptr needs the
// full type.
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;
Reader::~Reader() = default;

base::Result<Reader> Reader::Open(std::string_view bytes, Limits limits) {
  // libzip takes no bytes at all for an empty archive; even an empty archive
  // has its 22-byte end record.
  if (bytes.empty()) return base::Fail(zipErrorCode(ZIP_ER_NOZIP));
  zip_error_t ze;
  zip_error_init(&ze);
  // The bytes are not copied: they must outlive the Reader, which unpacks from them on each Read.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &ze);
  if (src == nullptr) {
    base::Error e = zipError(&ze);
    zip_error_fini(&ze);
    return base::Fail(e);
  }
  auto archive = std::make_unique<Archive>();
  archive->za = zip_open_from_source(src, ZIP_RDONLY, &ze);
  if (archive->za == nullptr) {
    base::Error e = zipError(&ze);
    zip_error_fini(&ze);
    zip_source_free(src);
    return base::Fail(e);
  }
  zip_error_fini(&ze);

  zip_int64_t n = zip_get_num_entries(archive->za, 0);
  if (n < 0) return base::Fail(zipErrorCode(ZIP_ER_INCONS));
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(n));
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(archive->za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (name == nullptr) return base::Fail(zipError(zip_get_error(archive->za)));
    // One bad name refuses the whole archive, so a Reader never holds a name that failed this
    // check.
    if (insecureName(name)) {
      return base::Fail(base::Error::WithWrapped(base::Sprintf("zip: entry %q points outside the archive", name),
                                                 {ErrInsecurePath}));
    }
    names.emplace_back(name);
  }
  return Reader(std::move(archive), std::move(names), limits);
}

base::Result<std::string> Reader::Read(size_t i) {
  // at() throws std::out_of_range when i is not the index of an entry.
  const std::string& name = names_.at(i);
  auto too_large = [&](size_t cap, bool entry) {
    std::string text = entry ? base::Sprintf("zip: entry %q unpacks to more than %s", name, sizeText(cap))
                             : base::Sprintf("zip: the entries unpack to more than %s in all", sizeText(cap));
    return base::Fail(base::Error::WithWrapped(std::move(text), {ErrTooLarge}));
  };
  zip_t* za = archive_->za;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za, i, 0, &st) < 0) return base::Fail(zipError(zip_get_error(za)));
  // The declared size refuses an obvious bomb before anything is unpacked;
  // the counts below catch an entry that lies about its size.
  if ((st.valid & ZIP_STAT_SIZE) != 0) {
    if (st.size > limits_.EntryMax) return too_large(limits_.EntryMax, true);
    // The loop below never lets total_ pass TotalMax, so this difference cannot fall below zero;
    // adding st.size to total_ instead could overflow on a huge declared size.
    if (st.size > limits_.TotalMax - total_) return too_large(limits_.TotalMax, false);
  }
  zip_file_t* f = zip_fopen_index(za, i, 0);
  if (f == nullptr) return base::Fail(zipError(zip_get_error(za)));
  std::string out;
  char buf[64 * 1024];
  base::Result<std::string> result;
  for (;;) {
    zip_int64_t got = zip_fread(f, buf, sizeof buf);
    if (got < 0) {
      base::Error why = zipError(zip_file_get_error(f));
      result = base::Fail(base::Error::WithWrapped(base::Sprintf("zip: entry %q: %s", name, why.Message()), {ErrDamaged}));
      break;
    }
    if (got == 0) {
      result = std::move(out);
      break;
    }
    size_t g = static_cast<size_t>(got);
    // Checked before appending, so out never grows past the limit. With EntryMax 100000, a first
    // piece of 65536 bytes fits, and a second one makes 131072 and is refused.
    if (out.size() + g > limits_.EntryMax) {
      result = too_large(limits_.EntryMax, true);
      break;
    }
    if (total_ + out.size() + g > limits_.TotalMax) {
      result = too_large(limits_.TotalMax, false);
      break;
    }
    out.append(buf, g);
  }
  zip_fclose(f);
  // Only a complete entry is added to the total, and reading the same entry twice counts it twice.
  if (result) total_ += result->size();
  return result;
}

}  // namespace kestrova::zip
