#pragma once
// Work modes: every posting carries one of "remote", "hybrid", "onsite" or
// "unknown". Boards state a mode in English, Portuguese or Spanish, or not at
// all; this is the one vocabulary that turns such wordings into the four
// values.
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "jobs/job.h"

namespace kestrova::ats {

// The work mode a field or preference names, matched on normText of the text
// with every space removed, so "Remote", "remote-only", "Home Office",
// "on-site", "In person" and "Híbrido" all read; anything else, "" included,
// is "unknown".
std::string NormalizeWorkMode(std::string_view text);

// The mode a board's mode field names; when it names none, the one mode the
// short texts (location lines, titles) mention as whole words, or "unknown"
// when they mention none or more than one.
std::string InferWorkMode(std::string_view field, std::span<const std::string> texts);
std::string InferWorkMode(std::string_view field, std::initializer_list<std::string_view> texts);

// The mode a full description states, read sentence by sentence and trusted
// only when unambiguous; "unknown" otherwise.
std::string DescriptionWorkMode(std::string_view description);

// The job with an empty or "unknown" WorkMode filled from its description
// when that states a mode. A stated mode is never overwritten.
jobs::Job WithDescribedWorkMode(jobs::Job job);

// Whether text contains any of the phrases as a substring.
bool containsAny(std::string_view text, std::span<const std::string_view> phrases);

// Whether a sentence (normText form padded with one space each side) speaks
// of the job itself as remote: "remote position" and "work from home" do,
// "remote team" does not.
bool mentionsRemote(std::string_view padded_sentence);

}  // namespace kestrova::ats
