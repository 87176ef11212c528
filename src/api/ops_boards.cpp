// Board knowledge calls.
#include "api/ops_boards.h"

#include <string>
#include <utility>

#include "base/url.h"

namespace kestrova::api {

base::Result<ats::BoardReportsResponse> ReportBoards(const Client& c, const base::Context& ctx,
                                                     std::vector<ats::BoardReport> reports) {
  ats::BoardReportsRequest request{std::move(reports)};
  ats::BoardReportsResponse answer;
  TRY(c.sendHeaders(ctx, kBoardsTimeout, "POST", "/v1/boards/reports", {}, request, &answer));
  return answer;
}

base::Result<ats::PicksResponse> BoardPicks(const Client& c, const base::Context& ctx,
                                            const ats::PicksRequest& request) {
  ats::PicksResponse answer;
  TRY(c.sendHeaders(ctx, kBoardsTimeout, "POST", "/v1/boards/picks", {}, request, &answer));
  return answer;
}

base::Result<ats::ClassifyTitlesResponse> ClassifyTitles(const Client& c, const base::Context& ctx,
                                                         std::vector<std::string> titles) {
  ats::ClassifyTitlesRequest request{std::move(titles)};
  ats::ClassifyTitlesResponse answer;
  TRY(c.sendHeaders(ctx, kBoardsTimeout, "POST", "/v1/titles/classify", {}, request, &answer));
  return answer;
}

base::Result<std::vector<ats::PickedBoard>> SearchBoards(const Client& c, const base::Context& ctx,
                                                         std::string_view query) {
  ats::BoardSearchResponse answer;
  TRY(c.sendHeaders(ctx, kBoardsTimeout, "GET",
                    "/v1/boards/search?q=" + base::url::QueryEscape(query), {}, nullptr, &answer));
  return std::move(answer.Boards);
}

}  // namespace kestrova::api
