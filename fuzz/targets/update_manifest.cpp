// The update manifest once its signature verified, release versions, the
// signature and key texts, and the range header of a resumed download: what
// parses keeps to its rules, and nothing verifies without the key's own
// signature.
#include <string>

#include "base/hash.h"
#include "fuzz.h"
#include "update/download.h"
#include "update/manifest.h"
#include "update/version.h"

using namespace kestrova;
using kestrova::fuzz::Check;

KESTROVA_FUZZ_TARGET {
  std::string_view text = fuzz::Text(data, size);

  auto m = update::parseManifest(text);
  if (m) {
    // The schema must equal the app's own constant, so a manifest with a higher or lower number
    // has to be refused while parsing.
    Check(m->Schema == update::kManifestSchema, "a manifest has the schema this app reads");
    Check(update::ParseVersion(m->Version).has_value(), "a manifest's version parses");
    // Rules are run a second time on the parsed value, so the parser must not hand out a manifest
    // that Validate would refuse.
    Check(m->Validate().has_value(), "a parsed manifest validates again");
    for (const update::Asset& a : m->Assets) {
      Check(a.Size >= 1 && a.Size <= update::kMaxAssetSize, "an asset's size is in range");
      // The name is joined to a folder path just below: a slash would lead into another folder,
      // and a NUL would cut the path short in C file calls.
      Check(a.Name.find('/') == std::string::npos && a.Name.find('\0') == std::string::npos,
            "an asset's name is a plain file name");
      // A digest that starts 0123456789abcdef must give a path ending in 0123456789abcdef.part.
      Check(update::partPath("/u/" + a.Name, a).ends_with(a.SHA256.substr(0, 16) + ".part"),
            "a part file is named by the package's digest");
      // Only OS and Kind of the answer are compared with the request; its Arch is not checked
      // here.
      auto found = m->Find(a.OS, a.Arch, a.Kind);
      Check(found.second, "every listed asset is found for its own system");
      Check(found.first.OS == a.OS && found.first.Kind == a.Kind, "Find answers what was asked");
    }
  }

  // A fixed key that signed nothing: no input verifies under it.
  static const std::string key(32, '\x01');
  size_t nl = text.find('\n');
  if (nl != std::string_view::npos) {
    // The first newline splits the input: "abc\nhello" passes "hello" second and "abc" third.
    // Input without a newline skips this check.
    Check(!update::Verify(key, text.substr(nl + 1), text.substr(0, nl)).has_value(),
          "nothing verifies without the key's own signature");
  }

  auto v = update::ParseVersion(text);
  if (v) {
    Check(v->Compare(*v) == 0, "a version equals itself");
    std::string again = std::to_string(v->Major) + "." + std::to_string(v->Minor) + "." +
                        std::to_string(v->Patch);
    // The first pre-release part follows a hyphen and later ones a dot, so 1.2.3 with parts beta
    // and 2 becomes 1.2.3-beta.2.
    for (size_t i = 0; i < v->Pre.size(); ++i) again += (i == 0 ? "-" : ".") + v->Pre[i];
    auto w = update::ParseVersion(again);
    Check(w && w->Compare(*v) == 0, "a version written back reads the same");
  }
  if (nl != std::string_view::npos) {
    // Asking in both directions shows the order is strict: two equal versions must answer false
    // twice. When either call gives no result, nothing is compared.
    auto a = update::IsNewer(text.substr(0, nl), text.substr(nl + 1));
    auto b = update::IsNewer(text.substr(nl + 1), text.substr(0, nl));
    if (a && b) Check(!(*a && *b), "of two versions at most one is newer");
  }

  auto k = update::ParsePublicKey(text);
  if (k) Check(k->size() == 32, "a public key is 32 bytes");
  int64_t start = update::rangeStart(text);
  Check(start >= -1, "a range start is a position or -1");
  return 0;
}
