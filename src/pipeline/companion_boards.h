#pragma once
// Boards a run reads beyond the settings list: the companions the board
// picks name for the user's enabled Google Jobs searches, and the public
// remote boards for a remote-minded user or remote searches.
#include <map>
#include <string>
#include <vector>

#include "ats/text/title_families.h"
#include "jobs/job.h"
#include "pipeline/settings.h"
#include "profile/profile.h"

namespace kestrova::pipeline {

using Companions = std::map<std::string, std::vector<jobs::Board>>;

// The canonical slugs of the enabled Google Jobs searches, in settings order.
std::vector<std::string> companionSearches(const Settings& s);
// The companions of those searches, each board once: Gupy boards first.
std::vector<Board> companionBoards(const Companions& companions, const Settings& s);
std::vector<Board> remoteCompanions(const std::vector<std::string>& families,
                                    const ats::Classifier* classifier, const Settings& s,
                                    const profile::Profile& p);
// boards, then the remote boards not among them.
std::vector<Board> withRemoteCompanions(std::vector<Board> boards,
                                        const std::vector<std::string>& families,
                                        const ats::Classifier* classifier, const Settings& s,
                                        const profile::Profile& p);

}  // namespace kestrova::pipeline
