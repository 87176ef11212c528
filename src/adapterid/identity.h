#pragma once
// Which adapter package served an application run: five texts kept with every
// stored run and compared when a reviewed adapter is pinned for a later
// submit. Every field is compared and printed as exact bytes.
#include <string>

#include "base/json.h"

namespace kestrova::adapterid {

struct Identity {
  std::string AdapterID;       // e.g. "firstparty.workday"
  std::string AdapterVersion;  // the package's version text
  std::string AdapterDigest;   // lower-case hex SHA-256 of the package bytes
  std::string AdapterVariant;  // the recipe variant that filled the form
  std::string AdapterPolicy;   // the adapter's access policy digest

  // All five fields empty.
  bool IsZero() const;
  // All five fields non-empty.
  bool Complete() const;
  // All five fields equal, byte for byte.
  bool Equal(const Identity& other) const;
  // "no adapter identity" when zero; otherwise
  // "<id>@<version> (digest <d>, variant <v>, policy <p>)" with "?" for each
  // empty field.
  std::string String() const;
};
KESTROVA_JSON(Identity,
    M("adapterId", &Self::AdapterID),
    M("adapterVersion", &Self::AdapterVersion),
    M("adapterDigest", &Self::AdapterDigest),
    M("adapterVariant", &Self::AdapterVariant),
    M("adapterPolicy", &Self::AdapterPolicy))

}  // namespace kestrova::adapterid
