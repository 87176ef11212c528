#include "ats/text/place_tables.h"

namespace kestrova::ats {

// {city, its country}, grouped by country.
constexpr TextPair kCityCountries[] = {
    // brazil
    {"sao paulo", "brazil"}, {"rio de janeiro", "brazil"}, {"belo horizonte", "brazil"},
    {"curitiba", "brazil"}, {"florianopolis", "brazil"}, {"porto alegre", "brazil"},
    {"recife", "brazil"}, {"campinas", "brazil"}, {"brasilia", "brazil"}, {"fortaleza", "brazil"},
    {"joinville", "brazil"}, {"blumenau", "brazil"}, {"itajai", "brazil"},
    {"balneario camboriu", "brazil"}, {"chapeco", "brazil"}, {"criciuma", "brazil"},
    {"londrina", "brazil"}, {"maringa", "brazil"}, {"ponta grossa", "brazil"},
    {"cascavel", "brazil"}, {"foz do iguacu", "brazil"}, {"sao jose dos pinhais", "brazil"},
    {"caxias do sul", "brazil"}, {"pelotas", "brazil"}, {"gravatai", "brazil"},
    {"goiania", "brazil"}, {"manaus", "brazil"}, {"belem", "brazil"}, {"joao pessoa", "brazil"},
    {"maceio", "brazil"}, {"aracaju", "brazil"}, {"teresina", "brazil"}, {"sao luis", "brazil"},
    {"campo grande", "brazil"}, {"cuiaba", "brazil"}, {"uberlandia", "brazil"},
    {"juiz de fora", "brazil"}, {"contagem", "brazil"}, {"niteroi", "brazil"},
    {"ribeirao preto", "brazil"}, {"sao jose dos campos", "brazil"}, {"sorocaba", "brazil"},
    {"santos", "brazil"}, {"barueri", "brazil"}, {"osasco", "brazil"}, {"santo andre", "brazil"},
    {"sao bernardo do campo", "brazil"}, {"guarulhos", "brazil"}, {"jundiai", "brazil"},
    {"piracicaba", "brazil"}, {"jandira", "brazil"}, {"vinhedo", "brazil"},
    {"sao caetano do sul", "brazil"}, {"sao jose do rio preto", "brazil"}, {"igarassu", "brazil"},
    // mexico
    {"mexico city", "mexico"}, {"guadalajara", "mexico"}, {"monterrey", "mexico"},
    {"nuevo leon", "mexico"}, {"jalisco", "mexico"}, {"zapopan", "mexico"},
    {"queretaro", "mexico"}, {"tijuana", "mexico"}, {"cancun", "mexico"},
    // costa rica
    {"heredia", "costa rica"}, {"escazu", "costa rica"}, {"alajuela", "costa rica"},
    {"san jose costa rica", "costa rica"},
    // dominican republic
    {"santo domingo", "dominican republic"},
    // argentina
    {"buenos aires", "argentina"},
    // colombia
    {"bogota", "colombia"}, {"medellin", "colombia"},
    // chile
    {"santiago", "chile"},
    // peru
    {"lima", "peru"},
    // uruguay
    {"montevideo", "uruguay"},
    // united kingdom
    {"london", "united kingdom"}, {"manchester", "united kingdom"},
    {"edinburgh", "united kingdom"}, {"bristol", "united kingdom"}, {"glasgow", "united kingdom"},
    {"leeds", "united kingdom"}, {"belfast", "united kingdom"}, {"liverpool", "united kingdom"},
    {"sheffield", "united kingdom"}, {"nottingham", "united kingdom"},
    {"cardiff", "united kingdom"}, {"newcastle upon tyne", "united kingdom"},
    // ireland
    {"dublin", "ireland"}, {"galway", "ireland"}, {"limerick", "ireland"},
    // france
    {"paris", "france"}, {"lyon", "france"}, {"toulouse", "france"}, {"nantes", "france"},
    {"lille", "france"}, {"bordeaux", "france"}, {"grenoble", "france"}, {"marseille", "france"},
    {"puteaux", "france"}, {"rueil malmaison", "france"}, {"sophia antipolis", "france"},
    // germany
    {"berlin", "germany"}, {"munich", "germany"}, {"hamburg", "germany"}, {"frankfurt", "germany"},
    {"cologne", "germany"}, {"stuttgart", "germany"}, {"nuremberg", "germany"},
    {"dusseldorf", "germany"}, {"leipzig", "germany"}, {"dresden", "germany"},
    {"karlsruhe", "germany"}, {"hannover", "germany"}, {"heilbronn", "germany"},
    {"aachen", "germany"}, {"kleinmachnow", "germany"}, {"hoppegarten", "germany"},
    {"bonn", "germany"},
    // netherlands
    {"amsterdam", "netherlands"}, {"rotterdam", "netherlands"}, {"utrecht", "netherlands"},
    {"eindhoven", "netherlands"}, {"nijmegen", "netherlands"}, {"the hague", "netherlands"},
    {"groningen", "netherlands"}, {"delft", "netherlands"}, {"leiden", "netherlands"},
    // belgium
    {"brussels", "belgium"}, {"antwerp", "belgium"}, {"ghent", "belgium"},
    // portugal
    {"lisbon", "portugal"}, {"porto", "portugal"}, {"braga", "portugal"},
    // spain
    {"madrid", "spain"}, {"barcelona", "spain"}, {"malaga", "spain"}, {"seville", "spain"},
    {"bilbao", "spain"},
    // italy
    {"milan", "italy"}, {"rome", "italy"}, {"turin", "italy"}, {"bologna", "italy"},
    {"campobasso", "italy"},
    // austria
    {"vienna", "austria"}, {"salzburg", "austria"}, {"graz", "austria"},
    // switzerland
    {"zurich", "switzerland"}, {"geneva", "switzerland"}, {"lausanne", "switzerland"},
    {"adliswil", "switzerland"},
    // sweden
    {"stockholm", "sweden"},
    // norway
    {"oslo", "norway"},
    // denmark
    {"copenhagen", "denmark"},
    // finland
    {"helsinki", "finland"},
    // poland
    {"warsaw", "poland"}, {"krakow", "poland"}, {"wroclaw", "poland"}, {"gdansk", "poland"},
    {"poznan", "poland"}, {"katowice", "poland"}, {"lodz", "poland"},
    // czechia
    {"prague", "czechia"}, {"brno", "czechia"},
    // hungary
    {"budapest", "hungary"},
    // romania
    {"bucharest", "romania"}, {"cluj napoca", "romania"}, {"iasi", "romania"},
    {"timisoara", "romania"},
    // greece
    {"athens", "greece"},
    // estonia
    {"tallinn", "estonia"},
    // latvia
    {"riga", "latvia"},
    // lithuania
    {"vilnius", "lithuania"}, {"kaunas", "lithuania"},
    // slovakia
    {"bratislava", "slovakia"},
    // croatia
    {"zagreb", "croatia"},
    // serbia
    {"belgrade", "serbia"}, {"novi sad", "serbia"},
    // bulgaria
    {"sofia", "bulgaria"},
    // ukraine
    {"kyiv", "ukraine"}, {"lviv", "ukraine"}, {"kharkiv", "ukraine"},
    // turkey
    {"istanbul", "turkey"}, {"ankara", "turkey"},
    // israel
    {"tel aviv", "israel"}, {"jerusalem", "israel"}, {"haifa", "israel"}, {"herzliya", "israel"},
    {"yokneam", "israel"}, {"petah tikva", "israel"}, {"raanana", "israel"}, {"netanya", "israel"},
    {"ramat gan", "israel"}, {"rehovot", "israel"},
    // united arab emirates
    {"dubai", "united arab emirates"}, {"abu dhabi", "united arab emirates"},
    // saudi arabia
    {"riyadh", "saudi arabia"}, {"jeddah", "saudi arabia"}, {"dammam", "saudi arabia"},
    // qatar
    {"doha", "qatar"},
    // jordan
    {"amman", "jordan"},
    // egypt
    {"cairo", "egypt"},
    // south africa
    {"johannesburg", "south africa"}, {"cape town", "south africa"}, {"durban", "south africa"},
    {"pretoria", "south africa"},
    // nigeria
    {"lagos", "nigeria"},
    // kenya
    {"nairobi", "kenya"},
    // senegal
    {"dakar", "senegal"},
    // armenia
    {"yerevan", "armenia"},
    // canada
    {"toronto", "canada"}, {"vancouver", "canada"}, {"montreal", "canada"}, {"ottawa", "canada"},
    {"calgary", "canada"}, {"edmonton", "canada"}, {"winnipeg", "canada"},
    {"mississauga", "canada"}, {"kitchener", "canada"}, {"mount royal", "canada"},
    {"rexdale", "canada"},
    // india
    {"bengaluru", "india"}, {"hyderabad", "india"}, {"pune", "india"}, {"chennai", "india"},
    {"mumbai", "india"}, {"gurugram", "india"}, {"noida", "india"}, {"new delhi", "india"},
    {"delhi", "india"}, {"ahmedabad", "india"}, {"kolkata", "india"}, {"jaipur", "india"},
    {"kochi", "india"}, {"coimbatore", "india"}, {"indore", "india"}, {"chandigarh", "india"},
    {"thiruvananthapuram", "india"}, {"nagpur", "india"}, {"vadodara", "india"},
    {"gandhinagar", "india"}, {"gift city", "india"}, {"haridwar", "india"},
    {"pondicherry", "india"}, {"assam", "india"},
    // pakistan
    {"islamabad", "pakistan"}, {"karachi", "pakistan"}, {"lahore", "pakistan"},
    // bangladesh
    {"dhaka", "bangladesh"},
    // sri lanka
    {"colombo", "sri lanka"},
    // nepal
    {"kathmandu", "nepal"},
    // myanmar
    {"yangon", "myanmar"},
    // china
    {"shanghai", "china"}, {"beijing", "china"}, {"shenzhen", "china"}, {"guangzhou", "china"},
    {"hangzhou", "china"}, {"suzhou", "china"}, {"nanjing", "china"}, {"chengdu", "china"},
    {"wuhan", "china"}, {"xian", "china"}, {"jiangsu", "china"}, {"guangdong", "china"},
    {"zhejiang", "china"}, {"dalian", "china"}, {"tianjin", "china"},
    // taiwan
    {"taipei", "taiwan"}, {"hsinchu", "taiwan"}, {"taichung", "taiwan"}, {"kaohsiung", "taiwan"},
    // japan
    {"tokyo", "japan"}, {"osaka", "japan"}, {"kyoto", "japan"}, {"yokohama", "japan"},
    {"kanagawa", "japan"}, {"fukuoka", "japan"},
    // south korea
    {"seoul", "south korea"}, {"busan", "south korea"}, {"pangyo", "south korea"},
    // philippines
    {"manila", "philippines"}, {"makati", "philippines"}, {"taguig", "philippines"},
    {"bonifacio global city", "philippines"}, {"quezon city", "philippines"},
    {"pasig", "philippines"}, {"cebu", "philippines"},
    // indonesia
    {"jakarta", "indonesia"}, {"bandung", "indonesia"}, {"surabaya", "indonesia"},
    {"karawang", "indonesia"},
    // malaysia
    {"kuala lumpur", "malaysia"}, {"penang", "malaysia"}, {"cyberjaya", "malaysia"},
    {"petaling jaya", "malaysia"},
    // vietnam
    {"ho chi minh city", "vietnam"}, {"hanoi", "vietnam"}, {"da nang", "vietnam"},
    // thailand
    {"bangkok", "thailand"},
    // australia
    {"sydney", "australia"}, {"melbourne", "australia"}, {"canberra", "australia"},
    {"brisbane", "australia"}, {"adelaide", "australia"}, {"perth", "australia"},
    {"hobart", "australia"}, {"gold coast", "australia"}, {"north rocks", "australia"},
    // new zealand
    {"auckland", "new zealand"}, {"wellington", "new zealand"},
    // united states
    {"new york", "united states"}, {"bay area", "united states"}, {"seattle", "united states"},
    {"los angeles", "united states"}, {"austin", "united states"}, {"boston", "united states"},
    {"chicago", "united states"}, {"denver", "united states"}, {"atlanta", "united states"},
    {"miami", "united states"}, {"dallas", "united states"}, {"houston", "united states"},
    {"philadelphia", "united states"}, {"san diego", "united states"},
    {"portland", "united states"}, {"phoenix", "united states"},
    {"salt lake city", "united states"}, {"pittsburgh", "united states"},
    {"minneapolis", "united states"}, {"nashville", "united states"}, {"raleigh", "united states"},
    {"washington dc", "united states"}, {"ann arbor", "united states"},
    {"detroit", "united states"}, {"columbus", "united states"}, {"cincinnati", "united states"},
    {"cleveland", "united states"}, {"indianapolis", "united states"},
    {"charlotte", "united states"}, {"baltimore", "united states"}, {"tampa", "united states"},
    {"orlando", "united states"}, {"jacksonville", "united states"},
    {"las vegas", "united states"}, {"sacramento", "united states"}, {"irvine", "united states"},
    {"st louis", "united states"}, {"kansas city", "united states"},
    {"milwaukee", "united states"}, {"madison", "united states"}, {"omaha", "united states"},
    {"new orleans", "united states"}, {"louisville", "united states"},
    {"memphis", "united states"}, {"boulder", "united states"}, {"longmont", "united states"},
    {"lehi", "united states"}, {"provo", "united states"}, {"scottsdale", "united states"},
    {"tempe", "united states"}, {"plano", "united states"}, {"irving", "united states"},
    {"reston", "united states"}, {"herndon", "united states"}, {"mclean", "united states"},
    {"tysons", "united states"}, {"tysons corner", "united states"}, {"hartford", "united states"},
    {"stamford", "united states"}, {"princeton", "united states"}, {"newark", "united states"},
    {"moonachie", "united states"}, {"runnemede", "united states"}, {"boise", "united states"},
    {"honolulu", "united states"},
};

std::span<const TextPair> cityCountries() { return kCityCountries; }

}  // namespace kestrova::ats
