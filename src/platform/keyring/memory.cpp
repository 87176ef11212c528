/*
 * Keeps secrets in a map keyed by the (service, account) pair, with one optional injected error
 * per operation. Every method holds the same mutex for its whole body, so calls from several
 * threads run one after another.
 */
#include "platform/keyring/keyring.h"

namespace kestrova::keyring {

base::Result<std::string> Memory::Get(std::string_view service, std::string_view account) {
  std::lock_guard<std::mutex> g(mu_);
  // The injected error comes before the lookup, so it also hides whether the entry exists.
  if (fail_get_) return base::Fail(*fail_get_);
  auto it = items_.find({std::string(service), std::string(account)});
  if (it == items_.end()) return base::Fail(ErrNotFound);
  return it->second;
}

base::Status Memory::Set(std::string_view service, std::string_view account,
                         std::string_view secret) {
  std::lock_guard<std::mutex> g(mu_);
  if (fail_set_) return base::Fail(*fail_set_);
  // Assigning through the index creates a missing entry or overwrites the old secret.
  items_[{std::string(service), std::string(account)}] = std::string(secret);
  return base::Ok();
}

base::Status Memory::Delete(std::string_view service, std::string_view account) {
  std::lock_guard<std::mutex> g(mu_);
  if (fail_delete_) return base::Fail(*fail_delete_);
  if (items_.erase({std::string(service), std::string(account)}) == 0) {
    return base::Fail(ErrNotFound);
  }
  return base::Ok();
}

void Memory::Fail(Op op, std::optional<base::Error> err) {
  std::lock_guard<std::mutex> g(mu_);
  // An err of std::nullopt empties the slot, and the operation works again.
  switch (op) {
    case Op::kGet: fail_get_ = std::move(err); break;
    case Op::kSet: fail_set_ = std::move(err); break;
    case Op::kDelete: fail_delete_ = std::move(err); break;
  }
}

size_t Memory::size() const {
  std::lock_guard<std::mutex> g(mu_);
  return items_.size();
}

}  // namespace kestrova::keyring
