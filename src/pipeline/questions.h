#pragma once
// Splitting text pasted from an application form into questions.
//
// People copy a form's questions straight from the employer's page, and a
// copy drags along what surrounds them: button and option captions, upload
// prompts, typed-character counters ("0/500"), contact fields, links and
// page boilerplate. SplitQuestions keeps the lines that read as questions,
// joins a question wrapped over two lines, takes a character limit written
// beside a question (or on the line after it) and guesses whether the
// answer is one line or a text.
//
//   std::vector<store::ManualQuestion> qs =
//       SplitQuestions("Name\nEmail\nWhy do you want to work with us?\n(0/500)");
//   // one question, kind "long", limit 500
//
// Everything here is pure: no storage, no network, no shared state beyond
// the patterns compiled once.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/regex.h"
#include "store/manual_answers.h"

namespace kestrova::pipeline {

// The most questions one paste gives, and the longest question kept (in
// code points).
inline constexpr size_t kMaxPastedQuestions = 30;
inline constexpr size_t kMaxQuestionChars = 2000;
// The highest character limit a question can carry.
inline constexpr int64_t kMaxAnswerLimit = 20000;

// The questions of the pasted text, in order, at most 30; empty when nothing
// reads as a question. Never fails.
std::vector<store::ManualQuestion> SplitQuestions(std::string_view text);

// The line with white space runs collapsed and up to two list markers
// ("1.", "a)", "•", "Q2") cut from its start.
std::string cleanLine(std::string_view raw);
// The character limit a line states (0 for none) and whether the line is
// nothing but that limit hint.
std::pair<int64_t, bool> lineLimit(std::string_view line);
// A limit from its number and unit: words count five characters, capped at
// 20000; an unreadable or zero number gives 0.
int64_t toLimit(std::string_view number, std::string_view unit);
// The line without the limit hint written after it or in brackets.
std::string stripHint(std::string_view line);
// Form furniture: captions, bare links, boilerplate, too few letters.
bool isNoise(std::string_view line);
// Reads as a question: a "?", an imperative of four words or more, or a
// required mark after two words or more.
bool isFormQuestion(std::string_view line);
bool endsSentence(std::string_view line);
bool startsLower(std::string_view line);
// "long" for a limit of 200 or more, or no limit and an open question;
// otherwise "short".
std::string guessKind(std::string_view question, int64_t limit);
// The number of Unicode letters.
int64_t letters(std::string_view text);

// The patterns of the three common questions (why this company, why you
// fit, anything else), in that order.
const std::array<base::Regex, 3>& commonQuestionPatterns();

}  // namespace kestrova::pipeline
