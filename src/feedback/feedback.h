#pragma once
// The feedback report the user sends from inside the program (a piece of
// feedback, a bug report or a feature wish) and the receipt the backend
// returns. The shell fills the report (adding the program's version and
// "linux"), checks it with Validate before anything is sent, and accepts the
// reply only when its receipt is Valid.
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/json.h"

namespace kestrova::feedback {

// What a report is: one of the three kinds below.
using Kind = std::string;
inline constexpr std::string_view KindFeedback = "feedback";
inline constexpr std::string_view KindBug = "bug";
inline constexpr std::string_view KindFeature = "feature";

// Validate's failures, one per rule, in the order they are checked.
inline const base::Error ErrSubmissionID = base::Error::New("invalid submission ID");
inline const base::Error ErrKind = base::Error::New("choose feedback, bug or feature");
inline const base::Error ErrTitle = base::Error::New("title must be one line of 1 to 160 characters");
inline const base::Error ErrBody = base::Error::New("description must be 1 to 8000 characters");
inline const base::Error ErrAppContext = base::Error::New("invalid app context");

// The report.
struct Request {
  // Made by the user interface for this submission: a UUID in the
  // 8-4-4-4-12 hex form, optionally preceded by "v2:".
  std::string SubmissionID;
  feedback::Kind Kind;
  std::string Title;    // one line
  std::string Body;     // the description
  std::string Version;  // the program's version
  std::string OS;       // the operating system

  // Trims the title and the body in place, then checks, in this order, the
  // submission id, the kind, the title (valid UTF-8, 1 to 160 characters,
  // one line), the body (valid UTF-8, 1 to 8000 characters) and the version
  // and OS (each at most 80 bytes, one line). The first failure is returned
  // (one of the Err* above); lengths in characters count code points.
  base::Status Validate();
};
KESTROVA_JSON(Request,
    M("submissionId", &Self::SubmissionID),
    M("kind", &Self::Kind),
    M("title", &Self::Title),
    M("body", &Self::Body),
    M("version", &Self::Version),
    M("os", &Self::OS))

// The backend's receipt for a report.
struct Receipt {
  // The report's reference: a capital letter, up to 19 more capitals or
  // digits, "-", and 1 to 12 digits ("FB-123").
  std::string Identifier;

  // Whether Identifier has that form, as a whole.
  bool Valid() const;
};
KESTROVA_JSON(Receipt, M("identifier", &Self::Identifier))

}  // namespace kestrova::feedback
