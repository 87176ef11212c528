#pragma once
// Greenhouse addresses: the job board embed an employer's careers page
// carries, the embedded application form of one posting, a board's job
// page and the page Greenhouse shows for a posting that is gone; and the
// application address made from a board name and a job number.
//
// All of these are pure functions of their arguments.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/url.h"
#include "jobs/job.h"

namespace kestrova::apply {

// Greenhouse's domain (its hosts are this domain and its sub-domains) and
// the scheme and host of its application pages (a setting with the public
// value as default; tests point it at loopback).
inline constexpr std::string_view kGreenhouseDomain = "greenhouse.io";
inline constexpr std::string_view kGreenhouseBoards = "https://boards.greenhouse.io";

// Where the run's Greenhouse application pages are: the engine puts its
// setting here; without one the public host serves.
inline constexpr base::ContextKey<std::string> greenhouseBoardsKey{"apply.greenhouseBoards"};
std::string greenhouseBoardsOf(const base::Context& ctx);

// The job board embed with "error=true": the posting is gone.
bool greenhouseGone(const base::url::URL& address);

// The trimmed text is an address of Greenhouse's job board embed.
bool greenhouseBoardList(std::string_view text);

// The board one https Greenhouse address names for the job number: the
// board embed's (or its script's) "for", the application embed's "for"
// when its "token" is the number, or the board of a "<board>/jobs/<number>"
// page. Empty when the address names none or a malformed one.
std::string greenhouseBoardIn(std::string_view text, std::string_view job_number);

// The board of the job number: the one the job's own id names
// ("greenhouse:<board>:<number>"), else the one the addresses name. Two
// different boards among the addresses give none (empty).
std::string greenhouseBoard(std::string_view job_number, std::span<const std::string> addresses,
                            const jobs::Job& job);

// The embedded application form of a board's job: `boards` (scheme and
// host), "/embed/job_app", then "for" and "token".
std::string greenhouseApplication(std::string_view boards, std::string_view board, std::string_view job_number);

// Whether the text is a job number ("gh_jid") or a board name Greenhouse
// could have made.
bool greenhouseJobNumber(std::string_view text);
bool greenhouseBoardName(std::string_view text);

// The application address of an employer-hosted page that names a
// Greenhouse posting ("gh_jid") whose board the job's own id names; none
// for a page already on Greenhouse or one that names no usable posting.
std::optional<std::string> greenhouseDirect(const base::url::URL& address, const jobs::Job& job,
                                            std::string_view boards = kGreenhouseBoards);

}  // namespace kestrova::apply
