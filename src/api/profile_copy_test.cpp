#include "api/profile_copy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/errors.h"
#include "api/ops_testing.h"
#include "base/time.h"

namespace kestrova::api {
namespace {

using testserver::Reply;

class ProfileCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto b = optest::FakeBackend::Start();
    ASSERT_TRUE(b) << b.error().Message();
    backend = std::move(*b);
    client = backend.NewClient(90 * base::Second);
  }
  void Answer(Reply reply) {
    backend.server->SetFallback([reply](const testserver::Request&) { return reply; });
  }
  base::Result<tasks::ProfileSnapshot> Put(int64_t version = 4) {
    return PutProfile(*client, ctx, version, base::json::Raw(R"({"basics":{}})"), "laptop",
                      false);
  }
  optest::FakeBackend backend;
  std::shared_ptr<Client> client;
  base::Context ctx = base::Background();
};

const char kDeletedBody[] =
    R"({"error":"deleted","code":"profile_deleted",)"
    R"("current":{"version":5,"updatedAt":"2026-04-02T08:30:00.25Z","deviceName":"laptop"}})";

TEST_F(ProfileCopyTest, NoCopyYet) {
  Answer(Reply::JSON(404, R"({"error":"not found","code":"no_profile"})"));
  auto got = GetProfile(*client, ctx);
  ASSERT_FALSE(got);
  EXPECT_TRUE(base::Is(got.error(), ErrNoSyncedProfile));
  EXPECT_EQ(got.error().Message(), "no synced profile");
  // The code decides, whatever the status.
  Answer(Reply::JSON(400, R"({"error":"x","code":"no_profile"})"));
  EXPECT_TRUE(base::Is(GetProfile(*client, ctx).error(), ErrNoSyncedProfile));
  // A plain 404 without the code (a gateway, or an old backend) stays an
  // HTTP error.
  Answer(Reply::HTML(404, "<h1>Not Found</h1>"));
  auto plain = GetProfile(*client, ctx);
  ASSERT_FALSE(plain);
  EXPECT_FALSE(base::Is(plain.error(), ErrNoSyncedProfile));
  ASSERT_NE(base::As<HTTPError>(plain.error()), nullptr);
}

TEST_F(ProfileCopyTest, ConflictCarriesTheBackendsCopy) {
  Answer(Reply::JSON(409, R"({"error":"conflict","code":"version_conflict","current":)"
                          R"({"version":8,"updatedAt":"2026-04-01T12:00:00Z",)"
                          R"("deviceName":"desk","size":17,"snapshot":{"basics":{"name":"B"}}}})"));
  auto got = Put();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), "the synced profile changed on another device");
  const ProfileConflictError* conflict = base::As<ProfileConflictError>(got.error());
  ASSERT_NE(conflict, nullptr);
  EXPECT_EQ(conflict->Current.Version, 8);
  EXPECT_EQ(conflict->Current.DeviceName, "desk");
  EXPECT_EQ(conflict->Current.Size, 17);
  EXPECT_EQ(conflict->Current.Snapshot.text, R"({"basics":{"name":"B"}})");
  EXPECT_EQ(base::FormatRFC3339Nano(conflict->Current.UpdatedAt), "2026-04-01T12:00:00Z");
}

TEST_F(ProfileCopyTest, ConflictsThatAreNotVersionConflictsStayHTTPErrors) {
  struct Case {
    std::string name;
    Reply reply;
  };
  const std::vector<Case> cases = {
      {"other code", Reply::JSON(409, R"({"error":"busy","code":"locked"})")},
      {"current of the wrong shape",
       Reply::JSON(409, R"({"error":"c","code":"version_conflict","current":{"version":"8"}})")},
      {"gateway page", Reply::HTML(409, "<p>conflict</p>")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer(c.reply);
    auto got = Put();
    ASSERT_FALSE(got);
    EXPECT_EQ(base::As<ProfileConflictError>(got.error()), nullptr);
    const HTTPError* he = base::As<HTTPError>(got.error());
    ASSERT_NE(he, nullptr) << got.error().Message();
    EXPECT_EQ(he->Status, 409);
  }
}

TEST_F(ProfileCopyTest, DeletedOnAnotherDevice) {
  struct Case {
    std::string name;
    Reply reply;
    bool put;
    int64_t version;
    std::string deleted_at;  // "" for the zero time
    std::string device;
  };
  const std::vector<Case> cases = {
      {"409 on upload", Reply::JSON(409, kDeletedBody), true, 5, "2026-04-02T08:30:00.25Z",
       "laptop"},
      {"410 on upload", Reply::JSON(410, kDeletedBody), true, 5, "2026-04-02T08:30:00.25Z",
       "laptop"},
      {"410 on read", Reply::JSON(410, kDeletedBody), false, 5, "2026-04-02T08:30:00.25Z",
       "laptop"},
      // A 500 answer carries no body onward, so nothing is known but the code.
      {"500 on read", Reply::JSON(500, kDeletedBody), false, 0, "", ""},
      {"body without current", Reply::JSON(410, R"({"error":"gone","code":"profile_deleted"})"),
       true, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer(c.reply);
    base::Error err = c.put ? Put().error() : GetProfile(*client, ctx).error();
    EXPECT_EQ(err.Message(), "the synced profile was deleted");
    const ProfileDeletedError* deleted = base::As<ProfileDeletedError>(err);
    ASSERT_NE(deleted, nullptr);
    EXPECT_EQ(deleted->Version, c.version);
    EXPECT_EQ(deleted->Device, c.device);
    if (c.deleted_at.empty()) {
      EXPECT_TRUE(deleted->DeletedAt.IsZero());
    } else {
      EXPECT_EQ(base::FormatRFC3339Nano(deleted->DeletedAt), c.deleted_at);
    }
  }
}

TEST_F(ProfileCopyTest, UploadBodyAndEntityTag) {
  Answer(Reply::JSON(200, R"({"version":1})"));
  ASSERT_TRUE(PutProfile(*client, ctx, 0, base::json::Raw(R"({"x":1})"), "", false));
  auto log = backend.server->Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].header.Get("If-Match"), "\"0\"");
  EXPECT_EQ(log[0].body, R"({"snapshot":{"x":1}})");

  // A snapshot that is not JSON is refused before anything is sent.
  backend.server->ClearLog();
  auto bad = PutProfile(*client, ctx, 3, base::json::Raw("{not json"), "laptop", false);
  ASSERT_FALSE(bad);
  EXPECT_EQ(base::As<HTTPError>(bad.error()), nullptr);
  EXPECT_TRUE(backend.server->Log().empty());
}

TEST_F(ProfileCopyTest, OtherFailuresPassUnchanged) {
  Answer(Reply::JSON(401, R"({"error":"expired","code":"token_expired"})"));
  for (bool put : {false, true}) {
    SCOPED_TRACE(put ? "put" : "get");
    base::Error err = put ? Put().error() : GetProfile(*client, ctx).error();
    const HTTPError* he = base::As<HTTPError>(err);
    ASSERT_NE(he, nullptr) << err.Message();
    EXPECT_EQ(he->Status, 401);
  }
  Answer(Reply::JSON(410, kDeletedBody));
  // Deleting passes the backend's refusal on as it is.
  base::Status st = DeleteProfile(*client, ctx, "laptop");
  ASSERT_FALSE(st);
  EXPECT_NE(base::As<HTTPError>(st.error()), nullptr);
}

}  // namespace
}  // namespace kestrova::api
