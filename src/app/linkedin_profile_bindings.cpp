// The LinkedIn profile as last imported, for the profile suggestions.
#include "app/app.h"
#include "platform/shell/bindings.h"

namespace kestrova::app {

base::Result<std::optional<LinkedInBaseline>> App::GetLinkedInBaseline() {
  return entered<std::optional<LinkedInBaseline>>(
      [](store::Store& st) { return linkedInBaseline(st); });
}

void App::bindLinkedInProfile(shell::Bindings& b) {
  b.Bind("GetLinkedInBaseline", std::function([this]() { return GetLinkedInBaseline(); }));
}

}  // namespace kestrova::app
