#pragma once
// Desktop notifications (the freedesktop notification service, via
// libnotify). A notification is named by an identifier: showing one with an
// identifier already shown replaces it instead of stacking a second one.
#include <string_view>

#include "base/errors.h"

namespace kestrova::shell {

// Sets notifications up for the program once; later calls only report
// whether that worked. Any thread.
base::Status NotifyInit(std::string_view app_name);

// Shows (or replaces) the notification `id`. Any thread. Fails when no
// notification service answers: "notify <id>: <reason>".
base::Status Notify(std::string_view app_name, std::string_view id, std::string_view title,
                    std::string_view body);

}  // namespace kestrova::shell
