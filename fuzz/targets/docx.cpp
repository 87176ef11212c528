// Text extraction from an uploaded Word document (a ZIP archive of XML parts).
// Extraction works in memory: nothing is unpacked to disk.
#include "fuzz.h"
#include "resume/extract.h"

using namespace kestrova;

KESTROVA_FUZZ_TARGET {
  (void)resume::Extract("resume.docx", fuzz::Text(data, size));
  return 0;
}
