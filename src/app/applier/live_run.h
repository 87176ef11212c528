#pragma once
// What the applier keeps of a dry run whose page stayed open in the engine:
// the live view goes on working that page from this record. In memory only;
// the pipeline stores the run itself.
#include <optional>
#include <string>
#include <vector>

#include "apply/answers/records.h"
#include "jobs/job.h"
#include "platform/cdp/page.h"
#include "profile/profile.h"

namespace kestrova::apply {
class Engine;
}

namespace kestrova::app {

struct liveRun {
  std::string jobID;
  // The engine that ran the job and keeps its page. It is only valid while
  // the record is kept: a relaunch of the apply browser drops every record
  // before it drops the engine.
  apply::Engine* engine = nullptr;
  // The kept review page; none when the engine kept none.
  std::optional<cdp::Page> tab;
  // The run's fields, then its unfilled fields not already listed.
  std::vector<apply::FieldResult> fields;
  // The tailored résumé and the cover letter the run was given.
  std::string resume;
  std::string letter;
  // The phase and wall kind the tab got when the run ended.
  std::string phase;
  std::string wall;
  profile::Profile profile;
  jobs::Job job;
};

}  // namespace kestrova::app
