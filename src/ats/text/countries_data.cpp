#include "ats/text/countries.h"

namespace kestrova::ats {

// {English lower-case name, ISO 3166-1 alpha-2 code} of the countries that
// screening gives a code; every name is a canonical place.
constexpr TextPair kCountryByName[] = {
    {"united states", "us"}, {"canada", "ca"}, {"mexico", "mx"}, {"brazil", "br"},
    {"argentina", "ar"}, {"chile", "cl"}, {"colombia", "co"}, {"peru", "pe"}, {"uruguay", "uy"},
    {"paraguay", "py"}, {"bolivia", "bo"}, {"ecuador", "ec"}, {"venezuela", "ve"},
    {"costa rica", "cr"}, {"panama", "pa"}, {"guatemala", "gt"}, {"dominican republic", "do"},
    {"puerto rico", "pr"}, {"united kingdom", "gb"}, {"ireland", "ie"}, {"france", "fr"},
    {"germany", "de"}, {"spain", "es"}, {"portugal", "pt"}, {"italy", "it"}, {"netherlands", "nl"},
    {"belgium", "be"}, {"luxembourg", "lu"}, {"switzerland", "ch"}, {"austria", "at"},
    {"poland", "pl"}, {"czechia", "cz"}, {"slovakia", "sk"}, {"hungary", "hu"}, {"romania", "ro"},
    {"bulgaria", "bg"}, {"greece", "gr"}, {"croatia", "hr"}, {"slovenia", "si"}, {"serbia", "rs"},
    {"estonia", "ee"}, {"latvia", "lv"}, {"lithuania", "lt"}, {"sweden", "se"}, {"norway", "no"},
    {"denmark", "dk"}, {"finland", "fi"}, {"iceland", "is"}, {"ukraine", "ua"}, {"malta", "mt"},
    {"cyprus", "cy"}, {"israel", "il"}, {"turkey", "tr"}, {"united arab emirates", "ae"},
    {"saudi arabia", "sa"}, {"qatar", "qa"}, {"egypt", "eg"}, {"morocco", "ma"},
    {"south africa", "za"}, {"nigeria", "ng"}, {"kenya", "ke"}, {"india", "in"}, {"china", "cn"},
    {"japan", "jp"}, {"south korea", "kr"}, {"singapore", "sg"}, {"australia", "au"},
    {"new zealand", "nz"}, {"indonesia", "id"}, {"philippines", "ph"}, {"vietnam", "vn"},
    {"thailand", "th"}, {"malaysia", "my"}, {"taiwan", "tw"}, {"hong kong", "hk"},
    {"pakistan", "pk"}, {"bangladesh", "bd"}, {"sri lanka", "lk"},
};

std::span<const TextPair> countryByName() { return kCountryByName; }

}  // namespace kestrova::ats
