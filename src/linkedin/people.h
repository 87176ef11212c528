#pragma once
// People of a LinkedIn result list (a people search, the hiring team of a
// posting, the user's network pages) read from the cards a page script
// answers: name, headline, place, connection degree, mutual connections and
// the canonical profile address.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/json.h"

namespace kestrova::linkedin {

struct Person {
  std::string Name;
  std::string Headline;
  std::string Location;
  std::string Degree;  // "1st", "2nd", "3rd+" or empty
  int64_t Mutuals = 0;
  std::string Snippet;
  std::string ProfileURL;
};
KESTROVA_JSON(Person, M("name", &Self::Name), M("headline", &Self::Headline),
              M("location", &Self::Location), M("degree", &Self::Degree),
              M("mutuals", &Self::Mutuals), M("snippet", &Self::Snippet),
              M("profileUrl", &Self::ProfileURL))

// One card of a page script's answer.
struct rawCard {
  std::string href;
  std::vector<std::string> lines;
};
KESTROVA_JSON(rawCard, M("href", &Self::href), M("lines", &Self::lines))

// The people script's answer.
struct rawPeople {
  std::string url;
  std::string ready;
  bool visible = false;
  bool focused = false;
  bool loading = false;
  bool empty = false;
  std::string stage;
  int64_t found = 0;
  std::vector<rawCard> cards;
};
KESTROVA_JSON(rawPeople, M("url", &Self::url), M("ready", &Self::ready),
              M("visible", &Self::visible), M("focused", &Self::focused),
              M("loading", &Self::loading), M("empty", &Self::empty), M("stage", &Self::stage),
              M("found", &Self::found), M("cards", &Self::cards))

// The network script's answer.
struct rawCards {
  std::string url;
  std::vector<rawCard> cards;
};
KESTROVA_JSON(rawCards, M("url", &Self::url), M("cards", &Self::cards))

// What one people read saw; the application logs its summary when a read
// fails.
struct PeopleDiag {
  int64_t Tabs = 0;
  int64_t PeopleTabs = 0;
  std::string Chosen;
  std::string Ready;
  bool Loading = false;
  std::string Stage;
  int64_t Found = 0;
  int64_t Cards = 0;
  int64_t Linked = 0;
  int64_t Parsed = 0;
  bool Empty = false;

  std::string String() const;
};
KESTROVA_JSON(PeopleDiag, M("tabs", &Self::Tabs), M("peopleTabs", &Self::PeopleTabs),
              M("chosen", &Self::Chosen), M("ready", &Self::Ready), M("loading", &Self::Loading),
              M("stage", &Self::Stage), M("found", &Self::Found), M("cards", &Self::Cards),
              M("linked", &Self::Linked), M("parsed", &Self::Parsed), M("empty", &Self::Empty))

// A failed people read: the error and what the read saw. Its text is the
// error's and it wraps it, so base::Is finds the shared refusals through it.
struct readError {
  PeopleDiag Diag;
};
base::Error newReadError(const base::Error& err, const PeopleDiag& diag);

// The user's connections or sent invitations.
struct NetworkPage {
  std::string Kind;
  std::vector<std::string> Profiles;
};
KESTROVA_JSON(NetworkPage, M("kind", &Self::Kind), M("profiles", &Self::Profiles))

std::vector<Person> parsePeople(const std::vector<rawCard>& cards);
// How many mutual connections a card line names (0 when it names none).
int64_t mutuals(std::string_view line);
// A profile address in its public form: the LinkedIn site, "/in/", the
// profile name and "/"; any other address unchanged.
std::string canonicalHref(std::string_view address);
// The profile names of network cards in page order, once each (letter case
// ignored).
std::vector<std::string> networkProfiles(const std::vector<rawCard>& cards);

// The poster of a job: the hiring-team card's person.
struct JobPoster {
  std::string Name;
  std::string Headline;
  std::string ProfileURL;
};
KESTROVA_JSON(JobPoster, M("name", &Self::Name), M("headline", &Self::Headline),
              M("profileUrl", &Self::ProfileURL))

// The poster script's answer.
struct rawPoster {
  std::string url;
  std::string href;
  std::vector<std::string> lines;
};
KESTROVA_JSON(rawPoster, M("url", &Self::url), M("href", &Self::href), M("lines", &Self::lines))

JobPoster parsePoster(std::string_view address, std::string_view href,
                      const std::vector<std::string>& lines);

}  // namespace kestrova::linkedin
