#include "apply/run/held_read.h"

#include <optional>

namespace kestrova::apply {
namespace {

std::optional<std::vector<std::string>> postedOf(const control& c) {
  if (c.Name.empty()) return std::nullopt;
  if ((c.Kind == "text" || c.Kind == "textarea") && c.Type != "contenteditable") {
    return std::vector<std::string>{c.Value};
  }
  if (c.Kind != "select" && c.Kind != "radio" && c.Kind != "checkbox") return std::nullopt;
  std::vector<std::string> out;
  for (const option& o : c.Options) {
    if (o.Checked) out.push_back(o.Value);
  }
  // A list showing an option the listing leaves out (a placeholder) posts
  // a value the read does not know.
  if (c.Kind == "select" && out.empty()) return std::nullopt;
  return out;
}

}  // namespace

void heldRead::add(const control& c, const SnapshotField& s) {
  std::optional<std::vector<std::string>> posted = postedOf(c);
  if (!posted) return;
  auto [it, fresh] = at_.try_emplace(c.Name, held_.size());
  if (fresh) {
    held_.push_back({.Name = c.Name,
                     .Shown = {.Label = s.Label,
                               .FieldType = s.FieldType,
                               .Intent = s.Intent,
                               .Step = s.Step,
                               .Ordinal = s.Ordinal,
                               .Want = s.Value}});
  }
  std::vector<std::string>& values = held_[it->second].Values;
  values.insert(values.end(), posted->begin(), posted->end());
}

}  // namespace kestrova::apply
