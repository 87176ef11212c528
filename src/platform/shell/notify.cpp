/*
 * Shows desktop notifications through libnotify and keeps each handle under its identifier, so a
 * later call with the same identifier updates it. Both entry points take the same mutex and set
 * libnotify up on demand, so Notify also works without an earlier NotifyInit.
 */
#include "platform/shell/notify.h"

#include <libnotify/notify.h>

#include <map>
#include <mutex>
#include <string>

#include "base/format.h"

namespace kestrova::shell {
namespace {

struct Notifications {
  std::mutex mu;
  // Nothing is erased, so a handle stays valid for later updates. The transparent std::less<> lets
  // find take a string_view without building a string.
  std::map<std::string, NotifyNotification*, std::less<>> shown;
};

Notifications& notifications() {
  static auto* n = new Notifications();
  return *n;
}

// The caller must hold mu. Once libnotify is set up, the name given by a later call is ignored.
bool initLocked(std::string_view app_name) {
  return notify_is_initted() || notify_init(std::string(app_name).c_str());
}

}  // namespace

base::Status NotifyInit(std::string_view app_name) {
  std::lock_guard lock(notifications().mu);
  if (!initLocked(app_name)) {
    return base::Fail(base::Error::New("cannot set up desktop notifications"));
  }
  return base::Ok();
}

base::Status Notify(std::string_view app_name, std::string_view id, std::string_view title,
                    std::string_view body) {
  Notifications& n = notifications();
  std::lock_guard lock(n.mu);
  if (!initLocked(app_name)) {
    return base::Fail(base::Errorf("notify %s: cannot reach the notification service", id));
  }
  std::string t(title);
  std::string b(body);
  NotifyNotification* note = nullptr;
  if (auto it = n.shown.find(id); it != n.shown.end()) {
    note = it->second;
    notify_notification_update(note, t.c_str(), b.c_str(), nullptr);
  } else {
    note = notify_notification_new(t.c_str(), b.c_str(), nullptr);
    // Stored before the show, so after a failed show the next call with this id updates the same
    // handle.
    n.shown.emplace(std::string(id), note);
  }
  GError* error = nullptr;
  if (!notify_notification_show(note, &error)) {
    std::string reason = error != nullptr ? error->message : "not shown";
    if (error != nullptr) g_error_free(error);
    return base::Fail(base::Errorf("notify %s: %s", id, reason));
  }
  return base::Ok();
}

}  // namespace kestrova::shell
