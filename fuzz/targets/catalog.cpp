// The adapter catalog, its timestamp and detached signature files: every
// refusal carries its document's kind, what parses keeps to its rules, and a
// signature that parses is 64 bytes that encode back to the same signature.
#include "adapters/catalog.h"
#include "adapters/trust.h"
#include "base/hash.h"
#include "fuzz.h"

using namespace kestrova;
using kestrova::fuzz::Check;

KESTROVA_FUZZ_TARGET {
  std::string_view text = fuzz::Text(data, size);

  auto catalog = adapters::ParseCatalog(text);
  if (catalog) {
    Check(catalog->validateShape().has_value(), "a parsed catalog keeps its shape rules");
    Check(catalog->Sequence >= 1 && catalog->Sequence <= adapters::kMaxSequence, "the sequence is in range");
    Check(catalog->ExpiresAt.After(catalog->IssuedAt), "a catalog's window is not empty");
    for (const adapters::Release& r : catalog->Releases) {
      Check(catalog->Release(r.ID, r.Version).has_value(), "every listed release is found by its id and version");
      adapters::Runtime rt;
      rt.API = r.RuntimeAPI.MinInclusive.value_or(adapters::Version());
      // Only that the rules return is checked here; their verdicts are the tests'.
      (void)catalog->Select({r.ID, rt, "beta", "fuzz"});
    }
  } else {
    Check(base::Is(catalog.error(), adapters::ErrInvalidCatalog), "every catalog refusal is an invalid catalog");
  }

  auto stamp = adapters::ParseTimestamp(text);
  if (stamp) {
    Check(stamp->CatalogSize >= 1 && stamp->CatalogSize <= static_cast<int64_t>(adapters::kMaxCatalogBytes),
          "a timestamp names a catalog size in range");
    Check(stamp->ExpiresAt.After(stamp->IssuedAt), "a timestamp's window is not empty");
  } else {
    Check(base::Is(stamp.error(), adapters::ErrInvalidTimestamp), "every timestamp refusal is an invalid timestamp");
  }

  auto sig = adapters::ParseSignature(text);
  if (sig) {
    Check(sig->size() == 64, "a signature is 64 bytes");
    auto again = adapters::ParseSignature(base::Base64Encode(*sig));
    Check(again && *again == *sig, "a signature encodes back to itself");
  }
  return 0;
}
