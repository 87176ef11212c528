#pragma once
// The HTML5 named character references (generated table).
#include <cstddef>
#include <string_view>

namespace kestrova::ats {

struct HTMLEntity {
  std::string_view name;   // without "&", with the ";" when the name has one
  std::string_view value;  // UTF-8, one or two code points
};

// Sorted by name in byte order.
extern const HTMLEntity kHTMLEntities[];
extern const size_t kHTMLEntityCount;

}  // namespace kestrova::ats
