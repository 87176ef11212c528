// The live view's client messages: every text message the window's page
// sends over the live-view WebSocket is outside input. A message that
// decodes writes back and decodes to the same record; the tab-tagged form of
// any decoded object is one JSON object whose first member is "tab".
#include "base/json.h"
#include "fuzz.h"
#include "livebrowser/hub.h"

using namespace kestrova;
using kestrova::fuzz::Check;

KESTROVA_FUZZ_TARGET {
  std::string_view text = fuzz::Text(data, size);
  auto in = livebrowser::decodeInput(text);
  if (!in) return 0;
  auto again = base::json::Marshal(*in);
  Check(again.has_value(), "a decoded message encodes");
  auto back = livebrowser::decodeInput(*again);
  Check(back.has_value(), "an encoded message decodes");
  auto twice = base::json::Marshal(*back);
  Check(twice.has_value() && *twice == *again, "decode(encode(message)) is the message");

  auto t = livebrowser::tagged(in->Tab, *again);
  Check(t.has_value() && t->rfind("{\"tab\":", 0) == 0, "a tagged message starts with its tab");
  Check(base::json::Valid(*t).has_value(), "a tagged message is JSON");
  return 0;
}
