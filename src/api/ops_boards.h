#pragma once
// Board knowledge shared with the backend: reporting the boards learned
// from the user's postings, asking which boards to read, classifying job
// titles and searching the backend's board list.
//
//   TRY_ASSIGN(ats::PicksResponse picks, api::BoardPicks(*client, ctx, request));
//   TRY_ASSIGN(auto boards, api::SearchBoards(*client, ctx, "acme"));
//
// Every call has a fixed 15 s deadline. The records travel as the callers
// hand them over: cleaning and capping them (the board-picks request's and
// each report's Normalize) is the caller's step, before the call.
// Failures are the client's typed errors (api/errors.h), unchanged.
#include <string>
#include <string_view>
#include <vector>

#include "api/client.h"
#include "ats/text/board_records.h"
#include "ats/text/picks.h"
#include "ats/text/title_families.h"
#include "base/context.h"
#include "base/errors.h"

namespace kestrova::api {

inline constexpr base::Duration kBoardsTimeout = 15 * base::Second;

// POST "/v1/boards/reports" with {"boards": reports}: the backend's accepted
// and rejected counts.
base::Result<ats::BoardReportsResponse> ReportBoards(const Client& c, const base::Context& ctx,
                                                     std::vector<ats::BoardReport> reports);

// POST "/v1/boards/picks" with the board-picks request, sent whole.
base::Result<ats::PicksResponse> BoardPicks(const Client& c, const base::Context& ctx,
                                            const ats::PicksRequest& request);

// POST "/v1/titles/classify" with {"titles": titles}: one class per title,
// in order, and the classifier's version.
base::Result<ats::ClassifyTitlesResponse> ClassifyTitles(const Client& c, const base::Context& ctx,
                                                         std::vector<std::string> titles);

// GET "/v1/boards/search?q=<query>", the query escaped as a query
// component: the boards the backend found.
base::Result<std::vector<ats::PickedBoard>> SearchBoards(const Client& c, const base::Context& ctx,
                                                         std::string_view query);

}  // namespace kestrova::api
