/*
 * Builds the escaped copy in one pass over the input, so an ampersand that it has just written is
 * never escaped again.
 */
#include "base/html.h"

namespace kestrova::base {

std::string EscapeHTML(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace kestrova::base
