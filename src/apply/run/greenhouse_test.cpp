#include "apply/run/greenhouse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apply/page/errors.h"
#include "apply/run/adapters.h"
#include "apply/run/generic.h"

namespace kestrova::apply {
namespace {

base::url::URL at(const std::string& s) {
  auto u = base::url::Parse(s);
  EXPECT_TRUE(u) << s;
  return u ? *u : base::url::URL{};
}

jobs::Job greenhouseJob(const std::string& id) {
  jobs::Job j;
  j.Source = "greenhouse";
  j.ID = id;
  return j;
}

TEST(GreenhouseAddresses, GoneAndBoardList) {
  struct c {
    const char* address;
    bool gone;
    bool list;
  } cases[] = {
      {"https://boards.greenhouse.io/embed/job_board?for=acme&error=true", true, true},
      {"https://BOARDS.Greenhouse.IO/embed/job_board/?error=true&error=false", true, true},
      {"https://greenhouse.io/embed/job_board//?for=acme&error=true", true, true},
      {"https://boards.greenhouse.io/embed/job_board?for=acme&error=false&error=true", false, true},
      {"https://boards.greenhouse.io/embed/job_board?for=acme", false, true},
      {"https://boards.greenhouse.io/embed/job_board/js?for=acme&error=true", false, false},
      {"https://boards.greenhouse.io/embed/job_app?for=acme&token=1&error=true", false, false},
      {"https://greenhouse.io.example/embed/job_board?error=true", false, false},
      {"https://notgreenhouse.io/embed/job_board?error=true", false, false},
  };
  for (const c& x : cases) {
    SCOPED_TRACE(x.address);
    EXPECT_EQ(greenhouseGone(at(x.address)), x.gone);
    EXPECT_EQ(greenhouseBoardList(x.address), x.list);
  }
  EXPECT_TRUE(greenhouseBoardList("  https://boards.greenhouse.io/embed/job_board?for=acme \n"));
  EXPECT_FALSE(greenhouseBoardList("not an address at all %zz"));
}

TEST(GreenhouseAddresses, BoardOfOneAddress) {
  struct c {
    const char* address;
    const char* board;
  } cases[] = {
      {"https://boards.greenhouse.io/embed/job_board/js?for=acme", "acme"},
      {"https://boards.greenhouse.io/embed/job_board/?for=acme&for=other", "acme"},
      {"https://boards.greenhouse.io/embed/job_app?for=acme&token=4012345", "acme"},
      {"https://boards.greenhouse.io/embed/job_app?for=acme&token=999", ""},
      {"https://boards.greenhouse.io/acme/jobs/4012345", "acme"},
      {"https://job-boards.eu.greenhouse.io/acme_eu/jobs/4012345/", "acme_eu"},
      {"https://boards.greenhouse.io/acme/jobs/999", ""},
      {"https://boards.greenhouse.io/x/acme/jobs/4012345", ""},
      {"https://boards.greenhouse.io/acme/posts/4012345", ""},
      {"http://boards.greenhouse.io/embed/job_board/js?for=acme", ""},
      {"https://me@boards.greenhouse.io/embed/job_board/js?for=acme", ""},
      {"https://boards.greenhouse.io.evil.example/embed/job_board/js?for=acme", ""},
      {"https://boards.greenhouse.io/embed/job_board/js?for=ac-me", ""},
      {"https://boards.greenhouse.io/embed/job_board/js?for=", ""},
      {"javascript:alert(1)//boards.greenhouse.io/", ""},
  };
  for (const c& x : cases) {
    SCOPED_TRACE(x.address);
    EXPECT_EQ(greenhouseBoardIn(x.address, "4012345"), x.board);
  }
  const std::string longBoard(81, 'a');
  EXPECT_EQ(greenhouseBoardIn("https://boards.greenhouse.io/embed/job_board?for=" + longBoard, "1"), "");
  EXPECT_EQ(greenhouseBoardIn("https://boards.greenhouse.io/embed/job_board?for=" + longBoard.substr(1), "1"),
            longBoard.substr(1));
}

TEST(GreenhouseAddresses, BoardOfAJob) {
  const std::vector<std::string> acme = {"https://acme.example/careers",
                                         "https://boards.greenhouse.io/embed/job_board/js?for=acme",
                                         "https://boards.greenhouse.io/acme/jobs/4012345"};
  const std::vector<std::string> two = {"https://boards.greenhouse.io/embed/job_board/js?for=acme",
                                        "https://boards.greenhouse.io/other/jobs/4012345"};
  jobs::Job none;
  EXPECT_EQ(greenhouseBoard("4012345", acme, none), "acme");
  EXPECT_EQ(greenhouseBoard("4012345", two, none), "") << "two boards claim the job";
  EXPECT_EQ(greenhouseBoard("4012345", {}, none), "");

  // The job's own id names its board, whatever the page says.
  EXPECT_EQ(greenhouseBoard("4012345", two, greenhouseJob("greenhouse:named:4012345")), "named");
  struct c {
    const char* source;
    const char* id;
  } unnamed[] = {
      {"lever", "greenhouse:named:4012345"},
      {"greenhouse", "greenhouse:named:999"},
      {"greenhouse", "greenhouse:na-med:4012345"},
      {"greenhouse", "greenhouse:named:4012345:x"},
      {"greenhouse", "lever:named:4012345"},
  };
  for (const c& x : unnamed) {
    SCOPED_TRACE(x.id);
    jobs::Job j;
    j.Source = x.source;
    j.ID = x.id;
    EXPECT_EQ(greenhouseBoard("4012345", acme, j), "acme") << "the page's board";
    EXPECT_EQ(greenhouseBoard("4012345", two, j), "");
  }
}

TEST(GreenhouseAddresses, DirectApplication) {
  const jobs::Job j = greenhouseJob("greenhouse:acme:4012345");
  EXPECT_EQ(greenhouseDirect(at("https://acme.example/careers?gh_jid=4012345"), j),
            "https://boards.greenhouse.io/embed/job_app?for=acme&token=4012345");
  EXPECT_EQ(greenhouseDirect(at("https://acme.example/careers?gh_jid=4012345&gh_jid=1"), j, "http://gh.test:81"),
            "http://gh.test:81/embed/job_app?for=acme&token=4012345");
  struct c {
    const char* why;
    const char* address;
  } none[] = {
      {"already on Greenhouse", "https://boards.greenhouse.io/acme/jobs/4012345?gh_jid=4012345"},
      {"letters", "https://acme.example/careers?gh_jid=40123a5"},
      {"more than 20 digits", "https://acme.example/careers?gh_jid=123456789012345678901"},
      {"another posting", "https://acme.example/careers?gh_jid=12345"},
      {"no number", "https://acme.example/careers"},
      {"no host", "/careers?gh_jid=4012345"},
  };
  for (const c& x : none) EXPECT_FALSE(greenhouseDirect(at(x.address), j)) << x.why;
  EXPECT_FALSE(greenhouseDirect(at("https://acme.example/careers?gh_jid=4012345"), jobs::Job{}))
      << "a job whose id names no board";

  const std::string twenty(20, '7');
  EXPECT_EQ(greenhouseDirect(at("https://acme.example/c?gh_jid=" + twenty), greenhouseJob("greenhouse:acme:" + twenty)),
            "https://boards.greenhouse.io/embed/job_app?for=acme&token=" + twenty);
}

TEST(GreenhouseAddresses, ApplicationQueryIsEncoded) {
  EXPECT_EQ(greenhouseApplication("https://b.test", "acme_1", "42"), "https://b.test/embed/job_app?for=acme_1&token=42");
  EXPECT_EQ(greenhouseBoardsOf(base::Background()), kGreenhouseBoards);
  base::Context ctx = base::WithValue(base::Background(), greenhouseBoardsKey, std::string("http://gh.test:9"));
  EXPECT_EQ(greenhouseBoardsOf(ctx), "http://gh.test:9");
}

TEST(Recrutei, HostsAndTheOffLimitsTest) {
  struct c {
    const char* host;
    bool want;
  } cases[] = {
      {"recrutei.com.br", true},     {"jobs.recrutei.com.br", true}, {"JOBS.Recrutei.COM.BR", true},
      {"jobs.recrutei.com.br.", true}, {"notrecrutei.com.br", false}, {"recrutei.com.br.example", false},
      {"", false},                   {"recrutei.com", false},
  };
  for (const c& x : cases) {
    SCOPED_TRACE(x.host);
    EXPECT_EQ(isRecruteiHost(x.host), x.want);
    base::Status st = offLimitsHost(x.host);
    EXPECT_EQ(!st && base::Is(st.error(), ErrRecruteiAccount), x.want);
  }
  base::Status st = offLimitsHost("Jobs.Recrutei.com.br.");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(),
            "apply: no adapter for this job: Recrutei applications need a Recrutei account, open it in your browser");
}

}  // namespace
}  // namespace kestrova::apply
