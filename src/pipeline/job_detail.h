#pragma once
// The job page: one job with its posting text, documents and apply runs.
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "store/apply_runs.h"
#include "store/job_views.h"
#include "store/tailored.h"

namespace kestrova::pipeline {

struct JobDetail {
  store::JobView View;
  std::string DescriptionText;
  std::string Department;
  std::string EmploymentType;
  std::optional<store::Tailored> Tailored;  // null when the job has none
  std::string JobLanguage;
  std::string DocumentLanguage;
  std::vector<store::Tailored> Translations;  // "pt-BR" first, then "en"; files present
  std::vector<std::string> PendingLanguages;  // stored translations whose files are missing
  std::vector<store::ApplyRun> ApplyRuns;  // newest first, never null
  bool CanRequestReasons = false;
  bool TailorRenderPending = false;  // a draft waits for its documents
};
KESTROVA_JSON(JobDetail,
    M("view", &Self::View),
    M("descriptionText", &Self::DescriptionText),
    M("department", &Self::Department),
    M("employmentType", &Self::EmploymentType),
    M("tailored", &Self::Tailored),
    M("jobLanguage", &Self::JobLanguage),
    M("documentLanguage", &Self::DocumentLanguage),
    M("translations", &Self::Translations),
    M("pendingLanguages", &Self::PendingLanguages),
    M("applyRuns", &Self::ApplyRuns),
    M("canRequestReasons", &Self::CanRequestReasons),
    M("tailorRenderPending", &Self::TailorRenderPending))

}  // namespace kestrova::pipeline
