#pragma once
// Page diagnostics: when a LinkedIn page read or an assist step goes wrong,
// a record of what the page looked like, scrubbed so it keeps LinkedIn's
// own words, the shape of numbers and the structure of addresses but
// nothing that could be the user's or another person's data. Records are
// saved one per file in a folder that keeps the five newest, and gathered
// into one JSON text the user can copy and send.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "linkedin/linkedin.h"
#include "platform/cdp/page.h"

namespace kestrova::linkedin {

// ---------------------------------------------------------------- scrubbing

// A text reduced to LinkedIn's own words, a statistics label with its
// number, or a number pattern (digits written 9); anything else becomes
// "[N chars]".
std::string scrubText(std::string_view text);
// An id or name attribute: member identifiers become "*", digits 9; longer
// than 160 characters becomes "…".
std::string scrubIdent(std::string_view ident);
// Only the path of an address, with names and long numbers scrubbed.
std::string scrubPath(std::string_view address);
// At most the first 300 lines, each through scrubText.
std::vector<std::string> scrubLines(const std::vector<std::string>& lines);
// Not empty and holding no letter.
bool isShape(std::string_view text);
// A normalised text that is a statistics label or one of LinkedIn's page
// words.
bool knownText(std::string_view normalised);
// Every statistics label of the five statistics, longest first.
const std::vector<std::string>& allLabels();

// ---------------------------------------------------------------- the outline

// The most nodes an outline lists.
inline constexpr int64_t kOutlineLimit = 2500;

struct Outline {
  std::string Path;
  std::vector<OutlineNode> Nodes;
  bool Cut = false;
};
// The outline as the page script reports it ({url, nodes, cut}), scrubbed:
// texts equal to a known label (folded) are kept folded, others go through
// scrubText; ids and names through scrubIdent; links through scrubPath.
base::Result<Outline> scrubOutline(const json::Value& raw, const std::vector<std::string>& known);
// The page's outline (at most 2500 elements) with personal texts scrubbed.
base::Result<Outline> captureOutline(const cdp::Page& page, const std::vector<std::string>& known);

// ---------------------------------------------------------------- the folder

// The file name of a record: "linkedin-<what>-<yyyymmdd>-<hhmmss>.<ms>.json"
// with the record's time in its own zone.
std::string diagnosticName(const Diagnostic& d);
// Writes the record into the folder (made 0700) as indented JSON, mode
// 0600, then prunes the folder to its five newest records; gives the new
// file's path. A failed write deletes nothing.
base::Result<std::string> SaveDiagnostic(const std::string& dir, const Diagnostic& d);
// The folder's "linkedin-*.json" files, sorted by name; an unreadable
// folder gives none.
std::vector<std::string> diagnosticFiles(const std::string& dir);

// The diagnostics export: {"zentaVoriLinkedInDiagnostics": [...]} with the
// readable saved records in reverse name order, each as its file holds it.
// Damaged or unreadable files are left out and not counted.
struct DiagnosticsExport {
  std::string Text;  // empty when there is no record
  int64_t Count = 0;
};
base::Result<DiagnosticsExport> Diagnostics(const std::string& dir);

}  // namespace kestrova::linkedin
