// The integration manager's saved state, read back from disk where it can
// be damaged: every refusal is the one invalid-state error, and what parses
// writes back to a state that reads the same.
#include "base/json.h"
#include "fuzz.h"
#include "integrations/manager.h"

using namespace kestrova;
using kestrova::fuzz::Check;

KESTROVA_FUZZ_TARGET {
  auto s = integrations::parseState(fuzz::Text(data, size));
  if (!s) {
    Check(base::Is(s.error(), integrations::ErrInvalidState), "every refusal is an invalid state");
    return 0;
  }
  Check(s->Schema == 1, "a parsed state has schema 1");
  Check(s->Catalog.empty(), "the older catalog value never stays");
  (void)s->timestampTrust().validate();

  auto text = base::json::Marshal(*s);
  Check(text.has_value(), "a parsed state can be written");
  auto again = integrations::parseState(*text);
  Check(again.has_value(), "a written state reads back");
  Check(again->CatalogBytes == s->CatalogBytes && again->Signature == s->Signature &&
            again->Sequence == s->Sequence && again->CatalogHash == s->CatalogHash &&
            again->TimestampBytes == s->TimestampBytes &&
            again->timestampTrust() == s->timestampTrust() && again->Active == s->Active &&
            again->Seen == s->Seen && again->Approved == s->Approved &&
            again->Pending == s->Pending && again->Staged == s->Staged &&
            again->Previous == s->Previous && again->Grants == s->Grants &&
            again->AutoUpdate == s->AutoUpdate && again->BetaEnabled == s->BetaEnabled,
        "a written state reads back the same");
  return 0;
}
