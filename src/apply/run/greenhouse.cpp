#include "apply/run/greenhouse.h"

#include <vector>

#include "apply/guard/guard.h"
#include "base/regex.h"
#include "base/text.h"

namespace kestrova::apply {

namespace {

const base::Regex& jobNumberPattern() {
  static const base::Regex re = base::Regex::MustCompile(R"(^[0-9]{1,20}$)");
  return re;
}

const base::Regex& boardPattern() {
  static const base::Regex re = base::Regex::MustCompile(R"(^[A-Za-z0-9_]{1,80}$)");
  return re;
}

bool onGreenhouse(const base::url::URL& u) { return hostUnder(u.Hostname(), kGreenhouseDomain); }

// The path without its trailing slashes.
std::string bare(std::string_view path) { return base::TrimRight(path, "/"); }

std::optional<base::url::URL> parsed(std::string_view text) {
  base::Result<base::url::URL> u = base::url::Parse(base::TrimSpace(text));
  if (!u) return std::nullopt;
  return *std::move(u);
}

}  // namespace

std::string greenhouseBoardsOf(const base::Context& ctx) {
  if (const std::string* b = ctx.Value(greenhouseBoardsKey); b != nullptr && !b->empty()) return *b;
  return std::string(kGreenhouseBoards);
}

bool greenhouseJobNumber(std::string_view text) { return jobNumberPattern().Match(text); }

bool greenhouseBoardName(std::string_view text) { return boardPattern().Match(text); }

bool greenhouseGone(const base::url::URL& address) {
  return onGreenhouse(address) && bare(address.Path) == "/embed/job_board" &&
         address.Query().Get("error") == "true";
}

bool greenhouseBoardList(std::string_view text) {
  std::optional<base::url::URL> u = parsed(text);
  return u && onGreenhouse(*u) && bare(u->Path) == "/embed/job_board";
}

std::string greenhouseBoardIn(std::string_view text, std::string_view job_number) {
  std::optional<base::url::URL> u = parsed(text);
  if (!u || u->Scheme != "https" || u->User.has_value() || !onGreenhouse(*u)) return "";
  const std::string path = bare(u->Path);
  const base::url::Values q = u->Query();
  std::string board;
  if (path == "/embed/job_board/js" || path == "/embed/job_board") {
    board = q.Get("for");
  } else if (path == "/embed/job_app") {
    if (q.Get("token") == job_number) board = q.Get("for");
  } else {
    std::vector<std::string> parts = base::Split(base::Trim(path, "/"), "/");
    if (parts.size() == 3 && parts[1] == "jobs" && parts[2] == job_number) board = parts[0];
  }
  return greenhouseBoardName(board) ? board : "";
}

std::string greenhouseBoard(std::string_view job_number, std::span<const std::string> addresses,
                            const jobs::Job& job) {
  if (job.Source == "greenhouse") {
    std::vector<std::string> parts = base::Split(job.ID, ":");
    if (parts.size() == 3 && parts[0] == "greenhouse" && parts[2] == job_number && greenhouseBoardName(parts[1])) {
      return parts[1];
    }
  }
  std::string kept;
  for (const std::string& a : addresses) {
    std::string board = greenhouseBoardIn(a, job_number);
    if (board.empty()) continue;
    if (kept.empty()) {
      kept = std::move(board);
    } else if (board != kept) {
      // Two boards claim the job: neither is trusted.
      return "";
    }
  }
  return kept;
}

std::string greenhouseApplication(std::string_view boards, std::string_view board, std::string_view job_number) {
  base::url::Values q;
  q.Set("for", std::string(board));
  q.Set("token", std::string(job_number));
  return std::string(boards) + "/embed/job_app?" + q.Encode();
}

std::optional<std::string> greenhouseDirect(const base::url::URL& address, const jobs::Job& job,
                                            std::string_view boards) {
  if (address.Hostname().empty() || onGreenhouse(address)) return std::nullopt;
  const std::string number = address.Query().Get("gh_jid");
  if (!greenhouseJobNumber(number)) return std::nullopt;
  const std::string board = greenhouseBoard(number, {}, job);
  if (board.empty()) return std::nullopt;
  return greenhouseApplication(boards, board, number);
}

}  // namespace kestrova::apply
