// digitsOf lives apart from the text field's page code: the text readers of
// other packages (and their fuzz targets) use it without the page layer.
#include "apply/fields/text_field.h"

namespace kestrova::apply {

std::string digitsOf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c >= '0' && c <= '9') out += c;
  }
  return out;
}

}  // namespace kestrova::apply
