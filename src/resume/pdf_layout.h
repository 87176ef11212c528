#pragma once
// How the positioned text items of one PDF page become lines and words.
// The PDF reader gives each item's font, size, origin and (when it knows
// it) width; a line feed goes where the baseline moves by more than half a
// font size, a space where the gap after an item is wider than a fifth of
// one. For items without widths, the width of the item before a gap is
// estimated, but only for fonts that step by width (whose items advance
// by about a glyph's width each).
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::resume {

// One text item of a page, in the reader's order.
struct pdfItem {
  std::string Font;
  double FontSize = 0;
  double X = 0, Y = 0;
  double W = 0;  // taken into account only when greater than 0
  std::string S;
};

// Appends the page's text to `out`.
void writePage(std::string& out, std::vector<pdfItem> items);

// The fonts whose width-less items advance by at least 0.2 em (the upper
// median of the advances between neighbours on one baseline).
std::map<std::string, bool> stepsByWidth(const std::vector<pdfItem>& items);

// The width of an item for the gap after it.
double glyphWidth(const pdfItem& it, const std::map<std::string, bool>& steps,
                  const std::map<std::string, bool>& has_spaces);

// The typical width, in ems, of the text's first character.
double estimatedEm(std::string_view s);

}  // namespace kestrova::resume
