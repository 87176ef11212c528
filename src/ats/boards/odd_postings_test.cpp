// One posting whose member has an unexpected type costs that member, or at
// worst that posting, and never the whole board's answer; an answer whose
// own shape is wrong still fails.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ats/boards/client.h"
#include "ats/boards/fakeboard_test.h"
#include "base/format.h"
#include "base/log.h"

namespace kestrova::ats {
namespace {

using testing::NewTestClient;
using testing::StartServer;

// A board of one reader: where it is read, and an answer holding one good
// posting beside the odd one ("%s" is where the odd entry goes).
struct OddBoard {
  // source, slug and company make up the board handed to List, and path is where the fake server
  // answers. Only Gupy's board sets a company.
  std::string source, slug, company, path;
  std::string answer;  // a format with one %s
};

// want tells the two outcomes apart: with the odd posting's ID after the good one, just a member
// was lost; with the good one alone, the whole entry was dropped.
struct OddCase {
  std::string name;
  OddBoard board;
  // Pasted as it stands into the answer's list, so it must be one valid JSON value: an object,
  // null or a quoted text.
  std::string odd;                   // the odd entry in the list
  std::vector<std::string> want;     // the IDs listed, in order
  // Set to false where the reader copes with the odd value without logging it, as with the mixed
  // list of places from Himalayas.
  bool logged = true;                // a line in the log says so
};

// Lets GoogleTest show a case by its name in place of a dump of the struct's bytes.
void PrintTo(const OddCase& c, std::ostream* os) { *os << c.name; }

const OddBoard kGreenhouse{"greenhouse", "acme", "", "/v1/boards/acme/jobs",
                           R"({"jobs":[{"id":1,"title":"Good","absolute_url":"https://x.example/1"},%s]})"};
// Lever's answer is a bare array, with no object around it. The reader adds "?mode=json" to its
// request, which the path here leaves out.
const OddBoard kLever{"lever", "acme", "", "/v0/postings/acme",
                      R"([{"id":"g1","text":"Good","hostedUrl":"https://x.example/g1"},%s])"};
// The good posting has a true isListed because a posting whose flag can't be read is expected to
// be left out.
const OddBoard kAshby{"ashby", "acme", "", "/posting-api/job-board/acme",
                      R"({"jobs":[{"id":"g1","title":"Good","isListed":true,"jobUrl":"https://x.example/g1"},%s]})"};
const OddBoard kWorkable{"workable", "acme", "", "/api/v1/widget/accounts/acme",
                         R"({"name":"Acme","jobs":[{"shortcode":"G1","title":"Good"},%s]})"};
const OddBoard kRecruitee{"recruitee", "acme", "", "/api/offers/",
                          R"({"offers":[{"id":1,"title":"Good","careers_url":"https://acme.recruitee.com/o/g"},%s]})"};
// The total of 2 counts the good entry and the odd one together.
const OddBoard kGupy{"gupy", "acme", "Acme", "/api/job-search/jobs",
                     R"({"pagination":{"total":2},"data":[{"id":1,"name":"Good","jobUrl":"https://acme.gupy.io/jobs/1"},%s]})"};
// These entries have no id member: the expected "himalayas:acme:good" matches the company and the
// last part of the guid, not the slug "q=dev".
const OddBoard kHimalayas{"himalayas", "q=dev", "", "/search",
                          R"({"jobs":[{"title":"Good","guid":"https://himalayas.app/companies/acme/jobs/good"},%s]})"};
// The slug "all" searches without filters, so the "acme" in the expected IDs comes from
// companyName. With no hasMore in the answer, the reader stops after one request.
const OddBoard kJobicy{"jobicy", "all", "", "/v2/remote-jobs",
                       R"({"jobs":[{"id":1,"url":"https://jobicy.com/jobs/1","jobTitle":"Good","companyName":"Acme"},%s]})"};
// A bare array as with Lever, but with the ids as texts, so here a quoted id is the normal form
// and not the odd one.
const OddBoard kRemoteOK{"remoteok", "all", "", "/",
                         R"([{"id":"1","position":"Good","company":"Acme","url":"https://remoteok.com/remote-jobs/1"},%s])"};

class OddPostings : public ::testing::TestWithParam<OddCase> {};

// Runs the real reader against a fake server that gives one answer, the good posting followed by
// the odd entry, then checks both the listed IDs and the log.
TEST_P(OddPostings, CostAtMostThePosting) {
  const OddCase& c = GetParam();
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  srv->Reply("GET", c.board.path,
             testserver::Reply::JSON(200, base::Sprintf(c.board.answer, c.odd)));
  auto t = NewTestClient(*srv);
  // Must exist before List is called, or the line logged during the read would be missed.
  base::LogCapture log;
  auto got = t.client->List(base::Background(), {c.board.source, c.board.slug, c.board.company}, {});
  // An assertion, not an expectation, because the loop below reads the value of got.
  ASSERT_TRUE(got) << got.error().Message();
  std::vector<std::string> ids;
  for (const jobs::Job& j : *got) ids.push_back(j.ID);
  // Compares order as well as content, so the good posting has to come first.
  EXPECT_EQ(ids, c.want);
  // Checked both ways: a case with logged set to false fails if the line does appear.
  EXPECT_EQ(log.Text().find("a board answer had odd") != std::string::npos, c.logged)
      << log.Text();
}

// The cases follow one pattern. An id of the wrong type costs the posting: Lever's {"id":7} loses
// its id, and keepDamaged then drops it. Another odd member mostly costs just itself: "o1" loses
// its location and date but is still listed. An entry that is no object, such as null or
// "posting", is dropped. Each name becomes part of a test name, so it must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Readers, OddPostings,
    ::testing::Values(
        OddCase{"greenhouse_object_for_title", kGreenhouse,
                R"({"id":2,"title":{"en":"Odd"},"absolute_url":"https://x.example/2"})",
                {"greenhouse:acme:1", "greenhouse:acme:2"}},
        OddCase{"greenhouse_text_for_id", kGreenhouse, R"({"id":"2","title":"Odd"})",
                {"greenhouse:acme:1"}},
        OddCase{"greenhouse_fraction_for_id", kGreenhouse, R"({"id":1.5,"title":"Odd"})",
                {"greenhouse:acme:1"}},
        OddCase{"greenhouse_null_in_list", kGreenhouse, "null", {"greenhouse:acme:1"}},
        OddCase{"greenhouse_text_for_departments", kGreenhouse,
                R"({"id":3,"title":"Odd","departments":"Data","offices":[null]})",
                {"greenhouse:acme:1", "greenhouse:acme:3"}},
        OddCase{"lever_object_for_categories_text", kLever,
                R"({"id":"o1","text":"Odd","categories":{"location":{"name":"Berlin"}},"createdAt":"soon"})",
                {"lever:acme:g1", "lever:acme:o1"}},
        OddCase{"lever_number_for_id", kLever, R"({"id":7,"text":"Odd"})", {"lever:acme:g1"}},
        OddCase{"lever_text_in_list", kLever, R"("posting")", {"lever:acme:g1"}},
        OddCase{"ashby_text_for_listed", kAshby,
                R"({"id":"o1","title":"Odd","isListed":"yes","secondaryLocations":[null,"x"]})",
                {"ashby:acme:g1"}},
        OddCase{"ashby_object_for_compensation_list", kAshby,
                R"({"id":"o2","title":"Odd","isListed":true,"compensation":{"summaryComponents":{}}})",
                {"ashby:acme:g1", "ashby:acme:o2"}},
        OddCase{"workable_number_for_text", kWorkable,
                R"({"shortcode":"O1","title":12,"locations":[null],"telecommuting":"yes"})",
                {"workable:acme:G1", "workable:acme:O1"}},
        OddCase{"workable_null_in_list", kWorkable, "null", {"workable:acme:G1"}},
        OddCase{"recruitee_object_for_title", kRecruitee,
                R"({"id":2,"title":"Odd","department":{"name":"Data"},"careers_url":"https://acme.recruitee.com/o/o"})",
                {"recruitee:acme:1", "recruitee:acme:2"}},
        OddCase{"recruitee_text_for_id", kRecruitee, R"({"id":"two","title":"Odd"})",
                {"recruitee:acme:1"}},
        OddCase{"gupy_text_for_id", kGupy,
                R"({"id":"2","name":"Odd","jobUrl":"https://acme.gupy.io/jobs/2"})",
                {"gupy:acme:1"}},
        OddCase{"gupy_object_for_city", kGupy,
                R"({"id":2,"name":"Odd","city":{"name":"Recife"},"jobUrl":"https://acme.gupy.io/jobs/2"})",
                {"gupy:acme:1", "gupy:acme:2"}},
        OddCase{"himalayas_object_for_title_list", kHimalayas,
                R"({"title":"Odd","employmentType":["Full Time"],"guid":"https://himalayas.app/companies/acme/jobs/odd"})",
                {"himalayas:acme:good", "himalayas:acme:odd"}},
        OddCase{"himalayas_number_in_places", kHimalayas,
                R"({"title":"Odd","locationRestrictions":[7,null,{"name":3}],"guid":"https://himalayas.app/companies/acme/jobs/odd"})",
                {"himalayas:acme:good", "himalayas:acme:odd"}, false},
        OddCase{"jobicy_object_for_description", kJobicy,
                R"({"id":2,"url":"https://jobicy.com/jobs/2","jobTitle":"Odd","companyName":"Acme","jobDescription":{"html":"x"},"jobGeo":null})",
                {"jobicy:acme:1", "jobicy:acme:2"}},
        OddCase{"remoteok_number_for_position_list", kRemoteOK,
                R"({"id":"2","position":"Odd","company":"Acme","url":"https://remoteok.com/remote-jobs/2","tags":{},"location":[]})",
                {"remoteok:acme:1", "remoteok:acme:2"}}),
    [](const auto& info) { return info.param.name; });

// The list of postings itself of the wrong type is the answer's own shape:
// the board fails as before, naming the member.
TEST(OddPostings, AnswerOfTheWrongShapeStillFails) {
  // Of the board only source, slug, company and path are used here; the answer comes from the
  // case, not from the board's format.
  struct Case {
    OddBoard board;
    std::string answer;
    std::string want;
  };
  // Covers a list inside an object, where the message names the field, and Lever's list at the top
  // level, where it can name only the type.
  for (const Case& c : std::vector<Case>{
           {kGreenhouse, R"({"jobs":{"id":1}})",
            "json: cannot unmarshal object into field ghResponse.jobs of type []ghJob"},
           {kLever, R"({"ok":false})", "json: cannot unmarshal object into value of type []leverPosting"},
           {kGupy, R"({"data":"none"})",
            "json: cannot unmarshal string into field gupyResponse.data of type []gupyJob"},
       }) {
    // A new server for each case, so that no reply set for one board is left over for the next.
    auto srv = StartServer();
    ASSERT_TRUE(srv);
    srv->Reply("GET", c.board.path, testserver::Reply::JSON(200, c.answer));
    auto t = NewTestClient(*srv);
    auto got = t.client->List(base::Background(), {c.board.source, c.board.slug, c.board.company}, {});
    // Stops the test if the read succeeds, since error() is read next. The source is printed
    // because these cases have no names.
    ASSERT_FALSE(got) << c.board.source;
    // Only the end of the message is compared, which leaves room for context put in front of the
    // JSON error.
    EXPECT_TRUE(got.error().Message().ends_with(c.want)) << got.error().Message();
  }
}

}  // namespace
}  // namespace kestrova::ats
