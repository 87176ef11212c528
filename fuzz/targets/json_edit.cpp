// Editing one member of a settings file another program writes (the LinkedIn
// browser's Preferences): the edit gives valid JSON holding the new value,
// and every byte outside the member's value (or the inserted member) stays.
#include "base/json.h"
#include "base/json_edit.h"
#include "fuzz.h"

using namespace kestrova;
using kestrova::fuzz::Check;

namespace {

// The run of a that b replaced: a and b agree before and after it.
std::string_view Replaced(std::string_view a, std::string_view b) {
  size_t pre = 0;
  while (pre < a.size() && pre < b.size() && a[pre] == b[pre]) ++pre;
  size_t suf = 0;
  while (suf < a.size() - pre && suf < b.size() - pre && a[a.size() - 1 - suf] == b[b.size() - 1 - suf]) ++suf;
  return a.substr(pre, a.size() - pre - suf);
}

void Edit(std::string_view text, const std::vector<std::string>& path) {
  std::optional<std::string_view> before = base::json::MemberText(text, path);
  auto set = base::json::SetMember(text, path, "1");
  if (!set) {
    Check(!before, "a member that reads can be set");
    return;
  }
  Check(base::json::Valid(*set).has_value(), "an edited text is valid JSON");
  Check(base::json::MemberText(*set, path) == std::string_view("1"), "the member reads as set");
  if (before) {
    size_t at = static_cast<size_t>(before->data() - text.data());
    std::string want = std::string(text.substr(0, at)) + "1" + std::string(text.substr(at + before->size()));
    Check(*set == want, "only the member's value changes");
  } else {
    // Nothing of the text goes, or only a value on the way that was no
    // object (the object that replaces it starts with '{' and ends with '}',
    // so the run found is exactly that value).
    std::string_view gone = Replaced(text, *set);
    Check(gone.empty() || (base::json::Valid(gone).has_value() && gone.front() != '{'),
          "an added member replaces at most a value that was no object");
  }
  auto removed = base::json::RemoveMember(*set, path);
  Check(removed.has_value(), "a set member can be removed");
  Check(base::json::Valid(*removed).has_value(), "a text without the member is valid JSON");
  Check(!base::json::MemberText(*removed, path), "a removed member is gone");
  Check(removed->size() < set->size() || *removed == *set, "a removal only takes bytes away");
}

}  // namespace

KESTROVA_FUZZ_TARGET {
  std::string_view text = fuzz::Text(data, size);
  Edit(text, {"session", "restore_on_startup"});
  Edit(text, {"a"});
  return 0;
}
