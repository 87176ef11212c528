#pragma once
// The recipe document: how to reach one board's application form, what
// makes up the form, how to step through it, send it and tell that sending
// worked. Read strictly: only these exact keys.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace kestrova::recipes {

struct recipeMatch {
  std::vector<std::string> Hosts;
  std::vector<std::string> QueryParams;
};

struct recipeApplicationPath {
  std::vector<std::string> Hosts;
  std::string Suffix;
};

struct recipeNavigation {
  std::string IFrame;
  std::optional<recipeApplicationPath> ApplicationPath;
};

struct recipeOpener {
  std::string CSS;
  std::string Text;
};

struct recipeAutocomplete {
  std::string Input;
  std::string Options;
};

struct recipeAfterFiles {
  std::vector<std::string> WaitSelectors;
  int64_t TimeoutMs = 0;
};

struct recipeWizard {
  std::vector<std::string> Next;
  std::string NextText;
  std::string ReviewText;
  int64_t MaxSteps = 0;
  int64_t StepTimeoutMs = 0;
};

struct recipeWords {
  std::string Start;
  std::string Save;
  std::string Continue;
  std::string DialogSave;
  std::string DialogCancel;
  std::string Incomplete;
  std::string Unlisted;
  std::string Failed;
  std::vector<std::string> UnlistedSearch;
};

struct recipeForm {
  std::vector<std::string> Roots;
  std::vector<recipeOpener> Openers;
  std::string ChoiceButtons;
  std::vector<recipeAutocomplete> Autocomplete;
  std::optional<recipeAfterFiles> AfterFiles;
  bool KeepFilled = false;
  std::optional<recipeWizard> Wizard;
  std::optional<recipeWords> Words;
};

struct recipeSubmit {
  std::vector<std::string> Buttons;
  std::string ButtonText;
  std::vector<std::string> Success;
  std::vector<std::string> SuccessURL;
  std::string SuccessText;
  std::string Errors;
  int64_t TimeoutMs = 0;
};

struct recipeVariantWhen {
  std::string PathPrefix;
  std::string PathSuffix;
  std::vector<std::string> Selectors;
};

struct recipeVariant {
  std::string Name;
  bool Default = false;
  recipeVariantWhen When;
  recipeForm Form;
  recipeSubmit Submit;
};

struct recipeFile {
  int64_t Schema = 0;
  std::string ID;
  std::string Version;
  std::string Variant;
  std::string Source;
  recipeMatch Match;
  recipeNavigation Navigation;
  recipeForm Form;
  recipeSubmit Submit;
  bool AutoReady = false;
  std::vector<recipeVariant> Variants;
};

KESTROVA_JSON(recipeMatch, M("hosts", &Self::Hosts), M("queryParams", &Self::QueryParams))
KESTROVA_JSON(recipeApplicationPath, M("hosts", &Self::Hosts), M("suffix", &Self::Suffix))
KESTROVA_JSON(recipeNavigation, M("iframe", &Self::IFrame), M("applicationPath", &Self::ApplicationPath))
KESTROVA_JSON(recipeOpener, M("css", &Self::CSS), M("text", &Self::Text))
KESTROVA_JSON(recipeAutocomplete, M("input", &Self::Input), M("options", &Self::Options))
KESTROVA_JSON(recipeAfterFiles, M("waitSelectors", &Self::WaitSelectors), M("timeoutMs", &Self::TimeoutMs))
KESTROVA_JSON(recipeWizard, M("next", &Self::Next), M("nextText", &Self::NextText),
              M("reviewText", &Self::ReviewText), M("maxSteps", &Self::MaxSteps),
              M("stepTimeoutMs", &Self::StepTimeoutMs))
KESTROVA_JSON(recipeWords, M("start", &Self::Start), M("save", &Self::Save), M("continue", &Self::Continue),
              M("dialogSave", &Self::DialogSave), M("dialogCancel", &Self::DialogCancel),
              M("incomplete", &Self::Incomplete), M("unlisted", &Self::Unlisted), M("failed", &Self::Failed),
              M("unlistedSearch", &Self::UnlistedSearch))
KESTROVA_JSON(recipeForm, M("roots", &Self::Roots), M("openers", &Self::Openers),
              M("choiceButtons", &Self::ChoiceButtons), M("autocomplete", &Self::Autocomplete),
              M("afterFiles", &Self::AfterFiles), M("keepFilled", &Self::KeepFilled),
              M("wizard", &Self::Wizard), M("words", &Self::Words))
KESTROVA_JSON(recipeSubmit, M("buttons", &Self::Buttons), M("buttonText", &Self::ButtonText),
              M("success", &Self::Success), M("successUrl", &Self::SuccessURL),
              M("successText", &Self::SuccessText), M("errors", &Self::Errors), M("timeoutMs", &Self::TimeoutMs))
KESTROVA_JSON(recipeVariantWhen, M("pathPrefix", &Self::PathPrefix), M("pathSuffix", &Self::PathSuffix),
              M("selectors", &Self::Selectors))
KESTROVA_JSON(recipeVariant, M("name", &Self::Name), M("default", &Self::Default), M("when", &Self::When),
              M("form", &Self::Form), M("submit", &Self::Submit))
KESTROVA_JSON(recipeFile, M("schema", &Self::Schema), M("id", &Self::ID), M("version", &Self::Version),
              M("variant", &Self::Variant), M("source", &Self::Source), M("match", &Self::Match),
              M("navigation", &Self::Navigation), M("form", &Self::Form), M("submit", &Self::Submit),
              M("autoReady", &Self::AutoReady), M("variants", &Self::Variants))

// The words a form declares, in table order ("unlistedSearch" last).
std::vector<std::string> declaredWords(const recipeWords& w);

}  // namespace kestrova::recipes
