#pragma once
// The AI form map: for a step whose fields carry labels the classification
// rules cannot read (a bare box next to a stray text, an icon, "Type here"),
// or whose next and submit buttons hide among many others, the engine asks
// the backend's AI which intent each field has and which role each button
// or link plays. The answer is checked against the intents and roles the
// filler knows and cached per page shape and host, so the same form on the
// same host is mapped once; the cache lives in "form-maps.json" in the data
// folder.
//
// Also here: the small page readers the mapping and the step machinery use
// (the page's buttons and links, the text just before a field, the tab's
// host) and the test that picks the fields worth asking about.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apply/answers/records.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "platform/cdp/page.h"
#include "tasks/form_map.h"

namespace kestrova::apply {

// One button or link of the page, as the page-control script reports it.
struct pageControl {
  std::string ID;    // the element's marker ("data-zt-id")
  std::string Text;  // its visible text, at most 80 characters
  std::string Tag;   // lower-case tag name
  std::string Role;  // its role attribute, or ""
  std::string Type;  // its type attribute, or ""
  int64_t X = 0;     // left and top in page coordinates (CSS pixels, rounded)
  int64_t Y = 0;
  int64_t W = 0;     // width and height, rounded
  int64_t H = 0;
  bool InForm = false;    // it lies inside the form root
  bool Disabled = false;  // disabled, or aria-disabled="true"
};
KESTROVA_JSON(pageControl,
    M("id", &Self::ID),
    M("text", &Self::Text),
    M("tag", &Self::Tag),
    M("role", &Self::Role),
    M("type", &Self::Type),
    M("x", &Self::X),
    M("y", &Self::Y),
    M("w", &Self::W),
    M("h", &Self::H),
    M("inForm", &Self::InForm),
    M("disabled", &Self::Disabled))

// The AI form map of a step: intents of unclear controls and roles of page
// controls ("apply", "next", "review", "submit"), by id.
struct stepMap {
  std::map<std::string, intent, std::less<>> intents;
  std::map<std::string, std::string, std::less<>> roles;
};

// The form mapper a run's context carries: the backend's form-map task.
using FormMapper =
    std::function<base::Result<tasks::MapFormResponse>(const base::Context& ctx, const tasks::MapFormRequest& req)>;
inline constexpr base::ContextKey<FormMapper> mapperKey{"apply.mapper"};
base::Context WithFormMapper(const base::Context& ctx, FormMapper mapper);

// Limits of one mapping.
inline constexpr size_t kMapFields = 60;     // fields considered
inline constexpr size_t kMapControls = 30;   // page controls considered
inline constexpr size_t kMapText = 160;      // characters of every text sent
inline constexpr size_t kMapOptions = 15;    // options sent per field
inline constexpr base::Duration kMapLimit = 30 * base::Second;
inline constexpr size_t kFormMapEntries = 2000;

// One cached mapping: an intent per field sent and a role per page control
// sent, in order ("" where the AI gave nothing usable), and when it was made.
struct formMapEntry {
  std::vector<std::string> Fields;
  std::vector<std::string> Controls;
  base::Time At;
};
KESTROVA_JSON(formMapEntry,
    M("fields", &Self::Fields),
    M("controls", &Self::Controls),
    M("at", &Self::At))

// The cache of form maps, shared by every run of an engine. Its lock guards
// the map, the loaded flag and the file; the file is read on first use and
// rewritten whole after every new mapping. Entries are checked when the
// file is read: only intents and roles the filler accepts survive, and a
// file that does not decode is not trusted at all.
class FormMapCache {
 public:
  // An empty path keeps the cache in memory only.
  explicit FormMapCache(std::string path = {});
  FormMapCache(const FormMapCache&) = delete;
  FormMapCache& operator=(const FormMapCache&) = delete;

  // The entry under the key, and whether there is one.
  std::pair<formMapEntry, bool> get(const std::string& key);
  // Stores an entry (replacing any under the key), evicts the oldest beyond
  // kFormMapEntries, and rewrites the file; a failed write is dropped (the
  // mapping stays in memory).
  void put(const std::string& key, std::vector<std::string> intents, std::vector<std::string> roles, base::Time at);

  const std::string& filePath() const { return path; }

 private:
  // Both with mu held.
  void load();
  base::Status save();

  std::string path;
  std::mutex mu;
  std::map<std::string, formMapEntry> m;
  bool loaded = false;
};

// The number after the prefix, and whether it names a position below count.
std::pair<int64_t, bool> index(std::string_view id, std::string_view prefix, int64_t count);

// Whether an intent is one the AI may give a field ("question" or one of
// the classification intents), and a role one it may give a page control.
bool acceptedIntent(std::string_view in);
bool acceptedRole(std::string_view role);

// The cache key of a page shape: host, a blank, and 32 hex digits of a
// digest over the fields and page controls (callers pass the considered
// ones).
std::string mapKey(std::string_view host, std::span<const control> controls, std::span<const pageControl> buttons);

// Whether the filler should ask the AI about a control it described with
// this intent: never when it has one; always for a file input; otherwise
// when its label (else placeholder) is empty or is a short text that asks
// nothing.
bool unclear(std::string_view in, const control& c);

// The request for the considered controls and page controls: heading, ids
// "f<i>" and "c<j>", texts cut to their limits, what to map, and the near
// texts of the controls asked about.
tasks::MapFormRequest mapRequest(std::string_view heading, std::span<const control> controls,
                                 std::span<const std::string> ask, std::span<const pageControl> buttons,
                                 const std::map<std::string, std::string, std::less<>>& near);

// The answer read into one intent per considered control and one role per
// considered page control: unknown ids, ids out of range and intents or
// roles not accepted give "".
std::pair<std::vector<std::string>, std::vector<std::string>> readAnswer(const tasks::MapFormResponse& answer,
                                                                         size_t controls, size_t buttons);

// The map of a step from its lists: "question" and "other" name no entry.
stepMap mapOf(std::span<const control> controls, std::span<const pageControl> buttons,
              std::span<const std::string> intents, std::span<const std::string> roles);

// Maps a step: the cached map of its page shape on this host, else the
// context's form mapper asked (30 s limit) and its answer cached. Without a
// mapper, or when the mapper fails, an empty map and nothing cached.
stepMap mapStep(const base::Context& ctx, const cdp::Page& page, std::string_view heading,
                std::span<const control> controls, std::span<const std::string> ask,
                std::span<const pageControl> buttons);

// The page's buttons and links, those under the root selector first, at
// most 30; empty on any failure.
std::vector<pageControl> pageControls(const base::Context& ctx, const cdp::Page& page, std::string_view root);

// The text just before each control (the nearest non-label text among the
// previous siblings of it and its first three ancestors), by id; empty on
// any failure.
std::map<std::string, std::string, std::less<>> nearTexts(const base::Context& ctx, const cdp::Page& page,
                                                          std::span<const std::string> ids);

// The lower-case host of the tab's current address, without port; empty
// when the browser does not report it or it does not parse.
std::string pageHost(const base::Context& ctx, const cdp::Page& page);

}  // namespace kestrova::apply
