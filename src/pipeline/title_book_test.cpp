/*
 * Runs titleBook, titleKey and SuggestRoles against a temporary store, a fake backend and a clock
 * moved by hand. The fake notes the size of each batch it receives, so the tests read from it both
 * how a request was split and whether one was made at all. What the book remembers is checked
 * through Class, what was stored through store::TitleClasses. No test sleeps: a back-off is passed
 * by adding to the time the book's clock returns.
 */
#include "pipeline/title_book.h"

#include <gtest/gtest.h>

#include "api/errors.h"
#include "auth/session.h"
#include "store/board_knowledge.h"
#include "store/test_support.h"
#include "store/job_test_support.h"

namespace kestrova::pipeline {
namespace {

using store::testing::kT0;

ats::TitleClass eng() { return ats::TitleClass{.Families = {"engineering"}, .Software = true}; }

// A backend that classifies every title as engineering, and fails on the
// call numbers given.
struct fakeBackend {
  // One entry per call, failed calls included, since the size is pushed before the failure check.
  // Its length is therefore the number of the current call, counted from 1, which is what failOn
  // is matched against.
  std::vector<size_t> sizes;
  std::set<size_t> failOn;
  std::optional<base::Error> failWith;
  std::string version;
  // How many classes the answer lacks. It must not exceed the number of titles in a call, as the
  // subtraction is unsigned.
  size_t short_by = 0;
  ClassifyFunc fn() {
    // Captures this, so the fake has to stay where it is and outlive every book holding the
    // function.
    return [this](const base::Context&, const std::vector<std::string>& titles)
               -> base::Result<ats::ClassifyTitlesResponse> {
      sizes.push_back(titles.size());
      if (failOn.contains(sizes.size())) {
        return base::Fail(failWith.value_or(base::Error::New("backend broke")));
      }
      ats::ClassifyTitlesResponse r;
      r.Version = version;
      r.Classes.assign(titles.size() - short_by, eng());
      return r;
    };
  }
};

struct TitleBookTest : ::testing::Test {
  store::testing::TempStore ts;
  base::Time now = kT0;
  fakeBackend backend;
  std::unique_ptr<titleBook> book;
  void SetUp() override {
    // The clock lambda reads the fixture's now at each call, so a test moves time for the book by
    // assigning to it.
    book = std::make_unique<titleBook>(ts.store.get(), backend.fn(), [this] { return now; });
  }
};

TEST(TitleKey, CutsOnACharacterBoundary) {
  std::string title(299, 'a');
  title += "é";  // bytes 299 and 300
  // 299 one-byte letters and a two-byte one. A plain cut at 300 would keep half of the last
  // letter, so the key falls back to 299 bytes, while 300 plain letters fit whole.
  EXPECT_EQ(title.size(), 301u);
  EXPECT_EQ(titleKey(title), std::string(299, 'a'));
  EXPECT_EQ(titleKey(std::string(300, 'b')), std::string(300, 'b'));
  EXPECT_EQ(titleKey(" Engineer "), " Engineer ");
}

TEST_F(TitleBookTest, MissingKeepsCaseAndSpacesAndDropsBlanks) {
  std::vector<std::string> titles = {"Engineer", "engineer", " Engineer", "   ", "Engineer"};
  // Five titles give three keys: the blank one goes, and so does the second "Engineer". Case and a
  // leading space make a key of their own.
  EXPECT_EQ(book->missing(titles), (std::vector<std::string>{"Engineer", "engineer", " Engineer"}));
}

TEST_F(TitleBookTest, BatchesOfFiveHundredAndBackOffAfterAFailure) {
  std::vector<std::string> titles;
  for (int i = 0; i < 1200; ++i) titles.push_back(base::Sprintf("Title %d", static_cast<int64_t>(i)));
  backend.failOn = {2};
  book->ensureClasses(base::Background(), titles);
  // 1200 titles make batches of 500, 500 and 200. The second call fails and ends the run, so the
  // last 200 are never sent, yet the classes of the first batch are kept.
  EXPECT_EQ(backend.sizes, (std::vector<size_t>{500, 500}));
  EXPECT_TRUE(book->Class("Title 0").second);
  EXPECT_FALSE(book->Class("Title 700").second);
  // The first batch is in the store too.
  std::vector<std::string> one = {"Title 1"};
  auto stored = store::TitleClasses(*ts.store, one);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->size(), 1u);

  book->ensureClasses(base::Background(), titles);  // backing off: no call
  EXPECT_EQ(backend.sizes.size(), 2u);
  // Exactly the back-off of a plain failure. The 700 titles still unknown then go out as 500 and
  // 200; the 500 learned earlier are not sent again.
  now = now.Add(2 * base::Minute);
  book->ensureClasses(base::Background(), titles);
  EXPECT_EQ(backend.sizes, (std::vector<size_t>{500, 500, 500, 200}));
  EXPECT_TRUE(book->Class("Title 1199").second);
}

TEST_F(TitleBookTest, BackOffLengths) {
  struct Case {
    base::Error err;
    bool backs_off;
    base::Duration wait;
  } cases[] = {
      {base::Error::New("boom"), true, 2 * base::Minute},
      {base::Error::Typed(api::HTTPError{.Status = 404}, "backend error (404)"), true, 15 * base::Minute},
      {base::Error::Typed(api::HTTPError{.Status = 401}, "backend error (401)"), false, {}},
      {base::Wrap(auth::errNotSignedIn, "classify"), false, {}},
  };
  // Declared outside the loop so that each case gets a new number and with it a title no earlier
  // case has classified.
  int64_t n = 0;
  for (const auto& c : cases) {
    fakeBackend b;
    b.failOn = {1};
    b.failWith = c.err;
    titleBook tb(ts.store.get(), b.fn(), [this] { return now; });
    // A title of its own per case: the store keeps what earlier cases learned.
    std::vector<std::string> titles = {base::Sprintf("Nurse %d", ++n)};
    tb.ensureClasses(base::Background(), titles);
    tb.ensureClasses(base::Background(), titles);
    // Without a back-off the second ensureClasses calls the backend again, hence two calls; with
    // one it stays silent and the count remains at 1.
    EXPECT_EQ(b.sizes.size(), c.backs_off ? 1u : 2u) << c.err.Message();
    if (c.backs_off) {
      // One second short of the wait must still be silent, and the next second must let the call
      // through, which pins the limit to the exact length.
      now = now.Add(c.wait - base::Second);
      b.failOn.clear();
      tb.ensureClasses(base::Background(), titles);
      EXPECT_EQ(b.sizes.size(), 1u) << c.err.Message();
      now = now.Add(base::Second);
      tb.ensureClasses(base::Background(), titles);
      EXPECT_EQ(b.sizes.size(), 2u) << c.err.Message();
      // The clock is shared by the cases, so it is wound back before the next one.
      now = kT0;
    }
  }
}

TEST_F(TitleBookTest, CountMismatchIsAFailure) {
  backend.short_by = 1;
  std::vector<std::string> titles = {"A", "B"};
  book->ensureClasses(base::Background(), titles);
  // Two titles but one class: since classes are matched to titles by position, the whole answer is
  // dropped, even for "A".
  EXPECT_FALSE(book->Class("A").second);
  book->ensureClasses(base::Background(), titles);
  EXPECT_EQ(backend.sizes.size(), 1u);  // backing off
}

TEST_F(TitleBookTest, NewClassifierVersionDropsOldClasses) {
  backend.version = "v1";
  std::vector<std::string> first = {"Old Title"};
  book->ensureClasses(base::Background(), first);
  EXPECT_TRUE(book->Class("Old Title").second);
  backend.version = "v2";
  std::vector<std::string> second = {"New Title"};
  book->ensureClasses(base::Background(), second);
  EXPECT_TRUE(book->Class("New Title").second);
  // The second answer carries another version, so the class learned under "v1" leaves both the
  // book and the store, while the one that came with "v2" stays.
  EXPECT_FALSE(book->Class("Old Title").second);
  auto stored = store::TitleClasses(*ts.store, first);
  ASSERT_TRUE(stored.has_value());
  EXPECT_TRUE(stored->empty());
}

TEST_F(TitleBookTest, LoadsFromTheStoreBeforeAsking) {
  ASSERT_TRUE(store::SaveTitleClasses(*ts.store, {{"Stored Title", eng()}}, kT0).has_value());
  std::vector<std::string> titles = {"Stored Title"};
  book->ensureClasses(base::Background(), titles);
  // A stored class is enough; the backend is not called.
  EXPECT_TRUE(backend.sizes.empty());
  EXPECT_EQ(book->Class("Stored Title").first, eng());
}

// How a class of a title the store did not hold comes to be stored after
// the book asked for it.
struct LateClassCase {
  const char* name;
  void (*store)(store::testing::TempStore&);
};

class TitleBookLateClass : public ::testing::TestWithParam<LateClassCase> {};

// A title the store did not hold is asked for again, so a class stored since,
// by whoever, is found; and while nothing was stored, the store is not read.
TEST_P(TitleBookLateClass, IsFoundOnTheNextLookup) {
  store::testing::TempStore ts;
  // No classify function is given: loadClasses works from the store alone.
  titleBook book(ts.store.get(), nullptr, [] { return kT0; });
  const std::vector<std::string> titles = {"Late Title", "Other Title"};
  // Pages read serve as the measure of work: the second lookup has to cost less than the first,
  // which had to search for both titles.
  const int64_t start = ts->PagesRead().value();
  EXPECT_EQ(book.loadClasses(titles), titles);
  const int64_t first = ts->PagesRead().value() - start;
  EXPECT_EQ(book.loadClasses(titles), titles);
  // Only where the stored classes stand is read again, not the titles.
  EXPECT_LT(ts->PagesRead().value() - start - first, first) << "the titles were looked up again";
  const uint64_t generation = book.generation();

  GetParam().store(ts);
  EXPECT_EQ(book.loadClasses(titles), std::vector<std::string>{"Other Title"});
  EXPECT_EQ(book.Class("Late Title").first, eng());
  // A class learned from the store moves the generation too, not just one from the backend.
  EXPECT_NE(book.generation(), generation);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, TitleBookLateClass,
    ::testing::Values(
        LateClassCase{"ThroughTheStore",
                      [](store::testing::TempStore& ts) {
                        // The ordinary way, through the same store object the book uses.
                        ASSERT_TRUE(store::SaveTitleClasses(*ts, {{"Late Title", eng()}}, kT0).has_value());
                      }},
        LateClassCase{"WithSQL",
                      [](store::testing::TempStore& ts) {
                        // Bypasses SaveTitleClasses, so the book cannot depend on that function to
                        // announce new rows.
                        ASSERT_TRUE(ts->Exec("INSERT INTO title_classes (title, families, software, seen_at) "
                                             "VALUES ('Late Title', '[\"engineering\"]', 1, '')")
                                        .has_value());
                      }},
        LateClassCase{"ByAnotherConnection",
                      [](store::testing::TempStore& ts) {
                        // A second store opened on the same directory: the book's own store object
                        // takes no part in this write.
                        auto other = store::Store::Open(ts.dir.path());
                        ASSERT_TRUE(other.has_value()) << other.error().Message();
                        ASSERT_TRUE(store::SaveTitleClasses(**other, {{"Late Title", eng()}}, kT0).has_value());
                      }}),
    [](const ::testing::TestParamInfo<LateClassCase>& info) { return std::string(info.param.name); });

TEST(SuggestRoles, ClassifiesOnlyThroughTheGivenFunction) {
  profile::Profile p = profile::New();
  p.Basics.Headline = "Senior Backend Engineer | Go";
  p.Experience.push_back(profile::Experience{});
  p.Experience.back().Title = "Software Engineer";
  fakeBackend ok;
  auto roles = SuggestRoles(base::Background(), ok.fn(), p);
  EXPECT_FALSE(roles.empty());
  EXPECT_LE(roles.size(), 4u);
  // The titles of the profile go out together in a single call.
  ASSERT_EQ(ok.sizes.size(), 1u);
  fakeBackend broken;
  broken.failOn = {1};
  EXPECT_TRUE(SuggestRoles(base::Background(), broken.fn(), p).empty());
  // A null function counts as a failure and gives an empty list; it is not called.
  EXPECT_TRUE(SuggestRoles(base::Background(), nullptr, p).empty());
}

}  // namespace
}  // namespace kestrova::pipeline
