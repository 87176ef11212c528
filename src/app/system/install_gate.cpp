/*
 * Batches lock one shared_mutex shared and an install locks it alone. Each hold is handed out as a
 * closure whose copies share a flag, so one call ends it and later calls do nothing. The closures
 * capture this, so the gate must outlive them.
 */
#include "app/system/install_gate.h"

#include <memory>

#include "i18n/i18n.h"

namespace kestrova::app {

const base::Error& errRestartingForUpdate() {
  static const base::Error err = i18n::E("the app is restarting to install an update",
                                         "o app está reiniciando para instalar uma atualização");
  return err;
}

base::Result<installGate::release> installGate::beginApply() {
  gate_.lock_shared();
  // Read after locking, because the flag may be set while this call waits behind an install.
  if (restarting_.load()) {
    gate_.unlock_shared();
    return base::Fail(errRestartingForUpdate());
  }
  applying_.fetch_add(1);
  // A release called twice would unlock a shared hold it no longer has.
  auto done = std::make_shared<std::atomic<bool>>(false);
  return release([this, done] {
    if (done->exchange(true)) return;
    applying_.fetch_sub(1);
    gate_.unlock_shared();
  });
}

std::pair<installGate::release, bool> installGate::holdInstall() {
  if (!gate_.try_lock()) return {release{}, false};
  auto done = std::make_shared<std::atomic<bool>>(false);
  return {release([this, done] {
            if (done->exchange(true)) return;
            gate_.unlock();
          }),
          true};
}

}  // namespace kestrova::app
