#pragma once
// A brain that answers batches of form fields, for the tests of the form
// answers: it records the fields asked, answers each with text(field)
// (needing review when told), leaves out the fields named in skip, and
// fails every batch while err is set.
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pipeline/test_support.h"

namespace kestrova::pipeline::testing {

struct batchBrain : quietBrain, FormBrain {
  std::mutex mu;
  int batches = 0;
  std::vector<std::string> asked;  // field ids, in order
  std::optional<base::Error> err;
  std::set<std::string> skip;
  bool review = false;
  std::function<std::string(const tasks::AnswerField&)> text =
      [](const tasks::AnswerField& f) { return f.Question + "!"; };

  base::Result<tasks::AnswerQuestionsResponse> AnswerQuestions(
      const base::Context&, tasks::AnswerQuestionsRequest r) override {
    std::lock_guard lock(mu);
    ++batches;
    if (err) return base::Fail(*err);
    tasks::AnswerQuestionsResponse out;
    for (const auto& f : r.Fields) {
      asked.push_back(f.ID);
      if (skip.contains(f.ID)) continue;
      out.Answers.push_back({.ID = f.ID, .Answer = text(f), .Confidence = 0.5,
                             .NeedsReview = review, .Answered = true});
    }
    return out;
  }
};

}  // namespace kestrova::pipeline::testing
