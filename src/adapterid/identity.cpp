/*
 * Compares and prints the five texts that identify an adapter package. The checks look only at
 * whether fields are empty or equal, never at whether a version or digest is well formed.
 */
#include "adapterid/identity.h"

namespace kestrova::adapterid {
namespace {

// The returned view points into s unless s is empty, so s must outlive it; the fields passed below
// do.
std::string_view orUnknown(const std::string& s) { return s.empty() ? std::string_view("?") : s; }

}  // namespace

bool Identity::IsZero() const {
  return AdapterID.empty() && AdapterVersion.empty() && AdapterDigest.empty() &&
         AdapterVariant.empty() && AdapterPolicy.empty();
}

// Not the opposite of IsZero: an identity with only some fields set is neither zero nor complete.
bool Identity::Complete() const {
  return !AdapterID.empty() && !AdapterVersion.empty() && !AdapterDigest.empty() &&
         !AdapterVariant.empty() && !AdapterPolicy.empty();
}

bool Identity::Equal(const Identity& other) const {
  return AdapterID == other.AdapterID && AdapterVersion == other.AdapterVersion &&
         AdapterDigest == other.AdapterDigest && AdapterVariant == other.AdapterVariant &&
         AdapterPolicy == other.AdapterPolicy;
}

std::string Identity::String() const {
  // Without this early return an empty identity would print as "?@? (digest ?, variant ?, policy
  // ?)".
  if (IsZero()) return "no adapter identity";
  std::string out;
  out.append(orUnknown(AdapterID)).append("@").append(orUnknown(AdapterVersion));
  out.append(" (digest ").append(orUnknown(AdapterDigest));
  out.append(", variant ").append(orUnknown(AdapterVariant));
  out.append(", policy ").append(orUnknown(AdapterPolicy)).append(")");
  return out;
}

}  // namespace kestrova::adapterid
