// The board checks of the recipes whose forms a filler of the program's own
// drives: each filler relies on the shape its recipe promises here.
#include "recipes/recipe.h"

namespace kestrova::recipes {

base::Status validateGupyRecipe(const recipeFile& f) {
  for (const recipeForm* form : recipeForms(f)) {
    const auto& wz = form->Wizard;
    if (form->Roots.size() != 1 || !form->KeepFilled || !wz || wz->NextText.empty() || wz->MaxSteps < 1 ||
        wz->MaxSteps > 12) {
      return base::Fail(invalidf("%s", "Gupy requires one form root and a bounded native step loop"));
    }
  }
  return base::Ok();
}

base::Status validateSolidesRecipe(const recipeFile& f) {
  for (const recipeForm* form : recipeForms(f)) {
    const auto& wz = form->Wizard;
    if (form->Roots.size() != 1 || !form->KeepFilled || !form->Openers.empty() || form->AfterFiles || !wz ||
        !wz->Next.empty() || wz->MaxSteps < 1 || wz->MaxSteps > 8) {
      return base::Fail(invalidf("%s", "Sólides requires one form root and its bounded native tab loop"));
    }
  }
  return base::Ok();
}

base::Status validateWorkdayRecipe(const recipeFile& f) {
  if (!f.Variants.empty()) {
    return base::Fail(invalidf("%s", "Workday requires a single form variant before native account setup"));
  }
  const auto& wz = f.Form.Wizard;
  if (f.Form.Roots.size() != 1 || !wz || wz->Next.empty() || wz->MaxSteps < 1 || wz->MaxSteps > 14) {
    return base::Fail(invalidf("%s", "Workday requires one step-root selector and a bounded native wizard"));
  }
  return base::Ok();
}

base::Status validateSmartRecruitersRecipe(const recipeFile& f) {
  for (const recipeForm* form : recipeForms(f)) {
    const auto& wz = form->Wizard;
    if (form->Roots.size() != 2 || !wz || wz->Next.empty() || wz->MaxSteps != 2) {
      return base::Fail(invalidf("%s", "SmartRecruiters requires personal/screening roots and its two-step wizard"));
    }
    if (form->AfterFiles) {
      return base::Fail(invalidf("%s", "SmartRecruiters upload verification is mandatory native behavior"));
    }
  }
  return base::Ok();
}

}  // namespace kestrova::recipes
