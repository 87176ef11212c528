#include "apply/guard/form_differs.h"

#include "base/format.h"
#include "base/text.h"

namespace kestrova::apply {

namespace {

base::Error differing(const base::Error& what, std::vector<FormDifference> differences,
                      std::vector<base::Error> chain) {
  std::vector<std::string> named;
  named.reserve(differences.size());
  for (const FormDifference& d : differences) {
    named.push_back(base::Sprintf("%q (%s)", d.Label, d.Reason));
  }
  std::string text = what.Message();
  if (!named.empty()) text += ": " + base::Join(named, ", ");
  return base::Error::Typed(FormDiffers{std::move(differences)}, std::move(text), std::move(chain));
}

}  // namespace

base::Error formDiffers(std::vector<FormDifference> differences) {
  return differing(ErrFormDiffers, std::move(differences), {ErrFormDiffers, ErrSnapshotMismatch});
}

base::Error heldNotSent(std::vector<FormDifference> differences) {
  return differing(ErrHeldNotSent, std::move(differences), {ErrHeldNotSent, ErrFormDiffers, ErrSnapshotMismatch});
}

}  // namespace kestrova::apply
