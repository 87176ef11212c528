#pragma once
// The records of Workday's repeatable sections on "My Experience": work
// experience, education, websites and languages, each a list of items the
// candidate adds and deletes, every item with its own fields.
#include <cstdint>
#include <string>
#include <vector>

#include "base/json.h"

namespace kestrova::apply {

// One repeatable section: its name in labels, the pattern piece its item
// ids begin with, and the pattern of its heading.
struct wdSection {
  std::string name;
  std::string origin;
  std::string heading;
};
// The four sections, in the order they are filled.
const wdSection& wdWorkSection();
const wdSection& wdEducationSection();
const wdSection& wdWebsiteSection();
const wdSection& wdLanguageSection();

// One wanted field of an item.
struct wdField {
  std::string meta;   // the field's Workday name (the end of its data-fkit-id)
  std::string label;  // used when the page shows none
  std::string value;
  bool date = false;
  bool level = false;   // choose the option by language level
  bool strict = false;  // exact text or the same language only
  bool again = false;   // second attempt of a list whose choice did not stick
};
using wdRow = std::vector<wdField>;

// One section handled on the current step.
struct wdFilled {
  wdSection s;
  int64_t open = 0;  // items the page showed when the section was first read
  std::vector<wdRow> rows;
  bool missed = false;  // an item could not be added
};

struct wdItem {
  std::string N;   // the item number in the page's ids
  std::string ID;  // the marker of the item's container
};
KESTROVA_JSON(wdItem, M("n", &Self::N), M("id", &Self::ID))

struct wdSectionInfo {
  std::string Add;  // the marker of the Add button, "" when none
  std::vector<wdItem> Items;
};
KESTROVA_JSON(wdSectionInfo, M("add", &Self::Add), M("items", &Self::Items))

struct wdItemField {
  std::string ID;
  std::string Kind;  // "date", "prompt", "select", "checkbox", "textarea" or "text"
  std::string Label;
  bool Required = false;
  int64_t MaxLength = 0;
  bool Checked = false;
  std::string Value;
};
KESTROVA_JSON(wdItemField, M("id", &Self::ID), M("kind", &Self::Kind), M("label", &Self::Label),
              M("required", &Self::Required), M("maxLength", &Self::MaxLength), M("checked", &Self::Checked),
              M("value", &Self::Value))

struct wdLangRow {
  bool Held = false;
  std::vector<std::string> Levels;
};
KESTROVA_JSON(wdLangRow, M("held", &Self::Held), M("levels", &Self::Levels))

struct wdResume {
  std::string Input;
  std::vector<std::string> Items;
  bool OK = false;
  std::string Failed;
  int64_t Fails = 0;
  bool Required = false;
};
KESTROVA_JSON(wdResume, M("input", &Self::Input), M("items", &Self::Items), M("ok", &Self::OK),
              M("failed", &Self::Failed), M("fails", &Self::Fails), M("required", &Self::Required))

// The item label ("%s %d") and an item field's label ("%s %d: %s").
std::string itemLabel(const std::string& section, int64_t position);
std::string itemFieldLabel(const std::string& section, int64_t position, const std::string& field);

}  // namespace kestrova::apply
