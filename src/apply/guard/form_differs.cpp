#include "apply/guard/form_differs.h"

#include "base/format.h"
#include "base/text.h"

namespace kestrova::apply {

base::Error formDiffers(std::vector<FormDifference> differences) {
  std::vector<std::string> named;
  named.reserve(differences.size());
  for (const FormDifference& d : differences) {
    named.push_back(base::Sprintf("%q (%s)", d.Label, d.Reason));
  }
  std::string text = ErrFormDiffers.Message();
  if (!named.empty()) text += ": " + base::Join(named, ", ");
  return base::Error::Typed(FormDiffers{std::move(differences)}, std::move(text),
                            {ErrFormDiffers, ErrSnapshotMismatch});
}

}  // namespace kestrova::apply
