#pragma once
// One posting read from different boards, and the same posting read twice,
// are kept once.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/job.h"

namespace kestrova::ats {

// NormalizeCompany of the company, then normText of the title, location and
// department, joined by "|". Never empty: always holds the three "|".
// "Acme Inc.", "Data Engineer", "São Paulo, SP", "" ->
// "acme|data engineer|sao paulo sp|".
std::string DedupeKey(const jobs::Job& job);

// The board a posting was read from: Source ":" BoardSlug, or, without a
// board slug, the ID up to its last ":" (the whole ID when it has none).
std::string postingBoard(const jobs::Job& job);

// The first of retained[indexes...], in the order of indexes, whose board
// is not `board`; nullopt when every one is on that board.
std::optional<size_t> crossPostOf(std::span<const jobs::Job> retained,
                                  std::span<const size_t> indexes, std::string_view board);

// The postings in ID order (byte order, the input order kept among equal
// IDs) with repeated IDs dropped (the first stays) and cross-posts dropped:
// a posting with the DedupeKey of one already kept from another board. The
// kept copy that has no pay takes the dropped copy's. Two postings with
// one key on the same board are two openings and both stay.
std::vector<jobs::Job> Dedupe(std::span<const jobs::Job> jobs);

}  // namespace kestrova::ats
