#pragma once
// Test support for the choice and combo fillers: a quick filler on a
// fixture page whose answers come from drafts by label, with the choice
// hook as its filler of other kinds.
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apply/engine/browser_testing.h"
#include "apply/engine/choice_field.h"

namespace kestrova::apply::testing {

class ChoiceTest : public BrowserTest {
 protected:
  // A filler on the page at a quick pace, answering each label with its
  // value.
  filler quick(const cdp::Page& p, const std::vector<std::pair<std::string, std::string>>& answers,
               fieldAnswerer* ans = nullptr) {
    filler f = newFiller(ctx_, p, ans, false, {}, Applicant{});
    f.KeyMin = base::Millisecond;
    f.KeyMax = 2 * base::Millisecond;
    f.FieldMin = base::Millisecond;
    f.FieldMax = 2 * base::Millisecond;
    f.pageOps = newFieldPage(p, nullptr, f.KeyMin, f.KeyMax);
    f.settleFor = base::Second;
    f.otherKinds = choiceKinds();
    drafts_.clear();
    for (const auto& [label, value] : answers) drafts_[label] = {.Label = label, .Value = value};
    f.draftFor = [this](std::string_view label, std::string_view, std::string_view) -> const Draft* {
      auto it = drafts_.find(std::string(label));
      return it == drafts_.end() ? nullptr : &it->second;
    };
    return f;
  }

 private:
  std::map<std::string, Draft, std::less<>> drafts_;
};

}  // namespace kestrova::apply::testing
