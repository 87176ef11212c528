#pragma once
// The user's own LinkedIn profile as one plain-text document: the main
// profile page and its experience, education and skills pages, with
// LinkedIn's side panel, footer and button texts cut away.
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::linkedin {

struct Section {
  std::string Title;
  std::string Text;
};

// Whether a main area's text shows the profile (not just a "load more"
// button or the side panel's suggestions).
bool readyText(std::string_view text);
// The text without the side panel and the footer that follow the profile.
std::string cutChrome(std::string_view text);
// One line per line of content: white space collapsed, button texts and
// repeated lines dropped, runs of empty lines made one.
std::string CleanText(std::string_view text);
// "LinkedIn profile: <address>", then each section that has text.
std::string BuildDocument(std::string_view profile_url, const std::vector<Section>& sections);
// The public profile address of a profile name.
std::string ProfileURL(std::string_view name);

}  // namespace kestrova::linkedin
