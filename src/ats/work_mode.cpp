/*
 * Maps the text of a mode field to "remote", "hybrid" or "onsite" by looking it up whole in a
 * fixed word table, and to "unknown" when it is not there.
 */
#include "ats/work_mode.h"

#include <algorithm>

#include "ats/norm_text.h"
#include "ats/text_table.h"

namespace kestrova::ats {
namespace {

// {word with its spaces removed, work mode}.
constexpr TextPair kWorkModeWords[] = {
    {"wfh", "remote"}, {"remote", "remote"}, {"remoto", "remote"}, {"remota", "remote"},
    {"homeoffice", "remote"}, {"remoteonly", "remote"}, {"fullyremote", "remote"},
    {"telecommute", "remote"}, {"teletrabajo", "remote"}, {"teletrabalho", "remote"},
    {"hybrid", "hybrid"}, {"hibrido", "hybrid"}, {"hibrida", "hybrid"},
    {"office", "onsite"}, {"onsite", "onsite"}, {"inoffice", "onsite"}, {"inperson", "onsite"},
    {"onpremise", "onsite"}, {"presencial", "onsite"},
};

// The index is built once, on the first call.
const PairIndex& workModeWords() {
  static const PairIndex index(kWorkModeWords);
  return index;
}

}  // namespace

std::string NormalizeWorkMode(std::string_view text) {
  std::string key = normText(text);
  // Without spaces "In person" becomes "inperson", the form the table uses.
  key.erase(std::remove(key.begin(), key.end(), ' '), key.end());
  std::string_view mode = workModeWords().Find(key);
  return mode.empty() ? "unknown" : std::string(mode);
}

}  // namespace kestrova::ats
