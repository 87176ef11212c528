#pragma once
// Working a live tab once its dry run has ended: filling or correcting a
// field, confirming a value typed into the page, attaching a file, taking
// the page over, resizing the view, moving the page to an ordinary window
// and closing the view.
//
// Page operations hold the applier's run lock shared and never wait for it:
// while a run holds the browser alone, or waits to, they refuse at once with
// "the browser is still filling this form". Nothing here waits for the live
// lock while it holds the run lock; moving the page out is the one
// operation that waits for the run lock (alone) while it holds the live
// lock.
//
// What other parts of the live view do (the drafts, saving answers, the
// live batch and carrying answers to its tabs, the window's file dialog)
// arrives through the hooks below; an absent hook does nothing.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/applier/embedded_run.h"
#include "apply/answers/records.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"

namespace kestrova::app {

// The result of filling a field: whether the value was saved as a
// remembered answer, and the batch id it is being carried under to the
// batch's other tabs (empty when nothing is carried).
struct FillOutcome {
  bool Remembered = false;
  std::string Batch;
  friend bool operator==(const FillOutcome&, const FillOutcome&) = default;
};
KESTROVA_JSON(FillOutcome, M("remembered", &Self::Remembered), M("batch", &Self::Batch))

base::Error errFieldNotUpdated();
// What the file-dialog hook fails with while the window is not up.
const base::Error& errNoWindow();
base::Error errNotAttached();
base::Error errAnswersNotSaved();

// The answer to remember from a live field and the value the page shows.
apply::LearnedAnswer learnedFrom(const apply::FieldResult& field, const std::string& value,
                                 const std::string& jobID);

class tabWork {
 public:
  explicit tabWork(embeddedRuns& live) : live_(live) {}

  // ---- hooks ----
  // The context operations derive their time limits from.
  std::function<base::Context()> runContext;
  // Stores the job's draft of a field: the value shown and, for a file
  // field, the file choice ("resume", "letter" or a picked path).
  std::function<void(const std::string& ref, const std::string& value, const std::string& choice,
                     const liveRun& run)>
      saveDraft;
  // Stores every draft of the job's page.
  std::function<void(const std::string& jobID)> captureDrafts;
  // Saves answers to the user's and the job's answers.
  std::function<base::Status(const std::vector<apply::LearnedAnswer>&)> saveAnswers;
  // The live batch reads the profile again (nothing without a batch).
  std::function<void(const base::Context&)> reloadBatch;
  // Starts carrying a remembered answer to the batch's other tabs; the
  // batch id, or empty without a batch.
  std::function<std::string(const liveRun& run, const apply::LearnedAnswer& answer)> propagate;
  // Takes the live batch out of the applier and gives the function that
  // closes it; an empty function when there is none.
  std::function<std::function<void()>()> takeBatch;
  // The window's open-file dialog with this title: the chosen path, empty
  // when the user chose nothing; fails with errNoWindow when the window is
  // not up.
  std::function<base::Result<std::string>(const std::string& title)> pickFile;

  // ---- operations ----
  base::Status resize(int64_t width, int64_t height, double ratio);
  base::Result<FillOutcome> fill(const std::string& jobID, const std::string& ref, const std::string& value,
                                 bool remember);
  base::Status confirm(const std::string& jobID, const std::string& ref);
  // choice: "resume", "letter" or "pick".
  base::Status attachFile(const std::string& jobID, const std::string& ref, const std::string& choice);
  base::Status takeover(const std::string& jobID, bool on);
  base::Status popOut(const std::string& jobID);
  base::Status close();
  // Saves the answer and lets the live batch see it.
  base::Status rememberAnswer(const apply::LearnedAnswer& answer);

 private:
  base::Context context(base::Duration limit, base::CancelFunc& cancel);
  void draft(const std::string& ref, const std::string& value, const std::string& choice, const liveRun& run);

  embeddedRuns& live_;
};

}  // namespace kestrova::app
