#pragma once
// Link resolution: which board, and which posting on it, a web address
// belongs to. Used wherever the program meets an address it did not read
// itself: a pasted link, a posting's link or apply link, a search result.
//
//   Resolution r = ResolveURL("https://boards.greenhouse.io/acme/jobs/123");
//   // r.OK, r.Source == "greenhouse", r.Slug == "acme", r.PostingID == "123"
//
// Nothing is fetched: the address is only taken apart. The hosts are the
// services' public hosts, which is what the addresses people paste carry.
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::base::url {
struct URL;
}

namespace kestrova::ats {

// The Greenhouse, Lever and Workday hosts link resolution and the posting
// checks share.
inline constexpr std::string_view kGreenhouseBoardsHost = "boards.greenhouse.io";
inline constexpr std::string_view kGreenhouseJobBoardsHost = "job-boards.greenhouse.io";
inline constexpr std::string_view kGreenhouseEUBoardsHost = "boards.eu.greenhouse.io";
inline constexpr std::string_view kGreenhouseEUJobBoardsHost = "job-boards.eu.greenhouse.io";
// Every host under this domain serves Greenhouse's EU data region.
inline constexpr std::string_view kGreenhouseEUDomain = "eu.greenhouse.io";
inline constexpr std::string_view kLeverJobsHost = "jobs.lever.co";
inline constexpr std::string_view kLeverEUJobsHost = "jobs.eu.lever.co";
// Workday's second career-site domain: "<wdN>.myworkdaysite.com/recruiting/<tenant>/<site>".
inline constexpr std::string_view kWorkdaySitesDomain = "myworkdaysite.com";

// The board an address belongs to. When OK is false the texts are empty.
struct Resolution {
  std::string Source;     // source key
  std::string Slug;       // board slug as that source's reader takes it
  std::string PostingID;  // the posting's id at the source; "" for a board address
  bool OK = false;

  friend bool operator==(const Resolution&, const Resolution&) = default;
};

// The board and posting of a Greenhouse, Lever, Ashby, Workable, Workday,
// SmartRecruiters, Recruitee, Sólides, InHire, Quickin, Recrutei or
// Teamtailor address (https or http, surrounding space ignored). Any other
// address, or one whose path does not fit its host's shape, is not
// recognised.
Resolution ResolveURL(std::string_view link);

// The path segments of an address: its escaped path split at "/", empty
// parts dropped, each part unescaped (a part that does not unescape stays as
// written).
std::vector<std::string> pathSegments(const base::url::URL& u);

// For a Workday address of either host kind that names a posting: the
// posting's path below its career site ("/job/<place>/<title>_<id>"), each
// segment escaped, without a locale or an "apply" tail. "" for any other
// address. With it a posting linked through the sites domain, or with a
// locale, is found under the board's own public address.
std::string workdayPostingPath(std::string_view link);

}  // namespace kestrova::ats
