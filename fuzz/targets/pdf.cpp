// Text extraction from an uploaded PDF.
#include "fuzz.h"
#include "resume/extract.h"

using namespace kestrova;

KESTROVA_FUZZ_TARGET {
  (void)resume::Extract("resume.pdf", fuzz::Text(data, size));
  return 0;
}
