/*
 * Works out what a stored form field asks for from its type, its label and the intent it carries.
 * fieldIntent keeps a carried intent only when standingIntent accepts it, and otherwise has the
 * label classified under the kind fieldKind gives; controlFor builds its control on that same
 * kind. openQuestion stands apart: it tests the raw field type and two phrase lists, and lets the
 * fact list overrule the essay list.
 */
#include "apply/answers/open_question.h"

#include <algorithm>
#include <array>

#include "apply/answers/common_options.h"
#include "apply/answers/intents.h"
#include "apply/answers/label.h"
#include "apply/answers/resolver.h"

namespace kestrova::apply {
namespace {

// Labels that ask for a fact, however they are worded.
constexpr std::array<std::string_view, 99> kFactPhrases = {
    "salary",        "salario",       "compensation",  "remuneracao",   "remuneracion", "years of",
    "how many",      "quantos",       "anos de",       "cuantos",       "date",         "data de",
    "fecha",         "when can",      "when could",    "when would",    "quando pode",  "cuando puede",
    "cuando puedes", "visa",          "visto",         "sponsor",       "sponsorship",  "patrocinio",
    "clearance",     "criminal",      "convicted",     "condenado",     "license",      "licence",
    "licenca",       "licencia",      "citizen",       "citizenship",   "cidadao",      "ciudadano",
    "nationality",   "nacionalidade", "nacionalidad",  "cpf",           "rg",           "dni",
    "passport",      "passaporte",    "pasaporte",     "url",           "link",         "website",
    "phone",         "telefone",      "telefono",      "address",       "endereco",     "direccion",
    "zip",           "cep",           "postal",        "gpa",           "grade",        "name",
    "nome",          "nombre",        "pronoun",       "pronouns",      "reference",    "references",
    "referencia",    "referencias",   "referrer",      "referred",      "email",        "e mail",
    "age",           "idade",         "edad",          "birth",         "nascimento",   "nacimiento",
    "notice",        "aviso",         "authorized",    "authorised",    "autorizado",   "autorizada",
    "relocate",      "number",        "numero",        "id",            "rate",         "hourly",
    "availability",  "disponibilidade", "disponibilidad", "gender",     "race",         "disability",
    "veteran",       "deficiencia",   "genero"};

// Labels of a text box that ask for free writing.
constexpr std::array<std::string_view, 50> kEssayPhrases = {
    "why",          "tell us",        "tell me",         "describe",       "explain",
    "share",        "what interests", "what excites",    "what motivates", "motivation",
    "motivates",    "motivated",      "project",         "about yourself", "about you",
    "anything else", "additional information", "what would you", "how would you", "what makes you",
    "what do you",  "what are you",   "how do you",      "proud",          "example",
    "challenge",    "por que",        "porque",          "conte",          "descreva",
    "explique",     "compartilhe",    "fale sobre",      "motivacao",      "projeto",
    "o que te",     "como voce",      "cuentanos",       "cuentame",       "describe",
    "explica",      "comparte",       "motivacion",      "proyecto",       "que te",
    "como te",      "favorite",       "favourite",       "favorito",       "favorita"};

}  // namespace

// The match is exact, so "Radio", "date" and "" all become "text". For a kept kind the result is
// the caller's own view and lives no longer than the string behind it.
std::string_view fieldKind(std::string_view field_type) {
  static constexpr std::array<std::string_view, 5> kKept = {"file", "radio", "select", "checkbox", "textarea"};
  return std::ranges::find(kKept, field_type) != kKept.end() ? field_type : "text";
}

bool standingIntent(std::string_view given) {
  // A missing intent is turned away before the rule lookup, so that the label gets classified
  // instead.
  if (given.empty()) return false;
  return given == "ignore" || given == "resume" || given == "cover_letter_file" ||
         given == "authorized_without_sponsorship" || valueRuleOf(given) != nullptr;
}

intent givenOrClassified(std::string_view given, std::string_view label, std::string_view field_type) {
  if (standingIntent(given)) return intent(given);
  return classify(fieldKind(field_type), {label});
}

// Not the same set as in standingIntent: `cover_letter_text` counts here,
// `authorized_without_sponsorship` does not, and an empty intent gives false.
bool notAnAnswer(std::string_view in) {
  return in == "ignore" || in == "resume" || in == "cover_letter_file" || in == "cover_letter_text";
}

// notDesiredRole runs on both paths, so even a carried intent that stands can be dropped:
// `current_title` under the label "Desired position" ends up empty. The label comes from the
// argument, not from field.Label.
intent fieldIntent(std::string_view label, const FieldResult& field) {
  return notDesiredRole(givenOrClassified(field.Intent, label, field.FieldType), label);
}

bool openQuestion(std::string_view label, std::string_view field_type) {
  // Tests the type as stored, not its fieldKind: a "date" field would fold to "text" there, but is
  // never an open question here.
  if (field_type != "text" && field_type != "textarea") return false;
  const std::string n = normalize(label);
  // Facts go first because a label can hold phrases of both lists: "Tell us your salary
  // expectation" has "tell us" and "salary", and must stay a fact even in a text area.
  if (hasAnyPhrase(n, kFactPhrases)) return false;
  return field_type == "textarea" || hasAnyPhrase(n, kEssayPhrases);
}

control controlFor(const FieldResult& field, std::string_view label) {
  control c;
  c.Kind = std::string(fieldKind(field.FieldType));
  c.Label = std::string(label);
  c.Required = field.Required;
  c.Options.reserve(field.Options.size());
  for (const std::string& text : field.Options) c.Options.push_back({.Label = text});
  c.Multiple = c.Kind == "checkbox" && c.Options.size() > 1;
  return c;
}

}  // namespace kestrova::apply
