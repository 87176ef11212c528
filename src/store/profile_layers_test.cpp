// Stored profile layers and imported files.
#include "store/profile_layers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/hash.h"
#include "store/job_test_support.h"

namespace kestrova::store {
namespace {

using testing::ClockStore;
using testing::Column;
using testing::kT0;
using testing::MustExec;
using testing::NamedProfile;
using testing::One;


// Returns only the nine permission bits. The struct starts zeroed, so a failed stat is reported by
// the expectation and the function still returns 0, which matches none of the modes the tests
// expect.
mode_t Mode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

// Returns sorted names because directory iteration has no defined order, and the tests compare
// whole lists. With the error code, a folder that cannot be opened gives an empty list and no
// exception, so an empty result does not tell a missing folder from an empty one.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    out.push_back(e.path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A trigger that makes any write of the given key fail inside a
// transaction, to show that the whole call is rolled back.
void FailWritesOfKey(Store& s, std::string_view key) {
  // The trigger fires on inserts only, so deleting the key still works. ABORT undoes just the
  // failing statement and leaves the transaction open, so undoing the earlier statements is up to
  // the code under test. The key is pasted into the SQL text and must not contain a single quote.
  MustExec(s, "CREATE TRIGGER fail_key BEFORE INSERT ON app_state WHEN NEW.key = '" +
                  std::string(key) + "' BEGIN SELECT RAISE(ABORT, 'forced failure'); END");
}

// Follows one source through its states: never stored, stored, replaced, and stored with a damaged
// time. Found is what tells a missing layer from a stored one, since the zero time appears in both
// the first and the last state.
TEST(ProfileLayers, SaveAndReadOneSource) {
  ClockStore cs;
  auto absent = SourceRead(cs.s(), "resume");
  ASSERT_TRUE(absent.has_value()) << absent.error().Message();
  EXPECT_FALSE(absent->Found);
  EXPECT_TRUE(absent->UpdatedAt.IsZero());
  EXPECT_EQ(absent->Profile.Basics.Name, "");

  // A clock with a zone and a fraction checks the stored form: 12:00:00.5 at three hours behind
  // UTC must be written as 15:00:00.5Z, in UTC and with the trailing zeros of the fraction
  // dropped.
  cs.clock.Set(base::Date(2024, 5, 1, 12, 0, 0, 500000000, base::FixedZone("BRT", -3 * 3600)));
  ASSERT_TRUE(SaveSource(cs.s(), "resume", NamedProfile("Ana")).has_value());
  EXPECT_EQ(One(cs.s(), "SELECT updated_at FROM profile_sources WHERE source = 'resume'"),
            "2024-05-01T15:00:00.5Z");
  auto got = SourceRead(cs.s(), "resume");
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_TRUE(got->Found);
  EXPECT_EQ(got->Profile.Basics.Name, "Ana");
  EXPECT_EQ(got->Profile.Version, 1);
  // The half second has to survive the trip through text for this to hold; a form that stored
  // whole seconds would fail here.
  EXPECT_EQ(got->UpdatedAt, cs.clock.Now());

  // Saving again replaces the row.
  ASSERT_TRUE(SaveSource(cs.s(), "resume", NamedProfile("Bia")).has_value());
  EXPECT_EQ(One(cs.s(), "SELECT count(*) FROM profile_sources"), "1");
  EXPECT_EQ(SourceRead(cs.s(), "resume")->Profile.Basics.Name, "Bia");

  // An unreadable time is the zero time, not an error.
  MustExec(cs.s(), "UPDATE profile_sources SET updated_at = 'yesterday'");
  got = SourceRead(cs.s(), "resume");
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->Found);
  EXPECT_TRUE(got->UpdatedAt.IsZero());
}

TEST(ProfileLayers, UndecodableLayerNamesItsSource) {
  ClockStore cs;
  ASSERT_TRUE(SaveSource(cs.s(), "user", NamedProfile("Ana")).has_value());
  // The profile text stops after a key, so it is broken JSON. The values are given by position, as
  // source, profile text and time, so this insert depends on the table's column order.
  MustExec(cs.s(), "INSERT INTO profile_sources VALUES ('linkedin', '{\"basics\":', 'x')");

  auto one = SourceRead(cs.s(), "linkedin");
  ASSERT_FALSE(one.has_value());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // next check shows that adding the source's name to the message keeps the underlying syntax
  // error recognisable.
  EXPECT_EQ(one.error().Message().rfind("source linkedin: ", 0), 0u) << one.error().Message();
  EXPECT_TRUE(base::Is(one.error(), base::json::ErrSyntax));

  // The "user" row is sound, yet the whole read must fail: a caller gets all the layers or an
  // error, not a partial map that it might merge as if it were complete.
  auto all = Sources(cs.s());
  ASSERT_FALSE(all.has_value());
  EXPECT_EQ(all.error().Message().rfind("source linkedin: ", 0), 0u) << all.error().Message();

  MustExec(cs.s(), "DELETE FROM profile_sources WHERE source = 'linkedin'");
  ASSERT_TRUE(SaveSource(cs.s(), "account", NamedProfile("Acc")).has_value());
  all = Sources(cs.s());
  ASSERT_TRUE(all.has_value()) << all.error().Message();
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ(all->at("user").Basics.Name, "Ana");
  EXPECT_EQ(all->at("account").Basics.Name, "Acc");
}

TEST(SaveLayers, StoresAndDeletesLayersAndKeysTogether) {
  ClockStore cs;
  ASSERT_TRUE(SaveSource(cs.s(), "user", NamedProfile("Me")).has_value());
  ASSERT_TRUE(SaveSource(cs.s(), "linkedin", NamedProfile("Old LinkedIn")).has_value());
  ASSERT_TRUE(cs.s().Set("profile.resumeUndo", "{\"undo\":1}").has_value());
  ASSERT_TRUE(cs.s().Set("onboarding.step", "3").has_value());

  // Moving the clock separates the times: layers written by this call carry the later hour, and a
  // layer that was wrongly rewritten would lose its old time.
  cs.clock.Advance(base::Hour);
  auto r = SaveLayers(cs.s(), {{"resume", NamedProfile("From CV")}, {"linkedin", std::nullopt}},
                      {{"profile.seen", "{\"resume\":[\"name:ana\"]}"}, {"profile.resumeUndo", ""}});
  ASSERT_TRUE(r.has_value()) << r.error().Message();

  EXPECT_EQ(Column(cs.s(), "SELECT source FROM profile_sources ORDER BY source"),
            (std::vector<std::string>{"resume", "user"}));
  EXPECT_EQ(SourceRead(cs.s(), "resume")->Profile.Basics.Name, "From CV");
  EXPECT_EQ(SourceRead(cs.s(), "resume")->UpdatedAt, kT0.Add(base::Hour));
  // The user layer was not mentioned: untouched, with its old time.
  EXPECT_EQ(SourceRead(cs.s(), "user")->UpdatedAt, kT0);
  EXPECT_EQ(cs.s().Get("profile.seen").value(), "{\"resume\":[\"name:ana\"]}");
  // Counts rows and does not read the value, so a row kept with empty text would be noticed.
  EXPECT_EQ(One(cs.s(), "SELECT count(*) FROM app_state WHERE key = 'profile.resumeUndo'"), "0");
  EXPECT_EQ(cs.s().Get("onboarding.step").value(), "3");
}

// Layers are handled before keys, so when the trigger fires on "profile.seen" the new résumé is
// already written and the LinkedIn layer already deleted. The checks at the end find both undone,
// along with the removal of the undo key.
TEST(SaveLayers, AFailureInsideRollsEverythingBack) {
  ClockStore cs;
  ASSERT_TRUE(SaveSource(cs.s(), "resume", NamedProfile("Old CV")).has_value());
  ASSERT_TRUE(SaveSource(cs.s(), "linkedin", NamedProfile("Old LinkedIn")).has_value());
  ASSERT_TRUE(cs.s().Set("profile.resumeUndo", "keep").has_value());
  FailWritesOfKey(cs.s(), "profile.seen");

  auto r = SaveLayers(cs.s(), {{"resume", NamedProfile("New CV")}, {"linkedin", std::nullopt}},
                      {{"profile.resumeUndo", ""}, {"profile.seen", "{}"}});
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().Message().find("forced failure"), std::string::npos) << r.error().Message();

  EXPECT_EQ(SourceRead(cs.s(), "resume")->Profile.Basics.Name, "Old CV");
  EXPECT_TRUE(SourceRead(cs.s(), "linkedin")->Found);
  EXPECT_EQ(cs.s().Get("profile.resumeUndo").value(), "keep");
}

// A file to import, written in its own folder.
std::string Source(const base::TempDir& dir, std::string_view name, std::string_view bytes) {
  // The name may contain a sub-folder, but the caller has to create it first. Writing the same
  // name again replaces the earlier file.
  std::string path = dir.Join(name);
  EXPECT_TRUE(base::WriteFileAtomic(path, bytes).has_value());
  return path;
}

// Runs through the reuse rule step by step: first import, same content again, same content under
// another kind, and a record whose copy has vanished. The steps build on each other's rows and on
// the clock, so their order matters.
TEST(ImportFile, KeepsOneCopyPerContentAndKind) {
  ClockStore cs;
  base::TempDir src = testing::MustTempDir();
  const std::string bytes = "%PDF-1.4 my résumé";
  const std::string digest = base::Sha256Hex(bytes);
  const std::string files = cs.s().Dir() + "/files";

  auto first = ImportFile(cs.s(), "resume", Source(src, "CV Final.PDF", bytes));
  ASSERT_TRUE(first.has_value()) << first.error().Message();
  EXPECT_EQ(first->Kind, "resume");
  EXPECT_EQ(first->SHA256, digest);
  // Of "CV Final.PDF" only the extension survives, in lower case; the rest of the name is replaced
  // by the digest.
  EXPECT_EQ(first->Path, files + "/" + digest + ".pdf");
  EXPECT_EQ(first->CreatedAt, kT0);
  EXPECT_EQ(base::ReadFile(first->Path).value(), bytes);
  // The modes leave both the copy and its folder to the owner alone, with no access for group or
  // others.
  EXPECT_EQ(Mode(first->Path), 0600u);
  EXPECT_EQ(Mode(files), 0700u);
  // Nothing but the copy: no temporary file stays behind.
  EXPECT_EQ(Names(files), (std::vector<std::string>{digest + ".pdf"}));
  EXPECT_EQ(One(cs.s(), "SELECT created_at FROM files"), "2024-05-01T10:00:00Z");

  // The same bytes under another name and the same kind: the first record.
  cs.clock.Advance(base::Minute);
  // The new name would give a ".txt" copy, but the lookup goes by content and kind, so the
  // existing ".pdf" record wins and the folder gains no second file.
  auto again = ImportFile(cs.s(), "resume", Source(src, "copy.txt", bytes));
  ASSERT_TRUE(again.has_value()) << again.error().Message();
  EXPECT_EQ(again->ID, first->ID);
  EXPECT_EQ(again->Path, first->Path);
  EXPECT_EQ(again->CreatedAt, kT0);
  EXPECT_EQ(Names(files), (std::vector<std::string>{digest + ".pdf"}));

  // Another kind: a second row pointing at the same content name.
  auto other = ImportFile(cs.s(), "cover", Source(src, "letter.pdf", bytes));
  ASSERT_TRUE(other.has_value()) << other.error().Message();
  EXPECT_NE(other->ID, first->ID);
  // Two rows now share one file on disk, so a copy must not be removed on behalf of one row
  // without checking for others.
  EXPECT_EQ(other->Path, first->Path);
  EXPECT_EQ(One(cs.s(), "SELECT count(*) FROM files"), "2");

  // The copy went missing: a new copy and a new row; the old row stays.
  ASSERT_TRUE(base::RemoveAll(first->Path).has_value());
  auto fresh = ImportFile(cs.s(), "resume", Source(src, "again.Pdf", bytes));
  ASSERT_TRUE(fresh.has_value()) << fresh.error().Message();
  // A higher id and the later time show a new row, not a repaired old one. "again.Pdf" also ends
  // in ".pdf" once lowered, so the new copy lands on the old path and the first record's file
  // exists again.
  EXPECT_GT(fresh->ID, other->ID);
  EXPECT_EQ(fresh->CreatedAt, kT0.Add(base::Minute));
  EXPECT_TRUE(base::Exists(first->Path));

  auto list = Files(cs.s(), "resume");
  ASSERT_TRUE(list.has_value()) << list.error().Message();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].ID, fresh->ID);
  EXPECT_EQ((*list)[1].ID, first->ID);
  EXPECT_EQ((*list)[1].CreatedAt, kT0);
  EXPECT_TRUE(Files(cs.s(), "photo")->empty());
}

TEST(ImportFile, NamesTheCopyFromTheLastPathElementOnly) {
  const std::string d(64, 'a');
  struct Case {
    const char* path;
    std::string want;
  };
  const Case cases[] = {
      {"/home/u/cv.PDF", d + ".pdf"},
      {"/home/u/cv", d},
      {"/home/u.v2/cv", d},            // a "." in a folder name is not an extension
      {"/home/u/archive.tar.GZ", d + ".gz"},
      {"/home/u/.profile", d + ".profile"},
      {"/home/u/CURRÍCULO.ÉPDF", d + ".épdf"},  // lower case of every letter, not just ASCII
      {"cv.Doc", d + ".doc"},
  };
  // For "archive.tar.GZ" the last "." starts ".GZ", which becomes ".gz", and ".tar" is dropped. In
  // ".profile" the only "." is the first character, so the whole name counts as the extension.
  for (const Case& c : cases) EXPECT_EQ(importName(d, c.path), c.want) << c.path;
}

TEST(ImportFile, WritesInsideTheFilesFolderOnly) {
  ClockStore cs;
  base::TempDir src = testing::MustTempDir();
  // A source whose name has no extension but whose folder has one.
  ASSERT_TRUE(base::MkdirAll(src.Join("dir.with.dots")).has_value());
  // Taking the last "." of the whole path would yield ".dots/cv" as the extension, putting a slash
  // into the copy's name and pointing it at a sub-folder.
  auto f = ImportFile(cs.s(), "resume", Source(src, "dir.with.dots/cv", "plain text"));
  ASSERT_TRUE(f.has_value()) << f.error().Message();
  EXPECT_EQ(f->Path, cs.s().Dir() + "/files/" + base::Sha256Hex("plain text"));
  EXPECT_EQ(Names(cs.s().Dir() + "/files").size(), 1u);
}

TEST(ImportFile, UnreadableSourceRecordsNothing) {
  ClockStore cs;
  base::TempDir src = testing::MustTempDir();
  auto r = ImportFile(cs.s(), "resume", src.Join("missing.pdf"));
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(base::Is(r.error(), base::ErrNotExist)) << r.error().Message();
  // A folder is not a file either.
  r = ImportFile(cs.s(), "resume", src.path());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(One(cs.s(), "SELECT count(*) FROM files"), "0");
  EXPECT_TRUE(Names(cs.s().Dir() + "/files").empty());
}

TEST(ImportFile, ARowThatCannotBeAddedIsReportedAndTheNextImportRecovers) {
  ClockStore cs;
  base::TempDir src = testing::MustTempDir();
  MustExec(cs.s(), "CREATE TRIGGER no_files BEFORE INSERT ON files "
                   "BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
  auto r = ImportFile(cs.s(), "resume", Source(src, "cv.pdf", "bytes"));
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().Message().find("disk says no"), std::string::npos);
  EXPECT_EQ(One(cs.s(), "SELECT count(*) FROM files"), "0");

  MustExec(cs.s(), "DROP TRIGGER no_files");
  // Repeats the same import after the failed one. Whether or not the first attempt left its copy
  // in the folder, the second must succeed and end with exactly one file there.
  auto ok = ImportFile(cs.s(), "resume", Source(src, "cv.pdf", "bytes"));
  ASSERT_TRUE(ok.has_value()) << ok.error().Message();
  EXPECT_EQ(Names(cs.s().Dir() + "/files"),
            (std::vector<std::string>{base::Sha256Hex("bytes") + ".pdf"}));
}

}  // namespace
}  // namespace kestrova::store
