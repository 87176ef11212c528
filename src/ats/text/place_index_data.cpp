/*
 * Holds the fixed place names as constexpr arrays and hands each out as a span, so callers share
 * static storage that lives as long as the program and nothing is copied. The tables refer to one
 * another by exact text: a country reached from an alias or a code is looked up under the same
 * spelling among the region members, and a region found there leads on through the region parents.
 * A name spelled differently in one table breaks that path without any compile error, so a renamed
 * place has to change in every table that mentions it.
 */
#include "ats/text/place_tables.h"

namespace kestrova::ats {

// Spellings of a place: {canonical place, another spelling of it}, one group per
// canonical place, in table order.
constexpr TextPair kPlaceAliases[] = {
    {"united states", "usa"}, {"united states", "us"}, {"united states", "u s"},
    {"united states", "u s a"}, {"united states", "united states of america"},
    {"united kingdom", "uk"}, {"united kingdom", "u k"}, {"united kingdom", "great britain"},
    {"united kingdom", "britain"}, {"united kingdom", "england"}, {"united kingdom", "scotland"},
    {"united kingdom", "wales"},
    {"brazil", "brasil"}, {"brazil", "parana"}, {"brazil", "santa catarina"},
    {"brazil", "rio grande do sul"}, {"brazil", "minas gerais"}, {"brazil", "bahia"},
    {"brazil", "goias"}, {"brazil", "pernambuco"}, {"brazil", "ceara"},
    {"brazil", "espirito santo"}, {"brazil", "mato grosso"}, {"brazil", "mato grosso do sul"},
    {"brazil", "maranhao"}, {"brazil", "piaui"}, {"brazil", "paraiba"}, {"brazil", "alagoas"},
    {"brazil", "sergipe"}, {"brazil", "tocantins"}, {"brazil", "rondonia"}, {"brazil", "roraima"},
    {"brazil", "amapa"},
    {"sao paulo", "sp"}, {"sao paulo", "sampa"},
    {"rio de janeiro", "rj"},
    {"belo horizonte", "bh"},
    {"mexico", "mx"},
    {"mexico city", "cdmx"}, {"mexico city", "ciudad de mexico"},
    {"mexico city", "miguel hidalgo"},
    {"china", "prc"}, {"china", "cn"}, {"china", "people s republic of china"},
    {"china", "mainland china"},
    {"vietnam", "viet nam"}, {"vietnam", "vn"},
    {"turkey", "turkiye"},
    {"ho chi minh city", "ho chi minh"}, {"ho chi minh city", "hcmc"},
    {"ho chi minh city", "saigon"},
    {"bonifacio global city", "bgc"},
    {"petah tikva", "petah tiqva"}, {"petah tikva", "petach tikva"},
    {"the hague", "den haag"},
    {"antwerp", "antwerpen"},
    {"kyiv", "kiev"},
    {"xian", "xi an"},
    {"ivory coast", "cote d ivoire"},
    {"turin", "torino"},
    {"seville", "sevilla"},
    {"germany", "deutschland"},
    {"netherlands", "the netherlands"}, {"netherlands", "holland"}, {"netherlands", "nl"},
    {"spain", "espana"},
    {"switzerland", "schweiz"}, {"switzerland", "suisse"},
    {"czechia", "czech republic"},
    {"south korea", "korea"}, {"south korea", "republic of korea"},
    {"united arab emirates", "uae"},
    {"new york", "ny"}, {"new york", "nyc"}, {"new york", "new york city"},
    {"san francisco", "sf"},
    {"bay area", "sf bay"}, {"bay area", "sf bay area"}, {"bay area", "san francisco bay area"},
    {"washington dc", "dc"}, {"washington dc", "district of columbia"},
    {"munich", "munchen"}, {"munich", "muenchen"},
    {"cologne", "koln"}, {"cologne", "koeln"},
    {"nuremberg", "nurnberg"}, {"nuremberg", "nuernberg"},
    {"vienna", "wien"},
    {"zurich", "zuerich"},
    {"geneva", "geneve"}, {"geneva", "genf"},
    {"lisbon", "lisboa"},
    {"prague", "praha"},
    {"warsaw", "warszawa"},
    {"krakow", "cracow"},
    {"milan", "milano"},
    {"rome", "roma"},
    {"copenhagen", "kobenhavn"},
    {"bengaluru", "bangalore"},
    {"mumbai", "bombay"},
    {"gurugram", "gurgaon"},
    {"latam", "latin america"}, {"latam", "latinoamerica"}, {"latam", "america latina"},
    {"latam", "south america"},
    {"apac", "asia pacific"}, {"apac", "asia"},
    {"eu", "european union"},
    {"nordics", "nordic countries"}, {"nordics", "scandinavia"},
};

// The canonical name comes first and the other spelling second, the reverse of the code tables
// below, where the short form leads. Spellings such as "u s a", "cote d ivoire" and "people s
// republic of china" have a space where the usual text has a dot or an apostrophe, and new rows
// need the same form. Some rows widen the place instead of respelling it: "scotland" becomes
// "united kingdom", "bahia" becomes "brazil" and "asia" becomes "apac", so the narrower name is
// lost once the alias is applied.
std::span<const TextPair> placeAliases() { return kPlaceAliases; }

// {region, member country}. Regions list only their own members; the
// regions inside a region are in regionParents.
constexpr TextPair kRegionCountries[] = {
    {"europe", "united kingdom"}, {"europe", "ireland"}, {"europe", "france"},
    {"europe", "germany"}, {"europe", "spain"}, {"europe", "portugal"}, {"europe", "italy"},
    {"europe", "netherlands"}, {"europe", "belgium"}, {"europe", "luxembourg"},
    {"europe", "switzerland"}, {"europe", "austria"}, {"europe", "poland"}, {"europe", "czechia"},
    {"europe", "slovakia"}, {"europe", "hungary"}, {"europe", "romania"}, {"europe", "bulgaria"},
    {"europe", "greece"}, {"europe", "croatia"}, {"europe", "slovenia"}, {"europe", "serbia"},
    {"europe", "bosnia and herzegovina"}, {"europe", "estonia"}, {"europe", "latvia"},
    {"europe", "lithuania"}, {"europe", "sweden"}, {"europe", "norway"}, {"europe", "denmark"},
    {"europe", "finland"}, {"europe", "iceland"}, {"europe", "ukraine"}, {"europe", "malta"},
    {"europe", "cyprus"}, {"europe", "albania"}, {"europe", "north macedonia"},
    {"europe", "montenegro"}, {"europe", "moldova"},
    {"eu", "ireland"}, {"eu", "france"}, {"eu", "germany"}, {"eu", "spain"}, {"eu", "portugal"},
    {"eu", "italy"}, {"eu", "netherlands"}, {"eu", "belgium"}, {"eu", "luxembourg"},
    {"eu", "austria"}, {"eu", "poland"}, {"eu", "czechia"}, {"eu", "slovakia"}, {"eu", "hungary"},
    {"eu", "romania"}, {"eu", "bulgaria"}, {"eu", "greece"}, {"eu", "croatia"}, {"eu", "slovenia"},
    {"eu", "estonia"}, {"eu", "latvia"}, {"eu", "lithuania"}, {"eu", "sweden"}, {"eu", "denmark"},
    {"eu", "finland"}, {"eu", "malta"}, {"eu", "cyprus"},
    {"emea", "israel"}, {"emea", "turkey"}, {"emea", "united arab emirates"},
    {"emea", "saudi arabia"}, {"emea", "qatar"}, {"emea", "bahrain"}, {"emea", "kuwait"},
    {"emea", "oman"}, {"emea", "jordan"}, {"emea", "lebanon"}, {"emea", "egypt"},
    {"emea", "morocco"}, {"emea", "tunisia"}, {"emea", "south africa"}, {"emea", "nigeria"},
    {"emea", "kenya"}, {"emea", "ghana"}, {"emea", "armenia"}, {"emea", "azerbaijan"},
    {"emea", "iraq"}, {"emea", "algeria"}, {"emea", "senegal"}, {"emea", "mauritius"},
    {"emea", "ethiopia"}, {"emea", "uganda"}, {"emea", "tanzania"}, {"emea", "rwanda"},
    {"emea", "cameroon"}, {"emea", "ivory coast"}, {"emea", "zambia"}, {"emea", "zimbabwe"},
    {"emea", "botswana"}, {"emea", "namibia"}, {"emea", "mozambique"}, {"emea", "angola"},
    {"latam", "brazil"}, {"latam", "mexico"}, {"latam", "argentina"}, {"latam", "colombia"},
    {"latam", "chile"}, {"latam", "peru"}, {"latam", "uruguay"}, {"latam", "paraguay"},
    {"latam", "bolivia"}, {"latam", "ecuador"}, {"latam", "venezuela"}, {"latam", "costa rica"},
    {"latam", "panama"}, {"latam", "guatemala"}, {"latam", "honduras"}, {"latam", "el salvador"},
    {"latam", "nicaragua"}, {"latam", "dominican republic"}, {"latam", "cuba"},
    {"latam", "puerto rico"}, {"latam", "jamaica"}, {"latam", "trinidad and tobago"},
    {"latam", "bahamas"}, {"latam", "barbados"},
    {"north america", "united states"}, {"north america", "canada"}, {"north america", "mexico"},
    {"apac", "india"}, {"apac", "china"}, {"apac", "japan"}, {"apac", "south korea"},
    {"apac", "singapore"}, {"apac", "australia"}, {"apac", "new zealand"}, {"apac", "indonesia"},
    {"apac", "philippines"}, {"apac", "vietnam"}, {"apac", "thailand"}, {"apac", "malaysia"},
    {"apac", "taiwan"}, {"apac", "hong kong"}, {"apac", "pakistan"}, {"apac", "bangladesh"},
    {"apac", "sri lanka"}, {"apac", "myanmar"}, {"apac", "nepal"}, {"apac", "cambodia"},
    {"apac", "mongolia"}, {"apac", "macau"},
    {"dach", "germany"}, {"dach", "austria"}, {"dach", "switzerland"},
    {"nordics", "sweden"}, {"nordics", "norway"}, {"nordics", "denmark"}, {"nordics", "finland"},
    {"nordics", "iceland"},
    {"benelux", "belgium"}, {"benelux", "netherlands"}, {"benelux", "luxembourg"},
    {"americas", "bermuda"}, {"americas", "cayman islands"},
};

// A country may stand under several regions: "germany" is listed for "europe", "eu" and "dach",
// and "mexico" for both "latam" and "north america". The "emea" rows leave out the countries of
// "europe", which reach it through the parent table, and "americas" lists only two places of its
// own for the same reason. "eu" has no parent row, so its members are repeated under "europe"; a
// country added to "eu" alone would not count as European.
std::span<const TextPair> regionCountries() { return kRegionCountries; }

// {region, a region that contains it}.
constexpr TextPair kRegionParents[] = {
    {"europe", "emea"}, {"dach", "europe"}, {"nordics", "europe"}, {"benelux", "europe"},
    {"latam", "americas"}, {"north america", "americas"},
};

// Containment takes more than one step, so a reader has to keep climbing: "sweden" is in
// "nordics", "nordics" is in "europe", and "europe" is in "emea". Each region here has at most one
// parent and the climb ends at "emea" or "americas"; a row that closed a loop would keep a plain
// climb from ending. "mexico" arrives at "americas" by two routes, through "latam" and "north
// america", so collected regions can repeat.
std::span<const TextPair> regionParents() { return kRegionParents; }

// {metro area, member city}.
constexpr TextPair kMetroAreas[] = {
    {"bay area", "san francisco"}, {"bay area", "south san francisco"}, {"bay area", "palo alto"},
    {"bay area", "mountain view"}, {"bay area", "oakland"}, {"bay area", "san jose"},
    {"bay area", "menlo park"}, {"bay area", "sunnyvale"}, {"bay area", "santa clara"},
    {"bay area", "redwood city"}, {"bay area", "san mateo"}, {"bay area", "berkeley"},
    {"bay area", "cupertino"}, {"bay area", "fremont"}, {"bay area", "emeryville"},
    {"bay area", "burlingame"}, {"bay area", "foster city"}, {"bay area", "san bruno"},
    {"bay area", "los gatos"}, {"bay area", "milpitas"},
    {"new york", "brooklyn"}, {"new york", "manhattan"}, {"new york", "queens"},
    {"new york", "bronx"}, {"new york", "staten island"}, {"new york", "long island city"},
    {"new york", "jersey city"}, {"new york", "hoboken"},
    {"seattle", "bellevue"}, {"seattle", "redmond"}, {"seattle", "kirkland"},
    {"los angeles", "santa monica"}, {"los angeles", "culver city"}, {"los angeles", "pasadena"},
    {"los angeles", "burbank"}, {"los angeles", "playa vista"},
};

// A member is a smaller place inside the area, unlike an alias, which is another name for the same
// place: "nyc" is an alias of "new york", while "queens" is a member of it. The two tables work in
// sequence: "sf" first becomes "san francisco", and only that spelling is listed under "bay area".
// Where the area is named after its main city, as with "seattle", no row lists the city under
// itself. Membership says nothing about the state, since "jersey city" and "hoboken" lie in New
// Jersey.
std::span<const TextPair> metroAreas() { return kMetroAreas; }

// {two-letter code, name} of the US states and the District of Columbia.
constexpr TextPair kUsStates[] = {
    {"al", "alabama"}, {"ak", "alaska"}, {"az", "arizona"}, {"ar", "arkansas"},
    {"ca", "california"}, {"co", "colorado"}, {"ct", "connecticut"}, {"de", "delaware"},
    {"fl", "florida"}, {"ga", "georgia"}, {"hi", "hawaii"}, {"id", "idaho"}, {"il", "illinois"},
    {"in", "indiana"}, {"ia", "iowa"}, {"ks", "kansas"}, {"ky", "kentucky"}, {"la", "louisiana"},
    {"me", "maine"}, {"md", "maryland"}, {"ma", "massachusetts"}, {"mi", "michigan"},
    {"mn", "minnesota"}, {"ms", "mississippi"}, {"mo", "missouri"}, {"mt", "montana"},
    {"ne", "nebraska"}, {"nv", "nevada"}, {"nh", "new hampshire"}, {"nj", "new jersey"},
    {"nm", "new mexico"}, {"ny", "new york"}, {"nc", "north carolina"}, {"nd", "north dakota"},
    {"oh", "ohio"}, {"ok", "oklahoma"}, {"or", "oregon"}, {"pa", "pennsylvania"},
    {"ri", "rhode island"}, {"sc", "south carolina"}, {"sd", "south dakota"}, {"tn", "tennessee"},
    {"tx", "texas"}, {"ut", "utah"}, {"vt", "vermont"}, {"va", "virginia"}, {"wa", "washington"},
    {"wv", "west virginia"}, {"wi", "wisconsin"}, {"wy", "wyoming"}, {"dc", "washington dc"},
};

// Fifty states and the district make 51 rows. "dc" gives "washington dc", the canonical name used
// by the aliases, which keeps it apart from "washington", the state behind "wa". "ny" gives "new
// york", the same text as the city, so the name alone does not tell state from city. Codes such as
// "in", "or" and "me" are also English words and mean a state only where a state code is expected.
std::span<const TextPair> usStates() { return kUsStates; }

// State codes that also name other places (Brazilian or Australian states,
// countries), so they count only beside a place already in the United States.
constexpr std::string_view kAmbiguousStateCodes[] = {
    "al", "ma", "ms", "mt", "pa", "sc", "wa",
};

// Every entry must also be a code in the state table, since this list only restricts how such a
// code is read. "pa" is Pennsylvania in "Pittsburgh, PA" but Pará in "Belém, PA", and "wa" is
// Washington or Western Australia.
std::span<const std::string_view> ambiguousStateCodes() { return kAmbiguousStateCodes; }

// {two-letter code, name} of Canadian provinces.
constexpr TextPair kCanadianProvinces[] = {
    {"on", "ontario"}, {"qc", "quebec"}, {"bc", "british columbia"}, {"ab", "alberta"},
    {"mb", "manitoba"}, {"sk", "saskatchewan"}, {"ns", "nova scotia"}, {"nb", "new brunswick"},
};

// None of these codes is also a US state code, so a two-letter code found in one of the two tables
// is not claimed by the other; a new row should keep that true. "nl", the code of Newfoundland and
// Labrador, is already an alias of "netherlands" above, so a row for it would give one text two
// meanings.
std::span<const TextPair> canadianProvinces() { return kCanadianProvinces; }

// {ISO 3166-1 alpha-3 code, country name}.
constexpr TextPair kAlpha3Countries[] = {
    {"usa", "united states"}, {"can", "canada"}, {"mex", "mexico"}, {"bra", "brazil"},
    {"arg", "argentina"}, {"chl", "chile"}, {"col", "colombia"}, {"ury", "uruguay"},
    {"pry", "paraguay"}, {"ecu", "ecuador"}, {"cri", "costa rica"}, {"gtm", "guatemala"},
    {"dom", "dominican republic"}, {"gbr", "united kingdom"}, {"irl", "ireland"},
    {"fra", "france"}, {"deu", "germany"}, {"esp", "spain"}, {"prt", "portugal"}, {"ita", "italy"},
    {"nld", "netherlands"}, {"bel", "belgium"}, {"lux", "luxembourg"}, {"che", "switzerland"},
    {"aut", "austria"}, {"pol", "poland"}, {"cze", "czechia"}, {"svk", "slovakia"},
    {"hun", "hungary"}, {"rou", "romania"}, {"bgr", "bulgaria"}, {"grc", "greece"},
    {"hrv", "croatia"}, {"svn", "slovenia"}, {"srb", "serbia"}, {"lva", "latvia"},
    {"ltu", "lithuania"}, {"swe", "sweden"}, {"nor", "norway"}, {"dnk", "denmark"},
    {"ukr", "ukraine"}, {"cyp", "cyprus"}, {"mlt", "malta"}, {"isr", "israel"}, {"tur", "turkey"},
    {"sau", "saudi arabia"}, {"qat", "qatar"}, {"jor", "jordan"}, {"egy", "egypt"},
    {"tun", "tunisia"}, {"zaf", "south africa"}, {"nga", "nigeria"}, {"ken", "kenya"},
    {"mus", "mauritius"}, {"ind", "india"}, {"chn", "china"}, {"jpn", "japan"},
    {"kor", "south korea"}, {"sgp", "singapore"}, {"aus", "australia"}, {"nzl", "new zealand"},
    {"idn", "indonesia"}, {"phl", "philippines"}, {"vnm", "vietnam"}, {"tha", "thailand"},
    {"mys", "malaysia"}, {"twn", "taiwan"}, {"hkg", "hong kong"}, {"pak", "pakistan"},
    {"bgd", "bangladesh"}, {"lka", "sri lanka"}, {"mmr", "myanmar"}, {"npl", "nepal"},
};

// The names are the canonical ones of the alias and region tables, "turkey" and "south korea" for
// instance, so a code can be followed straight to its regions: "kor" gives "south korea", which is
// in "apac". Not every country of the region table has a code here ("peru" has none), so a look-up
// has to allow for no result.
std::span<const TextPair> alpha3Countries() { return kAlpha3Countries; }

// Upper-case aliases read in job titles, matched case-sensitively: {alias, place}.
constexpr TextPair kTitleAliases[] = {
    {"US", "united states"}, {"USA", "united states"}, {"UK", "united kingdom"}, {"EU", "eu"},
    {"UAE", "united arab emirates"}, {"PRC", "china"}, {"NYC", "new york"},
};

// Case is what tells the country in "US Sales Lead" from the pronoun in "Work with us", so these
// must be compared with the title before it is lower-cased. Only the alias is upper case; the
// place beside it is in the usual lower-case form and may be a region, as "eu" is.
std::span<const TextPair> titleAliases() { return kTitleAliases; }

// Phrases blanked out before matching, so that a place name inside them is not read.
constexpr std::string_view kPlaceStopPhrases[] = {"beth israel"};

// "israel" is a country in the region table, so a title naming a Beth Israel hospital would
// otherwise be placed there. The blanking has to come before the place search, and it removes only
// the whole phrase: "israel" on its own is still read.
std::span<const std::string_view> placeStopPhrases() { return kPlaceStopPhrases; }

}  // namespace kestrova::ats
