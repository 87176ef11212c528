#pragma once
// The backend task that maps an unknown application form: the intent of
// each field and the role of each button or other control.
//
// JSON: members in the order declared; only the members marked OmitEmpty
// are left out when empty. The vocabularies of kinds, intents and roles
// belong to the backend and the form filler; `Want` is passed through as
// the caller sets it.
#include <cstdint>
#include <string>
#include <vector>

#include "base/json.h"

namespace kestrova::tasks {

struct MapFormField {
  std::string ID;    // the caller's id of the field
  std::string Kind;  // the kind of element
  std::string Type;  // its input type
  std::string Label;
  std::string Name;  // its name attribute
  std::string Placeholder;
  std::string Near;  // text found next to it
  std::vector<std::string> Options;
  bool Required = false;
};
KESTROVA_JSON(MapFormField,
    M("id", &Self::ID),
    M("kind", &Self::Kind),
    M("type", &Self::Type, OmitEmpty),
    M("label", &Self::Label, OmitEmpty),
    M("name", &Self::Name, OmitEmpty),
    M("placeholder", &Self::Placeholder, OmitEmpty),
    M("near", &Self::Near, OmitEmpty),
    M("options", &Self::Options, OmitEmpty),
    M("required", &Self::Required, OmitEmpty))

// A button or other control of the page, with its box in page pixels.
struct MapFormControl {
  std::string ID;
  std::string Text;  // its visible text
  std::string Tag;   // its element name
  std::string Role;  // its role attribute
  std::string Type;  // its type attribute
  int64_t X = 0;
  int64_t Y = 0;
  int64_t W = 0;
  int64_t H = 0;
  bool InForm = false;  // it lies inside the form
  bool Disabled = false;
};
KESTROVA_JSON(MapFormControl,
    M("id", &Self::ID),
    M("text", &Self::Text),
    M("tag", &Self::Tag),
    M("role", &Self::Role, OmitEmpty),
    M("type", &Self::Type, OmitEmpty),
    M("x", &Self::X),
    M("y", &Self::Y),
    M("w", &Self::W),
    M("h", &Self::H),
    M("inForm", &Self::InForm, OmitEmpty),
    M("disabled", &Self::Disabled, OmitEmpty))

struct MapFormRequest {
  std::string Heading;  // the form's heading
  std::vector<MapFormField> Fields;
  std::vector<MapFormControl> Controls;
  std::vector<std::string> Want;  // what the caller asks to have identified
};
KESTROVA_JSON(MapFormRequest,
    M("heading", &Self::Heading, OmitEmpty),
    M("fields", &Self::Fields),
    M("controls", &Self::Controls, OmitEmpty),
    M("want", &Self::Want, OmitEmpty))

struct FieldIntent {
  std::string ID;
  std::string Intent;  // in the form filler's vocabulary
};
KESTROVA_JSON(FieldIntent, M("id", &Self::ID), M("intent", &Self::Intent))

struct ControlRole {
  std::string ID;
  std::string Role;  // what the control does
};
KESTROVA_JSON(ControlRole, M("id", &Self::ID), M("role", &Self::Role))

struct MapFormResponse {
  std::vector<FieldIntent> Fields;
  std::vector<ControlRole> Controls;
};
KESTROVA_JSON(MapFormResponse,
    M("fields", &Self::Fields),
    M("controls", &Self::Controls))

}  // namespace kestrova::tasks
