#pragma once
// The page scripts of the LinkedIn readers. Each is a function's source,
// called with its selector lists and patterns as JSON arguments (never
// spliced into the text); each answers the page address with what it read,
// so the caller checks which page it was.
#include <string>

namespace kestrova::linkedin::readerScripts {

const std::string& companySearch();  // (hit selectors) -> {url, hits}
const std::string& companyPage();    // (name selectors, link selectors) -> rawCompany
const std::string& people();         // (card selectors, no-results pattern) -> rawPeople
const std::string& networkCards();   // (card selectors) -> rawCards
const std::string& visibility();     // () -> {visible, focused}
const std::string& dashboard();      // () -> rawLines
const std::string& profileStats();   // (top-card scopes, activity headings) -> {url, lines}
const std::string& posting();        // (title, company, place, description, apply selectors) -> rawJob
const std::string& jobSearch();      // (card, title, company, place selectors) -> rawJobCards
const std::string& poster();         // (card selectors, headings) -> rawPoster
const std::string& mainText();       // () -> {main, text}
const std::string& scrollStep();     // () -> at the bottom
const std::string& scrollBy();       // (fraction of the window's height) -> true

}  // namespace kestrova::linkedin::readerScripts
