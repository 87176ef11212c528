/*
 * Finds out what the fields and buttons of one form step mean by asking a mapper, and keeps the
 * answers in a cache that can be backed by a file. mapStep drives it: it caps the lists, derives a
 * key from their content, tries the cache, and otherwise sends a request and stores the reply.
 * Requests and cache entries refer to controls by position, and only mapOf turns positions back
 * into element ids, so the same capped lists must be used throughout. When no answer can be had,
 * the result is an empty map.
 */
#include "apply/step/formmap.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "apply/answers/intents.h"
#include "apply/answers/label.h"
#include "apply/fields/value.h"
#include "apply/guard/guard.h"
#include "apply/guard/run_state.h"
#include "apply/page/element.h"
#include "apply/page/run_context.h"
#include "base/files.h"
#include "base/hash.h"
#include "base/text.h"
#include "base/url.h"
#include "i18n/i18n.h"
#include "platform/cdp/browser.h"

namespace kestrova::apply {

namespace {

// A cache file larger than this is not one the cache wrote: 2000 entries of
// at most 60 intents and 30 roles stay far below it.
constexpr size_t kFormMapFileMax = 32 << 20;

// The limit counts runes, not bytes, so an accented letter is never split at the end.
std::string cut(std::string_view text) { return base::TruncateRunes(base::TrimSpace(text), kMapText); }

template <typename T>
std::span<const T> firstOf(std::span<const T> all, size_t n) {
  // span::first is undefined for a count above the size, hence the clamp.
  return all.first(std::min(all.size(), n));
}

// Removes the entries with the earliest times until at most the limit are
// left (any one of several with the same time).
void evictOldest(std::map<std::string, formMapEntry>& m) {
  // put adds at most one entry, so one pass is the usual case there; a file with too many entries
  // can take more when it is loaded. The size test also means min_element never sees an empty map.
  while (m.size() > kFormMapEntries) {
    auto oldest = std::min_element(m.begin(), m.end(),
                                   [](const auto& a, const auto& b) { return a.second.At.Before(b.second.At); });
    m.erase(oldest);
  }
}

}  // namespace

base::Context WithFormMapper(const base::Context& ctx, FormMapper mapper) {
  return base::WithValue(ctx, mapperKey, std::move(mapper));
}

// Reads a position out of an id: with prefix "f" and count 20, "f12" gives {12, true}. With count
// 5 it gives {12, false}, so callers must test the flag before they use the number.
std::pair<int64_t, bool> index(std::string_view id, std::string_view prefix, int64_t count) {
  if (!id.starts_with(prefix)) return {0, false};
  std::string_view rest = id.substr(prefix.size());
  if (rest.empty()) return {0, false};
  int64_t n = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
  // from_chars stops at the first character it cannot use, so "f3x" would pass as 3 without the
  // check on the end. It also reads a minus sign, which is why the range test below includes zero
  // as a lower bound.
  if (ec != std::errc() || end != rest.data() + rest.size()) return {0, false};
  return {n, n >= 0 && n < count};
}

// "question" is accepted so that it can be stored as an answer, but mapOf later leaves it out. The
// role "other" is treated the same way.
bool acceptedIntent(std::string_view in) { return in == "question" || isIntent(in); }

bool acceptedRole(std::string_view role) {
  return role == "apply" || role == "next" || role == "review" || role == "submit" || role == "other";
}

// Element ids are not hashed, so the same form drawn again with new ids finds its entry. The order
// of controls and buttons does count, which fits the positional lists stored under the key.
std::string mapKey(std::string_view host, std::span<const control> controls, std::span<const pageControl> buttons) {
  base::Sha256Hasher h;
  // The length is given because a view built from the literal alone would end at the zero byte and
  // be empty.
  const std::string_view zero("\0", 1);
  for (const control& c : controls) {
    h.Write("f");
    h.Write(zero);
    h.Write(c.Kind);
    h.Write(zero);
    h.Write(cleanLabel(c.Label));
    h.Write(zero);
    h.Write(c.Placeholder);
    h.Write(zero);
    std::vector<std::string> labels = optionLabels(c.Options);
    for (size_t i = 0; i < labels.size(); ++i) {
      // The separator keeps the options "ab", "c" from hashing like "a", "bc".
      if (i > 0) h.Write("\x01");
      h.Write(labels[i]);
    }
    h.Write("\n");
  }
  for (const pageControl& b : buttons) {
    h.Write("c");
    h.Write(zero);
    h.Write(b.Tag);
    h.Write(zero);
    h.Write(b.Text);
    h.Write("\n");
  }
  std::string key(host);
  key.push_back(' ');
  // 32 of the 64 hex digits are kept, which is 128 bits of the hash.
  key.append(h.SumHex().substr(0, 32));
  return key;
}

// Tells whether a field with no known intent says too little about itself. A file field without an
// intent always does, whatever its label.
bool unclear(std::string_view in, const control& c) {
  if (!in.empty()) return false;
  if (c.Kind == "file") return true;
  std::string text = base::TrimSpace(c.Label);
  if (text.empty()) text = c.Placeholder;
  std::string t = base::TrimSpace(cleanLabel(text));
  if (t.empty()) return true;
  // The inverted mark takes two bytes in UTF-8, so it is searched for as a string and not as a
  // character.
  const bool asks = t.find('?') != std::string::npos || t.find("¿") != std::string::npos;
  // "Preferred shift" has two words and no question mark, so it is unclear; "Preferred shift?" is
  // not, and neither is a label of six words or more.
  return !asks && base::Fields(t).size() < 6;
}

// ask only decides whether field meanings are wanted. Every control is sent either way, so that
// ids match positions in the list.
tasks::MapFormRequest mapRequest(std::string_view heading, std::span<const control> controls,
                                 std::span<const std::string> ask, std::span<const pageControl> buttons,
                                 const std::map<std::string, std::string, std::less<>>& near) {
  tasks::MapFormRequest req;
  req.Heading = cut(heading);
  if (!ask.empty()) req.Want.push_back("fields");
  if (!buttons.empty()) req.Want.push_back("controls");
  req.Fields.reserve(controls.size());
  for (size_t i = 0; i < controls.size(); ++i) {
    const control& c = controls[i];
    tasks::MapFormField f{
        .ID = "f" + std::to_string(i),
        .Kind = c.Kind,
        .Type = c.Type != c.Kind ? c.Type : std::string(),
        .Label = cut(cleanLabel(c.Label)),
        .Name = cut(humanize(c.Name)),
        .Placeholder = cut(c.Placeholder),
        .Required = c.Required,
    };
    if (auto it = near.find(c.ID); it != near.end()) f.Near = cut(it->second);
    std::vector<std::string> labels = optionLabels(c.Options);
    for (size_t k = 0; k < labels.size() && k < kMapOptions; ++k) f.Options.push_back(cut(labels[k]));
    req.Fields.push_back(std::move(f));
  }
  req.Controls.reserve(buttons.size());
  for (size_t j = 0; j < buttons.size(); ++j) {
    const pageControl& b = buttons[j];
    req.Controls.push_back({.ID = "c" + std::to_string(j),
                            .Text = cut(b.Text),
                            .Tag = b.Tag,
                            .Role = b.Role,
                            .Type = b.Type,
                            .X = b.X,
                            .Y = b.Y,
                            .W = b.W,
                            .H = b.H,
                            .InForm = b.InForm,
                            .Disabled = b.Disabled});
  }
  return req;
}

// Sorts the reply into one slot per control and button, in whatever order it arrives. Unknown ids
// and values outside the accepted lists are passed over and leave their slot as it was; of two
// accepted answers for one id, the later wins.
std::pair<std::vector<std::string>, std::vector<std::string>> readAnswer(const tasks::MapFormResponse& answer,
                                                                         size_t controls, size_t buttons) {
  std::vector<std::string> intents(controls), roles(buttons);
  for (const tasks::FieldIntent& f : answer.Fields) {
    auto [i, ok] = index(f.ID, "f", static_cast<int64_t>(controls));
    if (ok && acceptedIntent(f.Intent)) intents[i] = f.Intent;
  }
  for (const tasks::ControlRole& c : answer.Controls) {
    auto [j, ok] = index(c.ID, "c", static_cast<int64_t>(buttons));
    if (ok && acceptedRole(c.Role)) roles[j] = c.Role;
  }
  return {std::move(intents), std::move(roles)};
}

// Turns positions into element ids. Fields answered "question" and buttons answered "other" are
// left out, so to the caller they look the same as ones with no answer.
stepMap mapOf(std::span<const control> controls, std::span<const pageControl> buttons,
              std::span<const std::string> intents, std::span<const std::string> roles) {
  stepMap out;
  for (size_t i = 0; i < controls.size() && i < intents.size(); ++i) {
    if (!intents[i].empty() && intents[i] != "question") out.intents[controls[i].ID] = intents[i];
  }
  for (size_t j = 0; j < buttons.size() && j < roles.size(); ++j) {
    if (!roles[j].empty() && roles[j] != "other") out.roles[buttons[j].ID] = roles[j];
  }
  return out;
}

stepMap mapStep(const base::Context& ctx, const cdp::Page& page, std::string_view heading,
                std::span<const control> controls, std::span<const std::string> ask,
                std::span<const pageControl> buttons) {
  FormMapCache* cache = nullptr;
  if (const runStatePtr* st = ctx.Value(runKey); st && *st) cache = (*st)->maps.get();
  const FormMapper* mapper = ctx.Value(mapperKey);
  // An empty mapper counts as none, so the checks below need only look at the pointer.
  if (mapper && !*mapper) mapper = nullptr;
  if (!cache && !mapper) return {};  // nothing to look up and no one to ask

  // The key, the request and the reading of the answer all use these capped spans. Controls past
  // the cap get no mapping.
  std::span<const control> cs = firstOf(controls, kMapFields);
  std::span<const pageControl> bs = firstOf(buttons, kMapControls);
  const std::string key = mapKey(pageHost(ctx, page), cs, bs);
  if (cache) {
    auto [entry, found] = cache->get(key);
    // Entries are applied by position, so one whose lengths differ from this step is ignored and
    // the mapper is asked instead.
    if (found && entry.Fields.size() == cs.size() && entry.Controls.size() == bs.size()) {
      return mapOf(cs, bs, entry.Fields, entry.Controls);
    }
  }
  // A cached answer is used even when there is no mapper; only a miss needs one.
  if (!mapper) return {};

  tasks::MapFormRequest req = mapRequest(heading, cs, ask, bs, nearTexts(ctx, page, ask));
  progress(ctx, "filling", std::string(i18n::T("reading the form", "lendo o formulário")));
  auto [limited, cancel] = base::WithTimeout(ctx, kMapLimit);
  base::Result<tasks::MapFormResponse> answer = (*mapper)(limited, req);
  // Cancelled before the answer is examined, so the time limit is released on success and failure
  // alike.
  cancel();
  if (!answer) return {};  // the step fills with its own rules; the next run asks again
  auto [intents, roles] = readAnswer(*answer, cs.size(), bs.size());
  // Must come before put, which moves both lists away.
  stepMap out = mapOf(cs, bs, intents, roles);
  if (cache) cache->put(key, std::move(intents), std::move(roles), base::Now());
  return out;
}

std::string pageHost(const base::Context& ctx, const cdp::Page& page) { return hostOf(tabAddress(ctx, page)); }

// The cache.

FormMapCache::FormMapCache(std::string p) : path(std::move(p)) {}

// Runs with mu held by get or put, and does its work once.
void FormMapCache::load() {
  if (loaded) return;
  // Set before the file is read, so a missing or unreadable file is not tried again and the cache
  // simply starts empty.
  loaded = true;
  m.clear();
  if (path.empty()) return;
  base::Result<std::string> bytes = base::ReadFile(path, kFormMapFileMax);
  if (!bytes) return;
  std::map<std::string, formMapEntry> read;
  if (!base::json::Unmarshal(*bytes, read)) return;  // not a file of ours: nothing of it is trusted
  for (auto& [key, e] : read) {
    // A mapping longer than a step can send never matches one; anything the
    // filler would not accept from the AI is not accepted from the file.
    if (e.Fields.size() > kMapFields || e.Controls.size() > kMapControls) continue;
    for (std::string& in : e.Fields) {
      // The value is blanked and not removed, because erasing it would shift the later positions
      // and spoil the length check in mapStep.
      if (!acceptedIntent(in)) in.clear();
    }
    for (std::string& role : e.Controls) {
      if (!acceptedRole(role)) role.clear();
    }
    m.emplace(key, std::move(e));
  }
  evictOldest(m);
}

// Returns a copy, so the caller can go on using the entry after the lock is released and another
// put has evicted it.
std::pair<formMapEntry, bool> FormMapCache::get(const std::string& key) {
  std::lock_guard lock(mu);
  load();
  auto it = m.find(key);
  if (it == m.end()) return {{}, false};
  return {it->second, true};
}

void FormMapCache::put(const std::string& key, std::vector<std::string> intents, std::vector<std::string> roles,
                       base::Time at) {
  std::lock_guard lock(mu);
  // The file must be read before the new entry goes in, because save writes the whole map and
  // would otherwise drop the entries already on disk.
  load();
  m.insert_or_assign(key, formMapEntry{.Fields = std::move(intents), .Controls = std::move(roles), .At = at});
  evictOldest(m);
  // A file that cannot be written leaves the mapping in memory for the rest
  // of the process; the run goes on either way.
  if (!path.empty()) (void)save();
}

// Expects mu to be held, as put does, so the map cannot change while it is being written out.
base::Status FormMapCache::save() {
  TRY_ASSIGN(std::string bytes, base::json::Marshal(m));
  const std::string dir = std::filesystem::path(path).parent_path().string();
  // A bare file name has no parent directory, so there is nothing to create. The modes here and
  // below give access to the owner alone.
  if (!dir.empty()) TRY(base::MkdirAll(dir, 0700));
  return base::WriteFileAtomic(path, bytes, 0600);
}

}  // namespace kestrova::apply
