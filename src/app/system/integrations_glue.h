#pragma once
// The shell's side of the platform integrations: the build's trust
// keyrings, what this desktop offers adapters, how a signed release is held
// against the recipe package it describes, the first-party packages, and
// the manager (or, when that cannot be built, the reduced one that serves
// only built-in and cached first-party packages).
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "adapters/catalog.h"
#include "adapters/trust.h"
#include "base/errors.h"
#include "integrations/manager.h"

namespace kestrova::app {

// A keyring's JSON text: each member a key id; its value the public key
// (standard padded base64 of 32 bytes) or {"key", "notAfter", "retired",
// "minSequence"}.
base::Result<adapters::Keyring> parseAdapterKeyring(std::string_view text);
// No key in both keyrings, and no adapter key that also signs app updates.
base::Status checkAdapterKeyrings(const adapters::Keyring& release, const adapters::Keyring* timestamp);
// The same, against the given update keys (standard base64 texts; one that
// does not parse is skipped).
base::Status checkAdapterKeyrings(const adapters::Keyring& release, const adapters::Keyring* timestamp,
                                  const std::vector<std::string>& update_keys);
// What this desktop offers adapter releases; the desktop version when the
// given one parses.
adapters::Runtime adapterRuntime(std::string_view app_version);
adapters::Runtime adapterRuntime();
// A downloaded package is exactly the recipe its signed release describes.
base::Status validateRecipeRelease(const integrations::Release& r, std::string_view data);

// The build's first-party packages: those whose built-in recipe is
// installed with the baseline's digest (bytes included), then those to
// download (without bytes); each in baseline order.
struct platformPackages {
  std::vector<integrations::Package> bundled;
  std::vector<integrations::Package> download;
};
base::Result<platformPackages> baselinePlatformPackages();
// Installs a downloaded first-party package as a built-in recipe.
base::Status installBaseline(const integrations::Package& p);
// The reduced manager: built-in and cached first-party packages only, no
// cache folder written, no verifier (updates off).
base::Result<std::shared_ptr<integrations::Manager>> fallbackPlatformManager(const integrations::Config& c);

// The build's keyring settings as given (JSON text and base64 form).
struct adapterKeyringSettings {
  std::string release, releaseB64;
  std::string timestamp, timestampB64;
};
adapterKeyringSettings buildAdapterKeyrings();
// The two keyring texts: the base64 form, when not empty, decoded strictly
// and taking precedence.
base::Result<std::pair<std::string, std::string>> adapterKeyringTexts(const adapterKeyringSettings& s);
// The signed catalog's address fixed in the build; without one, the
// backend's built-in default host with "/adapters/catalog.json".
std::string adapterCatalogURL();

// The catalog and timestamp verifiers of the manager's configuration.
struct catalogVerifierOptions {
  adapters::Keyring release;
  adapters::Keyring timestamp;  // empty: no timestamps
  base::Duration lifetime;
  adapters::Runtime runtime;
  std::string installID;
  std::vector<integrations::Package> packages;  // the program's own, listed beside the catalog's
};
decltype(integrations::Config::Verify) catalogVerifier(catalogVerifierOptions o);
decltype(integrations::Config::VerifyTimestamp) timestampVerifier(adapters::Keyring release,
                                                                  adapters::Keyring timestamp);

}  // namespace kestrova::app
