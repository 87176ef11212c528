// The AI form map: which fields are worth asking about, how the AI's answer
// is read, the cache of form maps and its file, and the mapping of fixture
// pages in a real headless Chromium with a fake form mapper.
#include "apply/step/formmap.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "apply/guard/outline.h"
#include "apply/page/discover.h"
#include "apply/page/run_context.h"
#include "apply/page/site_testing.h"
#include "apply/page/tab_testing.h"
#include "apply/step/filler.h"
#include "base/files.h"
#include "base/text.h"

namespace kestrova::apply {
namespace {

using strings = std::vector<std::string>;

// Members not named here keep their defaults, so a test sets Type, Name, Required or Options
// afterwards where it needs them.
control formField(std::string id, std::string kind, std::string label, std::string placeholder = "") {
  return {.ID = std::move(id), .Kind = std::move(kind), .Label = std::move(label),
          .Placeholder = std::move(placeholder)};
}

// Each case pairs the intent the classifier already found with a control. Only an empty intent
// lets the kind, label and placeholder decide.
TEST(FormMapRules, UnclearPicksFieldsWithoutAQuestionOfTheirOwn) {
  struct Case {
    const char* name;
    std::string in;
    control c;
    bool want;
  };
  // The word limit lies between the last two cases: five words without a question are still
  // unclear, six are not. "¿Cuándo" is a single word, yet its question mark makes it a question. A
  // label of blanks counts as empty, and a file input is unclear even with a readable label.
  const Case cases[] = {
      {"has an intent", "email", formField("1", "text", ""), false},
      {"file input", "", formField("1", "file", "Curriculum"), true},
      {"bare name", "", formField("1", "text", "Name"), true},
      {"nothing at all", "", formField("1", "text", "  ", ""), true},
      {"placeholder only", "", formField("1", "text", "", "Type here"), true},
      {"asks something", "", formField("1", "textarea", "What motivates you to apply for this position at our company?"),
       false},
      {"asks in Spanish", "", formField("1", "text", "¿Cuándo"), false},
      {"six words", "", formField("1", "text", "Tell us about your last project"), false},
      {"five words", "", formField("1", "text", "Tell us about your project"), true},
  };
  for (const Case& c : cases) EXPECT_EQ(unclear(c.in, c.c), c.want) << c.name;
}

// These ids come back from the AI, so index has to refuse everything but the prefix followed by
// plain digits.
TEST(FormMapRules, IndexReadsOnlyPositionsBelowTheCount) {
  struct Case {
    const char* id;
    int64_t n;
    bool ok;
  };
  // With a count of 10 the positions run from 0 to 9, so "f9" passes and "f10" does not. A sign, a
  // blank or a trailing letter spoils the whole id; "f1a" is not read as 1.
  const Case cases[] = {{"f0", 0, true},  {"f9", 9, true},   {"f10", 10, false}, {"f99", 99, false},
                        {"x3", 0, false}, {"f", 0, false},   {"f-1", 0, false},  {"f1a", 0, false},
                        {"c3", 0, false}, {"f 3", 0, false}, {"f+3", 0, false}};
  for (const Case& c : cases) {
    auto [n, ok] = index(c.id, "f", 10);
    EXPECT_EQ(ok, c.ok) << c.id;
    // The number that comes with a refusal is left unchecked; callers may rely on it only when the
    // flag is true.
    if (c.ok) {
      EXPECT_EQ(n, c.n) << c.id;
    }
  }
}

TEST(FormMapRules, AnswerKeepsOnlyAcceptedIntentsAndRolesInRange) {
  tasks::MapFormResponse answer;
  // "f3" is answered twice and the later answer, "last_name", wins. "f99" is out of range, "x3"
  // has the wrong prefix, and "Email" fails because intents are matched with their exact case.
  answer.Fields = {{"f0", "email"},     {"f99", "phone"},    {"x3", "city"},        {"f1", "favourite_colour"},
                   {"f2", "question"},  {"f3", "first_name"}, {"f3", "last_name"},   {"f4", "rm -rf"},
                   {"f5", "Email"}};
  answer.Controls = {{"c0", "next"}, {"c1", "cancel"}, {"c2", "other"}, {"c3", "submit"}, {"c9", "apply"}};
  // Ten fields and four controls were sent, so the lists have exactly those lengths whatever the
  // answer holds. "c9" is dropped for its position, although "apply" is an accepted role.
  auto [intents, roles] = readAnswer(answer, 10, 4);
  EXPECT_EQ(intents, (strings{"email", "", "question", "last_name", "", "", "", "", "", ""}));
  EXPECT_EQ(roles, (strings{"next", "", "other", "submit"}));

  // "question" and "other" are kept in the lists but name nothing in the map.
  std::vector<control> cs;
  // The lists carry no ids: position 3 of the intents belongs to the fourth control, here "e3".
  // The answer's "f3" therefore ends up under "e3" in the map.
  for (int i = 0; i < 10; ++i) cs.push_back(formField("e" + std::to_string(i), "text", ""));
  std::vector<pageControl> bs;
  for (int j = 0; j < 4; ++j) bs.push_back({.ID = "b" + std::to_string(j), .Text = "x", .Tag = "button"});
  stepMap m = mapOf(cs, bs, intents, roles);
  EXPECT_EQ(m.intents, (std::map<std::string, intent, std::less<>>{{"e0", "email"}, {"e3", "last_name"}}));
  EXPECT_EQ(m.roles, (std::map<std::string, std::string, std::less<>>{{"b0", "next"}, {"b3", "submit"}}));
}

// The key decides when a cached mapping is reused. Whatever changes the meaning of the positions
// has to change it, and whatever differs between two loads of the same form must not.
TEST(FormMapRules, KeyFollowsThePageShapeAndHost) {
  std::vector<control> cs = {formField("1", "text", "Email *"), formField("2", "select", "Country")};
  for (int i = 0; i < 40; ++i) cs[1].Options.push_back({.Label = "Option " + std::to_string(i)});
  std::vector<pageControl> bs = {{.ID = "9", .Text = "Continue", .Tag = "button"}};

  const std::string key = mapKey("site.test", cs, bs);
  // "site.test " is 10 characters long, so the whole key has 42.
  ASSERT_EQ(key.size(), std::string("site.test ").size() + 32);
  EXPECT_TRUE(key.starts_with("site.test "));
  // The search starts at position 10, behind the host and the blank, because the host holds
  // letters that are not hex digits.
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef", 10), std::string::npos) << key;

  // Markers and values are not part of the shape.
  std::vector<control> same = cs;
  same[0].ID = "77";
  same[0].Value = "typed";
  std::vector<pageControl> moved = bs;
  moved[0].ID = "78";
  moved[0].X = 400;
  // Cached lists refer to controls by position, so they stay usable when a reload hands out other
  // markers, the user has typed something or a button has moved.
  EXPECT_EQ(mapKey("site.test", same, moved), key);

  EXPECT_NE(mapKey("other.test", cs, bs), key);
  std::vector<control> fewer = cs;
  fewer[1].Options.pop_back();  // the 40th option counts, though only 15 are sent
  EXPECT_NE(mapKey("site.test", fewer, bs), key);
  std::vector<pageControl> renamed = bs;
  renamed[0].Text = "Submit";
  EXPECT_NE(mapKey("site.test", cs, renamed), key);
  // A page without any buttons or links is a shape of its own, not a wildcard.
  EXPECT_NE(mapKey("site.test", cs, {}), key);
  std::vector<control> other = cs;
  other[0].Placeholder = "you@example.com";
  EXPECT_NE(mapKey("site.test", other, bs), key);
}

// One field is asked about and the other only sent along, so the test shows both what each text
// looks like after cutting and what depends on being asked about.
TEST(FormMapRules, RequestCutsEveryTextAndListsWhatToMap) {
  control long_one = formField("7", "text", std::string(300, 'a'), "  Type here  ");
  long_one.Type = "email";
  // The brackets and the capital inside "firstName" both become word breaks, which gives
  // "applicant first Name" below.
  long_one.Name = "applicant[firstName]";
  long_one.Required = true;
  control select = formField("8", "select", "País");
  select.Type = "select";
  for (int i = 0; i < 40; ++i) select.Options.push_back({.Label = " Option " + std::to_string(i) + " "});
  std::vector<control> cs = {long_one, select};
  std::vector<pageControl> bs = {{.ID = "3", .Text = "  Next step  ", .Tag = "button", .Type = "button", .X = 10,
                                  .Y = 20, .W = 30, .H = 40, .InForm = true}};
  std::map<std::string, std::string, std::less<>> near = {{"7", "  " + std::string(200, 'n') + "  "}};

  // The order of trimming and cutting shows in the heading. Trimmed first, the 170 letters are cut
  // to 160; cut first, the two leading blanks would use up two places and leave 158. The near
  // text, with its own two blanks, tests the same.
  tasks::MapFormRequest r = mapRequest("  " + std::string(170, 'h'), cs, strings{"7"}, bs, near);
  EXPECT_EQ(r.Heading, std::string(160, 'h'));
  EXPECT_EQ(r.Want, (strings{"fields", "controls"}));
  ASSERT_EQ(r.Fields.size(), 2u);
  EXPECT_EQ(r.Fields[0].ID, "f0");
  EXPECT_EQ(r.Fields[0].Kind, "text");
  EXPECT_EQ(r.Fields[0].Type, "email");
  EXPECT_EQ(base::RuneCount(r.Fields[0].Label), 160u);
  EXPECT_EQ(r.Fields[0].Name, "applicant first Name");
  EXPECT_EQ(r.Fields[0].Placeholder, "Type here");
  EXPECT_EQ(r.Fields[0].Near, std::string(160, 'n'));
  EXPECT_TRUE(r.Fields[0].Required);
  EXPECT_EQ(r.Fields[1].ID, "f1");
  EXPECT_EQ(r.Fields[1].Type, "");  // the same as its kind
  EXPECT_EQ(r.Fields[1].Near, "");
  // All 40 options enter the cache key, but only the first 15 go into the request, trimmed.
  ASSERT_EQ(r.Fields[1].Options.size(), 15u);
  EXPECT_EQ(r.Fields[1].Options[0], "Option 0");
  ASSERT_EQ(r.Controls.size(), 1u);
  EXPECT_EQ(r.Controls[0].ID, "c0");
  EXPECT_EQ(r.Controls[0].Text, "Next step");
  EXPECT_TRUE(r.Controls[0].InForm);
  EXPECT_EQ(r.Controls[0].H, 40);

  // With nothing asked about, only the controls are to be mapped; with no page controls, only the
  // fields. The fields are passed in both calls, so it is the ask list that decides, not their
  // presence.
  EXPECT_EQ(mapRequest("", cs, {}, bs, {}).Want, strings{"controls"});
  EXPECT_EQ(mapRequest("", cs, strings{"7"}, {}, {}).Want, strings{"fields"});
}

// ---- The cache and its file.

class FormMapFile : public ::testing::Test {
 protected:
  // The path points into a folder "data" that does not exist yet. A test that puts an entry
  // without calling write first therefore also makes the cache create the folder.
  void SetUp() override {
    auto d = base::TempDir::Make("formmaps");
    ASSERT_TRUE(d) << d.error().Message();
    dir.emplace(std::move(*d));
    path = dir->Join("data/form-maps.json");
  }
  // Puts a prepared file where the cache looks for it. It must run before the first get or put of
  // a cache on this path, since the file is read only once.
  void write(const std::string& text) {
    ASSERT_TRUE(base::MkdirAll(dir->Join("data")));
    ASSERT_TRUE(base::WriteFileAtomic(path, text));
  }
  // Times are seconds from one fixed point, so a test can order entries by age with small numbers;
  // a negative one is older than at(0).
  static base::Time at(int64_t sec) { return base::Unix(1700000000 + sec, 0); }

  std::optional<base::TempDir> dir;
  std::string path;
};

TEST_F(FormMapFile, RoundTripThroughTheFile) {
  {
    FormMapCache c(path);
    EXPECT_FALSE(c.get("site.test abc").second);  // no file yet
    // The odd nanoseconds show whether the time keeps its full precision in the file, and the
    // empty intent whether blanks hold their place.
    c.put("site.test abc", {"email", "", "question"}, {"next", "other"}, base::Unix(1700000000, 123456789));
  }
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask removes the file type bits. The mapping file must be readable and writable by its
  // owner alone, and the folder below open to its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(dir->Join("data").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  auto text = base::ReadFile(path);
  ASSERT_TRUE(text);
  // This pins the file's format: member names, their order and no blanks between them. The literal
  // stops right after the quote that opens the time, so the time's spelling is left open here.
  EXPECT_NE(text->find(R"("site.test abc":{"fields":["email","","question"],"controls":["next","other"],"at":")"),
            std::string::npos)
      << *text;

  // The first cache is gone by now, so whatever this one finds can only come from the file.
  FormMapCache again(path);
  auto [e, found] = again.get("site.test abc");
  ASSERT_TRUE(found);
  EXPECT_EQ(e.Fields, (strings{"email", "", "question"}));
  EXPECT_EQ(e.Controls, (strings{"next", "other"}));
  EXPECT_TRUE(e.At.Equal(base::Unix(1700000000, 123456789)));
  EXPECT_FALSE(again.get("other.test abc").second);
}

TEST_F(FormMapFile, AFileOfAnotherMakeIsNotTrusted) {
  struct Case {
    const char* name;
    std::string text;
  };
  // Each text is wrong in a single way. In the last one a complete, valid object comes first, so a
  // reader that stopped after the first value would accept it.
  const Case cases[] = {
      {"not JSON", "{\"site.test k\": {\"fields\": [\"email\"]"},
      {"a list", R"([{"fields":["email"],"controls":[],"at":"2024-01-01T00:00:00Z"}])"},
      {"wrong member types", R"({"site.test k":{"fields":"email","controls":[],"at":"2024-01-01T00:00:00Z"}})"},
      {"a bad time", R"({"site.test k":{"fields":["email"],"controls":[],"at":"yesterday"}})"},
      {"trailing data", R"({"site.test k":{"fields":["email"],"controls":[],"at":"2024-01-01T00:00:00Z"}} x)"},
  };
  for (const Case& c : cases) {
    write(c.text);
    FormMapCache cache(path);
    // This get is what reads the file. A refused file is the same as an empty cache and causes no
    // error for the caller.
    EXPECT_FALSE(cache.get("site.test k").second) << c.name;
    // The next mapping rewrites the file whole, as a file of ours.
    cache.put("site.test new", {"city"}, {}, at(1));
    FormMapCache reread(path);
    EXPECT_TRUE(reread.get("site.test new").second) << c.name;
    // The old key must be missing from the rewritten file as well; otherwise content that was
    // refused once would return at the next start.
    EXPECT_FALSE(reread.get("site.test k").second) << c.name;
  }
}

// Values that are not accepted are blanked, not removed. Removing "drop_table" would move
// "question" from position 2 to 1 and give it to another field.
TEST_F(FormMapFile, OnlyAcceptedIntentsAndRolesSurviveLoading) {
  write(R"({
    "site.test a": {"fields": ["email", "drop_table", "question", "Email"], "controls": ["submit", "cancel", "other"],
                    "at": "2024-05-01T10:00:00.5+02:00"},
    "site.test b": {"fields": ["city"], "controls": [], "at": "2024-05-01T10:00:00Z", "extra": 1},
    "site.test long": {"fields": [)" +
        [] {
          // Builds 61 intents, one more than kMapFields allows, so the whole entry has to be
          // dropped at loading.
          std::string s;
          for (int i = 0; i < 61; ++i) s += (i ? ",\"email\"" : "\"email\"");
          return s;
        }() +
        R"(], "controls": [], "at": "2024-05-01T10:00:00Z"}
  })");
  FormMapCache cache(path);
  auto [a, found_a] = cache.get("site.test a");
  ASSERT_TRUE(found_a);
  EXPECT_EQ(a.Fields, (strings{"email", "", "question", ""}));
  EXPECT_EQ(a.Controls, (strings{"submit", "", "other"}));
  // 10:00:00.5 at two hours ahead of UTC is 08:00:00.5 UTC, the half second written as 500000000
  // nanoseconds.
  EXPECT_TRUE(a.At.Equal(base::Date(2024, 5, 1, 8, 0, 0, 500000000, base::Location::UTC())));
  auto [b, found_b] = cache.get("site.test b");
  ASSERT_TRUE(found_b);
  // The unknown member "extra" in this entry is ignored and does not make the file undecodable.
  EXPECT_EQ(b.Fields, strings{"city"});
  // More fields than one mapping can send: it could never be used.
  EXPECT_FALSE(cache.get("site.test long").second);
}

TEST_F(FormMapFile, TheOldestEntriesLeaveBeyondTheLimit) {
  // Loading a file that holds one entry too many.
  std::string text = "{";
  // The loop includes its upper bound, so it writes 2001 entries against a limit of 2000. Entry
  // 1000 gets second 0 while the others start at 10, so exactly that one must go, though it is
  // neither first nor last in the file.
  for (size_t i = 0; i <= kFormMapEntries; ++i) {
    if (i) text += ",";
    // Entry 1000 is the oldest.
    int64_t sec = i == 1000 ? 0 : static_cast<int64_t>(i) + 10;
    text += base::Sprintf(R"("h k%d":{"fields":[],"controls":[],"at":%q})", i,
                          base::FormatRFC3339Nano(at(sec).UTC()));
  }
  write(text + "}");
  {
    FormMapCache cache(path);
    EXPECT_FALSE(cache.get("h k1000").second);
    EXPECT_TRUE(cache.get("h k0").second);
    // The last index written equals the limit itself, because counting began at 0.
    EXPECT_TRUE(cache.get(base::Sprintf("h k%d", kFormMapEntries)).second);
  }

  // Putting one entry too many in a cache kept in memory.
  FormMapCache mem;
  // Fills the cache exactly to its limit, so nothing is evicted yet. Entry 7 is the oldest at -5,
  // followed by entry 0 at 0.
  for (size_t i = 0; i < kFormMapEntries; ++i) {
    mem.put(base::Sprintf("h m%d", i), {}, {}, at(i == 7 ? -5 : static_cast<int64_t>(i)));
  }
  EXPECT_TRUE(mem.get("h m7").second);
  // Entry 7 turns from the oldest into one of the newest while the count stays at 2000. The next
  // put makes 2001 and pushes out entry 0. Had the replacement counted as an addition, entry 1
  // would be gone too.
  mem.put("h m7", {}, {}, at(5000));  // replacing keeps the count
  mem.put("h new", {}, {}, at(6000));
  EXPECT_TRUE(mem.get("h m7").second);
  EXPECT_FALSE(mem.get("h m0").second);  // now the oldest
  EXPECT_TRUE(mem.get("h m1").second);
  EXPECT_TRUE(mem.get("h new").second);
}

TEST_F(FormMapFile, AFileThatCannotBeWrittenKeepsTheMappingInMemory) {
  write("{}");
  // The parent of this path is a regular file, so creating the folder fails whatever rights the
  // test runs with.
  FormMapCache cache(dir->Join("data/form-maps.json/inside.json"));  // its folder is a file
  cache.put("site.test k", {"email"}, {}, at(1));
  auto [e, found] = cache.get("site.test k");
  ASSERT_TRUE(found);
  EXPECT_EQ(e.Fields, strings{"email"});
  // The failed write must not have touched the file that stands in the way.
  EXPECT_EQ(*base::ReadFile(path), "{}");
}

// Every put rewrites the whole file, so a writer working from a stale copy would erase the entries
// of others. Four threads with 15 keys each must leave all 60 in the file, far below the eviction
// limit.
TEST_F(FormMapFile, RunsSharingTheCacheNeverLoseEachOthersMappings) {
  constexpr int kRuns = 4, kEach = 15;
  {
    FormMapCache cache(path);
    // Declared after the cache, so it is destroyed first: the threads are joined at the end of
    // this block while the cache still exists.
    std::vector<std::jthread> runs;
    for (int r = 0; r < kRuns; ++r) {
      // The run number is captured by value because the loop goes on changing it while the thread
      // runs.
      runs.emplace_back([&cache, r] {
        for (int i = 0; i < kEach; ++i) {
          const std::string key = base::Sprintf("site.test r%d-%d", r, i);
          cache.put(key, {"email"}, {"next"}, base::Now());
          EXPECT_TRUE(cache.get(key).second);
        }
      });
    }
  }
  // A fresh cache sees only the file, so a mapping that survived just in memory would show up as
  // lost here.
  FormMapCache reread(path);
  for (int r = 0; r < kRuns; ++r) {
    for (int i = 0; i < kEach; ++i) EXPECT_TRUE(reread.get(base::Sprintf("site.test r%d-%d", r, i)).second) << r << i;
  }
}

// ---- Pages in a real browser.

// A form mapper that records what it was asked and answers as set.
struct fakeMapper {
  // Guards the list of requests, which the mapper function fills and calls() reads. Tests read the
  // list directly only after mapStep has returned.
  std::mutex mu;
  std::vector<tasks::MapFormRequest> asked;
  tasks::MapFormResponse answer;
  std::optional<base::Error> fail;
  bool echo = false;  // answer "email" for every field and "next" for every control

  // The returned function keeps a pointer to this object, so the fake must outlive every context
  // that carries it.
  FormMapper fn() {
    return [this](const base::Context& ctx, const tasks::MapFormRequest& req) -> base::Result<tasks::MapFormResponse> {
      std::lock_guard lock(mu);
      asked.push_back(req);
      // Checked on every call: mapStep has to hand the mapper a context with a time limit,
      // whatever context it was given itself.
      EXPECT_TRUE(ctx.Deadline().has_value());
      // The request is recorded before this point, so failed calls count in calls() too.
      if (fail) return base::Fail(*fail);
      if (!echo) return answer;
      tasks::MapFormResponse r;
      for (const auto& f : req.Fields) r.Fields.push_back({f.ID, "email"});
      for (const auto& c : req.Controls) r.Controls.push_back({c.ID, "next"});
      return r;
    };
  }
  size_t calls() {
    std::lock_guard lock(mu);
    return asked.size();
  }
};

// Six of these elements are page controls: Continue, Send, Skip, Close, "Back to the job" and Save
// draft. The links in header, nav and footer, the link of more than 40 characters, the hidden
// button and the button without any text are left out. The form has two fields, and only the first
// lacks a readable label.
constexpr const char* kMapForm = R"(<!doctype html><html><body>
<header><a href="/home">Home</a></header>
<nav><a href="/jobs">Jobs</a></nav>
<h2>Apply now</h2>
<form id="apply">
  <section><p>Where can we reach you?</p><div><input name="contact_1" placeholder="Type here"></div></section>
  <label>Email <input type="email" name="email"></label>
  <button type="button">Continue</button>
  <button type="submit" disabled>Send</button>
  <span role="button" aria-disabled="true">Skip</span>
  <button type="button" style="display:none">Hidden</button>
  <button type="button" aria-label="Close"></button>
  <button type="button"></button>
</form>
<a href="/back">Back to the job</a>
<a href="/x">A link whose text is far longer than forty characters in all</a>
<input type="button" value="Save draft">
<footer><a href="/privacy">Privacy policy</a></footer>
</body></html>)";

class FormMapPage : public testing::OneTabSite {
 protected:
  struct step {
    cdp::Page page;
    std::vector<control> controls;
    std::vector<pageControl> buttons;
  };
  // Loads the form under the given host and reads its fields and page controls, giving a test the
  // lists that mapStep expects.
  step open(const std::string& host) {
    step s{.page = Served("/form", kMapForm, host)};
    auto cs = discover(ctx_, s.page, nullptr, {.Root = "#apply"});
    // An expectation, not an assertion, because the assertion macros return without a value and
    // can't be used in a function that returns one. On failure the step goes back with no
    // controls.
    EXPECT_TRUE(cs) << cs.error().Message();
    if (cs) s.controls = *cs;
    s.buttons = pageControls(ctx_, s.page, "#apply");
    return s;
  }
  // Each call builds a new run state, so the cache passed in is all that two runs share. A null
  // mapper leaves the context without one, which is not the same as a mapper that fails.
  base::Context run(FormMapper mapper, std::shared_ptr<FormMapCache> cache) {
    auto rs = std::make_shared<runState>();
    rs->maps = std::move(cache);
    base::Context c = base::WithValue(ctx_, runKey, runStatePtr(rs));
    c = WithProgress(c, [this](const std::string& stage, const std::string& detail) {
      std::lock_guard lock(mu);
      reported.push_back(stage + ": " + detail);
    });
    return mapper ? WithFormMapper(c, std::move(mapper)) : c;
  }
  std::mutex mu;
  strings reported;
};

TEST_F(FormMapPage, PageControlsAreTheButtonsAndLinksAUserWouldPress) {
  cdp::Page p = Served("/controls", kMapForm);
  struct Want {
    std::string text, tag;
    bool inForm, disabled;
  };
  const std::vector<Want> want = {{"Continue", "button", true, false},  {"Send", "button", true, true},
                                  {"Skip", "span", true, true},         {"Close", "button", true, false},
                                  {"Back to the job", "a", false, false}, {"Save draft", "input", false, false}};
  // The empty and the unmatched selector give the same six controls in the same order, since the
  // form's controls come first in the document anyway. Only InForm differs: without a root nothing
  // counts as inside.
  for (const std::string root : {"#apply", "", "#missing"}) {
    std::vector<pageControl> got = pageControls(ctx_, p, root);
    ASSERT_EQ(got.size(), want.size()) << root;
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].Text, want[i].text) << root << " " << i;
      EXPECT_EQ(got[i].Tag, want[i].tag) << got[i].Text;
      EXPECT_EQ(got[i].InForm, want[i].inForm && root == "#apply") << got[i].Text << " " << root;
      EXPECT_EQ(got[i].Disabled, want[i].disabled) << got[i].Text;
      EXPECT_FALSE(got[i].ID.empty());
      EXPECT_GT(got[i].W, 0);
      EXPECT_GT(got[i].H, 0);
    }
    EXPECT_EQ(got[2].Role, "button");
    EXPECT_EQ(got[0].Type, "button");
  }
  // The marker it gave reaches the element again.
  std::vector<pageControl> got = pageControls(ctx_, p, "#apply");
  // The ids are only useful if the marker is really set on the element, so the page is asked for
  // it by attribute.
  auto text = p.Evaluate(ctx_, "document.querySelector('[data-zt-id=\"" + got[0].ID + "\"]').textContent");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "Continue");

  // A form whose buttons come first, with more than thirty: the first thirty,
  // the form's own first, each text cut to 80 characters.
  std::string many = "<a href=/top>Top of the page</a><form id=f>";
  // "Button 0 " and 90 letters make 99 characters, which the script has to cut to 80.
  for (int i = 0; i < 40; ++i) many += base::Sprintf("<button type=button>Button %d %s</button>", i, std::string(90, 'x'));
  cdp::Page q = Page(many + "</form>");
  // The link stands before the form in the document, but the form's 40 buttons are taken first and
  // use up all 30 places, so it does not appear.
  got = pageControls(ctx_, q, "#f");
  ASSERT_EQ(got.size(), 30u);
  EXPECT_TRUE(got[0].Text.starts_with("Button 0 "));
  EXPECT_EQ(base::RuneCount(got[0].Text), 80u);
  EXPECT_TRUE(got[29].Text.starts_with("Button 29 "));

  // A page that cannot run the script gives nothing.
  base::WithCancelResult gone = base::WithCancel(ctx_);
  // On a cancelled context the call to the page fails, and the reader has to turn that into an
  // empty list.
  gone.cancel();
  EXPECT_TRUE(pageControls(gone.ctx, p, "#apply").empty());
}

TEST_F(FormMapPage, NearTextIsTheNearestTextBeforeAField) {
  // The walk looks at the field and three ancestors. For n3 the heading is beside the second
  // ancestor and is found; for n4 it is beside the fourth and is not. In n2 the label is passed
  // over in favour of the paragraph one level up. For n5 the last 160 of 203 characters remain,
  // the end being nearest to the field.
  cdp::Page p = Page(R"(
    <div><span>Your e-mail</span><input data-zt-id="n1"></div>
    <section><p>Section intro</p><div><label for="x">Full name</label><input id="x" data-zt-id="n2"></div></section>
    <section><h3>Phone</h3><div><div><input data-zt-id="n3"></div></div></section>
    <section><h3>Too far</h3><div><div><div><span><input data-zt-id="n4"></span></div></div></div></section>
    <div><p>)" + std::string(200, 'a') + R"(END</p><input data-zt-id="n5"></div>
    <div><span id="lb">Named by</span><input aria-labelledby="lb" data-zt-id="n6"></div>
    <div><span></span><svg aria-label="Calendar"></svg><input data-zt-id="n7"></div>)");
  // No element carries n9, which still yields an entry. In n6 the span is the field's own label,
  // so the walk goes up and reads the whole block before it, the one around n5.
  auto near = nearTexts(ctx_, p, strings{"n1", "n2", "n3", "n4", "n5", "n6", "n7", "n9"});
  EXPECT_EQ(near, (std::map<std::string, std::string, std::less<>>{{"n1", "Your e-mail"},
                                                                    {"n2", "Section intro"},
                                                                    {"n3", "Phone"},
                                                                    {"n4", ""},
                                                                    {"n5", std::string(157, 'a') + "END"},
                                                                    // its label skipped, the walk goes up
                                                                    {"n6", std::string(157, 'a') + "END"},
                                                                    {"n7", "Calendar"},
                                                                    {"n9", ""}}));
  EXPECT_TRUE(nearTexts(ctx_, p, {}).empty());
}

TEST_F(FormMapPage, PageHostIsTheLowerCaseHostWithoutPort) {
  cdp::Page p = Served("/host", "<p>hi</p>", "Site.Test");
  EXPECT_EQ(pageHost(ctx_, p), "site.test");
  EXPECT_EQ(pageHost(ctx_, Tab()), "");  // about:blank has no host
}

TEST_F(FormMapPage, MapsOnceAndCachesPerPageShapeAndHost) {
  auto dir = base::TempDir::Make("formmaps");
  ASSERT_TRUE(dir);
  auto cache = std::make_shared<FormMapCache>(dir->Join("form-maps.json"));
  fakeMapper mapper;
  step s = open("site.test");
  ASSERT_EQ(s.controls.size(), 2u);
  ASSERT_EQ(s.buttons.size(), 6u);
  // Only two fields are sent, so "f7" points past the end and is dropped.
  mapper.answer.Fields = {{"f0", "email"}, {"f1", "question"}, {"f7", "city"}};
  // The roles arrive out of order and with gaps; the id, not the place in the answer, says which
  // control is meant.
  mapper.answer.Controls = {{"c0", "next"}, {"c3", "cancel"}, {"c5", "other"}, {"c1", "submit"}};

  // Only the first field is asked about. The second still goes into the request as context, but
  // without a near text.
  const strings ask = {s.controls[0].ID};
  base::Context c = run(mapper.fn(), cache);
  stepMap m = mapStep(c, s.page, "  Apply now ", s.controls, ask, s.buttons);
  ASSERT_EQ(mapper.calls(), 1u);
  const tasks::MapFormRequest& req = mapper.asked[0];
  EXPECT_EQ(req.Heading, "Apply now");
  EXPECT_EQ(req.Want, (strings{"fields", "controls"}));
  ASSERT_EQ(req.Fields.size(), 2u);
  EXPECT_EQ(req.Fields[0].ID, "f0");
  EXPECT_EQ(req.Fields[0].Placeholder, "Type here");
  EXPECT_EQ(req.Fields[0].Name, "contact 1");
  EXPECT_EQ(req.Fields[0].Near, "Where can we reach you?");
  EXPECT_EQ(req.Fields[1].ID, "f1");
  EXPECT_EQ(req.Fields[1].Label, "Email");
  EXPECT_EQ(req.Fields[1].Near, "");  // not asked about
  ASSERT_EQ(req.Controls.size(), 6u);
  EXPECT_EQ(req.Controls[0].ID, "c0");
  EXPECT_EQ(req.Controls[0].Text, "Continue");
  EXPECT_TRUE(req.Controls[0].InForm);
  // The fifth control is the link "Back to the job", the first one outside the form.
  EXPECT_FALSE(req.Controls[4].InForm);
  // The second field was answered "question", which is cached but gives no entry here.
  EXPECT_EQ(m.intents, (std::map<std::string, intent, std::less<>>{{s.controls[0].ID, "email"}}));
  EXPECT_EQ(m.roles, (std::map<std::string, std::string, std::less<>>{{s.buttons[0].ID, "next"},
                                                                      {s.buttons[1].ID, "submit"}}));
  EXPECT_EQ(reported, strings{"filling: reading the form"});

  // The same form on the same host: the cache answers, nobody is asked and
  // nothing is reported.
  step again = open("site.test");
  // The heading is empty this time and was "Apply now" before. It is no part of the key, so the
  // cache still answers.
  stepMap hit = mapStep(run(mapper.fn(), cache), again.page, "", again.controls, strings{again.controls[0].ID},
                        again.buttons);
  EXPECT_EQ(mapper.calls(), 1u);
  EXPECT_EQ(reported.size(), 1u);
  EXPECT_EQ(hit.intents.size(), 1u);
  // The intent is read from the only entry, not looked up by the first page's id, because markers
  // need not be the same after another load.
  EXPECT_EQ(hit.intents.begin()->second, "email");
  EXPECT_EQ(hit.roles.size(), 2u);

  // The same form on another host is a miss.
  step elsewhere = open("other.test");
  (void)mapStep(run(mapper.fn(), cache), elsewhere.page, "", elsewhere.controls, {}, elsewhere.buttons);
  // Nothing was asked about here, yet the mapper is still called, because the page controls need
  // roles as well.
  EXPECT_EQ(mapper.calls(), 2u);
  EXPECT_EQ(mapper.asked[1].Want, strings{"controls"});

  // The file holds both mappings for the next start.
  FormMapCache reread(dir->Join("form-maps.json"));
  auto [e, found] = reread.get(mapKey("site.test", s.controls, s.buttons));
  ASSERT_TRUE(found);
  EXPECT_EQ(e.Fields, (strings{"email", "question"}));
  // All six controls have a place in the cached list. "c3" came back as "cancel", which is not
  // accepted, and "c2" and "c4" were not answered, so those three are blank.
  EXPECT_EQ(e.Controls, (strings{"next", "submit", "", "", "", "other"}));
  EXPECT_TRUE(reread.get(mapKey("other.test", elsewhere.controls, elsewhere.buttons)).second);
}

TEST_F(FormMapPage, WithoutAnAnswerTheStepFillsByItsOwnRules) {
  step s = open("site.test");
  auto cache = std::make_shared<FormMapCache>();
  const strings ask = {s.controls[0].ID};

  // No mapper in the context.
  stepMap none = mapStep(run(nullptr, cache), s.page, "", s.controls, ask, s.buttons);
  // An empty map is the only sign of a missing mapper: no error reaches the caller, and no
  // progress is reported since nobody was asked.
  EXPECT_TRUE(none.intents.empty());
  EXPECT_TRUE(none.roles.empty());
  EXPECT_TRUE(reported.empty());

  // A mapper that fails: nothing is cached, so the next run asks again.
  fakeMapper failing;
  failing.fail = base::Error::New("the AI is busy");
  stepMap failed = mapStep(run(failing.fn(), cache), s.page, "", s.controls, ask, s.buttons);
  EXPECT_TRUE(failed.intents.empty());
  EXPECT_TRUE(failed.roles.empty());
  // Caching a failure would pin an empty mapping to this page shape and keep later runs from
  // asking again.
  EXPECT_FALSE(cache->get(mapKey("site.test", s.controls, s.buttons)).second);
  (void)mapStep(run(failing.fn(), cache), s.page, "", s.controls, ask, s.buttons);
  EXPECT_EQ(failing.calls(), 2u);

  // A run without a cache still asks, every time.
  fakeMapper plain;
  plain.echo = true;
  // This context has no run state at all, so mapStep must cope without a cache and without
  // progress reporting.
  base::Context bare = WithFormMapper(ctx_, plain.fn());
  // One field was asked about, but both get an intent: the answer is used for each field sent, not
  // just for those in the ask list.
  EXPECT_EQ(mapStep(bare, s.page, "", s.controls, ask, s.buttons).intents.size(), 2u);
  EXPECT_EQ(mapStep(bare, s.page, "", s.controls, ask, s.buttons).roles.size(), 6u);
  EXPECT_EQ(plain.calls(), 2u);
}

TEST_F(FormMapPage, OneMappingConsidersSixtyFieldsAndThirtyControls) {
  cdp::Page p = Served("/big", "<p>A long form</p>");
  std::vector<control> cs;
  strings ask;
  // All 75 fields are asked about, so it is the limit of 60 and not the ask list that bounds the
  // request.
  for (int i = 0; i < 75; ++i) {
    cs.push_back(formField("m" + std::to_string(i), "text", "Field " + std::to_string(i)));
    ask.push_back(cs.back().ID);
  }
  std::vector<pageControl> bs;
  for (int j = 0; j < 40; ++j) bs.push_back({.ID = "b" + std::to_string(j), .Text = "B" + std::to_string(j), .Tag = "button"});
  auto cache = std::make_shared<FormMapCache>();
  fakeMapper mapper;
  mapper.echo = true;
  stepMap m = mapStep(run(mapper.fn(), cache), p, "", cs, ask, bs);
  ASSERT_EQ(mapper.calls(), 1u);
  EXPECT_EQ(mapper.asked[0].Fields.size(), 60u);
  EXPECT_EQ(mapper.asked[0].Controls.size(), 30u);
  EXPECT_EQ(m.intents.size(), 60u);
  // The first 60 are m0 to m59, so m59 is the last one mapped and m60 the first left out.
  EXPECT_FALSE(m.intents.contains("m60"));
  EXPECT_TRUE(m.intents.contains("m59"));
  EXPECT_EQ(m.roles.size(), 30u);
  EXPECT_FALSE(m.roles.contains("b30"));

  // The key is over the considered ones only.
  const std::string key = mapKey("site.test", std::span(cs).first(60), std::span(bs).first(30));
  // Found under the key of the first 60 fields and 30 controls, so a form that differs only beyond
  // them shares this mapping.
  auto [e, found] = cache->get(key);
  ASSERT_TRUE(found);
  EXPECT_EQ(e.Fields.size(), 60u);
  EXPECT_EQ(e.Controls.size(), 30u);

  // An entry that no longer fits the page (a file edited by hand) is a miss
  // and is replaced.
  cache->put(key, {"email"}, {}, base::Now());
  (void)mapStep(run(mapper.fn(), cache), p, "", cs, ask, bs);
  // The cached lists hold one intent and no roles where 60 and 30 are needed. Used by position
  // they would leave the rest unmapped, so mapStep asks again.
  EXPECT_EQ(mapper.calls(), 2u);
  EXPECT_EQ(cache->get(key).first.Fields.size(), 60u);
}

// Runs the whole path: the filler finds the box unclear, fetches the page controls, has the step
// mapped, fills the box by the mapped intent and reports that the adapter's labels did not help.
TEST_F(FormMapPage, TheStepFillerUsesTheMapForFieldsItCannotRead) {
  cdp::Page p = Served("/step", R"(<form id="apply">
      <div><input id="box" name="contact_1" placeholder="Type here"></div>
      <label>Portfolio <input id="pf"></label>
      <button type="button">Continue</button></form>)");
  fakeMapper mapper;
  mapper.answer.Fields = {{"f0", "email"}};
  mapper.answer.Controls = {{"c0", "next"}};
  // The test keeps its own pointer to the run state, so it can change the adapter later and the
  // context built from it sees the change.
  auto rs = std::make_shared<runState>();
  rs->adapter = "acme";
  rs->step = 2;
  std::vector<Breakage> reports;
  base::Context c = WithFormMapper(base::WithValue(ctx_, runKey, runStatePtr(rs)), mapper.fn());
  c = WithBreakageReporter(c, [&](const Breakage& b) { reports.push_back(b); });

  Applicant a;
  a.Profile.Basics.Email = "maria@example.com";
  filler f = newFiller(c, p, nullptr, false, {.Root = "#apply"}, a);
  f.FieldMin = base::Millisecond;
  f.FieldMax = 2 * base::Millisecond;
  f.settleFor = base::Second;
  // The filler gets the page controls through this callback. It holds the context and the page by
  // reference, so both must outlive the filler.
  f.needControls = [&] { return pageControls(c, p, "#apply"); };
  base::Status st = f.fillStep(c);
  ASSERT_TRUE(st) << st.error().Message();

  ASSERT_EQ(mapper.calls(), 1u);
  EXPECT_EQ(mapper.asked[0].Want, (strings{"fields", "controls"}));
  filledFields got = f.result();
  ASSERT_FALSE(got.Fields.empty());
  // The classifier alone had nothing to go on for this box; the intent comes from the AI's answer
  // for "f0" and selects the profile's e-mail address as the value.
  EXPECT_EQ(got.Fields[0].Intent, "email");
  EXPECT_EQ(got.Fields[0].Value, "maria@example.com");
  auto v = p.Evaluate(ctx_, "document.getElementById('box').value");
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, "maria@example.com");
  // The roles stay with the filler after the step, keyed by the buttons' markers, so the code that
  // looks for the next button can use them.
  ASSERT_EQ(f.roles.roles.size(), 1u);
  EXPECT_EQ(f.roles.roles.begin()->second, "next");

  // The adapter's labels no longer read: reported once, with what the AI
  // mapped.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].Host, "site.test");
  EXPECT_EQ(reports[0].Step, 2);
  EXPECT_EQ(reports[0].What, "field labels");
  EXPECT_EQ(reports[0].Tried, "the classifier");
  EXPECT_EQ(reports[0].Fallback, "AI mapping");
  // The outline closes with the mapped intent and the field it went to. The box has no label, so
  // its placeholder names it.
  EXPECT_TRUE(reports[0].Outline.ends_with("mapped: email \"Type here\"")) << reports[0].Outline;
  EXPECT_NE(reports[0].Outline.find("button button \"Continue\" in-form"), std::string::npos) << reports[0].Outline;

  // The generic adapter has no labels of its own to break.
  rs->adapter = "generic";
  // Forgets what this run has reported. Otherwise the silence checked below could come from the
  // once-only rule and would prove nothing about the generic adapter.
  rs->reported.clear();
  filler g = newFiller(c, p, nullptr, false, {.Root = "#apply"}, a);
  g.settleFor = base::Second;
  g.FieldMin = base::Millisecond;
  g.FieldMax = 2 * base::Millisecond;
  ASSERT_TRUE(g.fillStep(c));
  // Still the single report from the first filler; the second added none.
  EXPECT_EQ(reports.size(), 1u);
}

}  // namespace
}  // namespace kestrova::apply
