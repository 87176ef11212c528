#include "ats/text/place_texts.h"
#include "base/text.h"

namespace kestrova::ats {
namespace {

// {UF code, state name as displayed}.
constexpr TextPair kBrazilStates[] = {
    {"AC", "Acre"}, {"AL", "Alagoas"}, {"AP", "Amapá"}, {"AM", "Amazonas"}, {"BA", "Bahia"},
    {"CE", "Ceará"}, {"DF", "Distrito Federal"}, {"ES", "Espírito Santo"}, {"GO", "Goiás"},
    {"MA", "Maranhão"}, {"MT", "Mato Grosso"}, {"MS", "Mato Grosso do Sul"},
    {"MG", "Minas Gerais"}, {"PA", "Pará"}, {"PB", "Paraíba"}, {"PR", "Paraná"},
    {"PE", "Pernambuco"}, {"PI", "Piauí"}, {"RJ", "Rio de Janeiro"},
    {"RN", "Rio Grande do Norte"}, {"RS", "Rio Grande do Sul"}, {"RO", "Rondônia"},
    {"RR", "Roraima"}, {"SC", "Santa Catarina"}, {"SP", "São Paulo"}, {"SE", "Sergipe"},
    {"TO", "Tocantins"},
};

const PairIndex& stateByCode() {
  static const PairIndex index(kBrazilStates);
  return index;
}

}  // namespace

std::span<const TextPair> brazilStates() { return kBrazilStates; }

std::string BrazilStateName(std::string_view code) {
  return std::string(stateByCode().Find(base::ToUpper(base::TrimSpace(code))));
}

}  // namespace kestrova::ats
