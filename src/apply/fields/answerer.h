#pragma once
// The questions the form engine puts to an answerer (the backend's AI, in
// the app) for fields the applicant's data cannot fill, and its answers.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/errors.h"

namespace kestrova::apply {

// What the engine asks an answerer.
struct Question {
  std::string Label;
  std::string FieldType;  // "text", "textarea", "select", "radio", "checkbox"
  std::vector<std::string> Options;  // empty for free text
  bool Required = false;
  int64_t MaxLength = 0;  // 0 when none
  friend bool operator==(const Question&, const Question&) = default;
};

struct Answer {
  std::string Text;
  bool NeedsReview = false;
};

// Answers the questions the profile cannot.
class Answerer {
 public:
  virtual ~Answerer() = default;
  virtual base::Result<apply::Answer> Answer(const base::Context& ctx, const Question& q) = 0;
};

// A plain function serving as an Answerer.
class AnswerFunc : public Answerer {
 public:
  using fn = std::function<base::Result<apply::Answer>(const base::Context&, const Question&)>;
  explicit AnswerFunc(fn f) : f_(std::move(f)) {}
  base::Result<apply::Answer> Answer(const base::Context& ctx, const Question& q) override { return f_(ctx, q); }

 private:
  fn f_;
};

}  // namespace kestrova::apply
