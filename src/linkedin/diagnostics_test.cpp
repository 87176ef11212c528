// Page diagnostics: the scrubbing rules, the outline of a real page in
// headless Chromium, and the folder of saved records with its export.
#include "linkedin/diagnostics.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "linkedin/assist.h"
#include "linkedin/reader_testing.h"

namespace kestrova::linkedin {
namespace {

// One row of the three tables below: the input and the exact text the scrubber must give, compared
// whole so that leftovers on either side fail the row.
struct scrubCase {
  std::string in;
  std::string want;
};

// Lengths in the expected values count characters after runs of blanks are collapsed, not bytes:
// "Zoë  Ångström" with its two blanks is 3 + 1 + 8 = 12. A label is kept only when nothing but
// filler and shapes stands beside it, so "Ana has 12 followers" falls back to its 20 characters
// although "followers" is known.
TEST(ScrubText, KeepsOnlyLinkedInWordsLabelsAndNumberShapes) {
  const std::vector<scrubCase> cases = {
      {"", ""},
      {"   ", ""},
      // A person's name is reduced to its length.
      {"Ana Souza", "[9 chars]"},
      {"Zoë  Ångström", "[12 chars]"},
      // Labels with their numbers, in the three languages, digits made 9.
      {"1,234 profile views", "9,999 profile views"},
      {"Profile views: 31", "profile views: 99"},
      {"Visualizações do perfil 57", "visualizacoes do perfil 99"},
      {"500+ connections", "999+ connections"},
      {"Impresiones de publicaciones en los últimos 7 días 12", "impresiones de publicaciones en los ultimos 9 dias 99"},
      {"Seguidores", "seguidores"},
      // A label beside a word that is neither filler nor shape is not kept.
      {"Ana has 12 followers", "[20 chars]"},
      // Shapes: digits, blanks, signs and arrows.
      {"1 / 20 →", "9 / 99 →"},
      {"3.4K", "9.9k"},
      // A percentage change alone is removed by the normalisation.
      {"12%", "[3 chars]"},
      // What the changes leave is judged as a number: zeros read within
      // bounds keep their shape, written as nines past the largest count.
      {"3%40%" + std::string(26, '0') + "K", std::string(26, '9') + "k"},
      // Page words keep their trailing colon or full stop, lower-cased.
      {"ANALYTICS & TOOLS:", "analytics & tools:"},
      {"Análises e ferramentas.", "analises e ferramentas."},
      {"Dashboard", "dashboard"},
      {"Save", "[4 chars]"},
  };
  // The input is printed on failure because the rows share one line of code.
  for (const auto& c : cases) EXPECT_EQ(scrubText(c.in), c.want) << c.in;
}

// The same words in a short text would be kept as a label with its number. Here "followers " gives
// 10 characters and the digits 80, so the answer must be "[90 chars]"; size() may stand for the
// character count because the text is plain ASCII.
TEST(ScrubText, LongTextsAreNotSearchedForLabels) {
  std::string padded = "followers " + std::string(80, '1');
  EXPECT_EQ(scrubText(padded), "[" + std::to_string(padded.size()) + " chars]");
}

// The identifier rows pin the limit from both sides: 160 characters pass unchanged and 161 become
// the ellipsis. Digits are replaced one for one, so "field42name7" keeps its length, while a
// member identifier collapses to "*" whatever its length.
TEST(ScrubIdentAndPath, Table) {
  const std::vector<scrubCase> idents = {
      {"urn:li:fsd_profile:ACoAAB123", "urn:li:fsd_profile:*"},
      {"urn:li:member:12345", "urn:li:member:*"},
      {"ember-ACwAAAbc_d-9 tail", "ember-ACw* tail"},
      {"field42name7", "field99name9"},
      {std::string(161, 'a'), "…"},
      {std::string(160, 'a'), std::string(160, 'a')},
  };
  for (const auto& c : idents) EXPECT_EQ(scrubIdent(c.in), c.want) << c.in;
  // Which segment is masked depends on the one before it. In "/in/company/acme/" the word
  // "company" is masked as what follows "in", and still causes "acme" to be masked after it. Ten
  // digits in a row become nines but the three of "/feed/123/" stay, and an address with a host
  // but no path gives "/" while an empty one stays empty.
  const std::vector<scrubCase> paths = {
      {"", ""},
      {"https://www.linkedin.com/in/jane-doe/details/?x=1#f", "/in/*/details/"},
      {"/in/me/", "/in/me/"},
      {"/company/12345/", "/company/*/"},
      {"/school/usp/people/", "/school/*/people/"},
      {"/in/company/acme/", "/in/*/*/"},
      {"/jobs/view/3812345678/", "/jobs/view/9999999999/"},
      {"/jobs/view/senior-go-3812345678/", "/jobs/view/senior-go-9999999999/"},
      {"/feed/123/", "/feed/123/"},
      {"/a/" + std::string(61, 'z'), "/a/…"},
      {"https://host", "/"},
      {"/dashboard/", "/dashboard/"},
  };
  for (const auto& c : paths) EXPECT_EQ(scrubPath(c.in), c.want) << c.in;
}

TEST(AllLabels, LongestFirstWithEveryStatistic) {
  const auto& labels = allLabels();
  ASSERT_FALSE(labels.empty());
  // Neighbours are compared by characters rather than bytes, and equal lengths are allowed in
  // either order.
  for (size_t i = 1; i < labels.size(); i++) {
    EXPECT_GE(base::RuneCount(labels[i - 1]), base::RuneCount(labels[i])) << labels[i];
  }
  // The labels are looked up in their folded form, "conexoes" without its tilde, which is the form
  // knownText expects too.
  for (const char* l : {"profile views", "search appearances", "impressions", "conexoes", "followers"}) {
    EXPECT_NE(std::find(labels.begin(), labels.end(), l), labels.end()) << l;
    EXPECT_TRUE(knownText(l)) << l;
  }
  EXPECT_FALSE(knownText("save"));
  EXPECT_TRUE(isShape("+9 / -3 ↑"));
  EXPECT_FALSE(isShape(""));
  EXPECT_FALSE(isShape("9 k"));
}

// The raw answer imitates what the page script reports, with one entry that is no object. The
// known words are passed already folded, so "  Send  now " has to be folded and its blanks
// collapsed before it can match.
TEST(ScrubOutline, TreatsEveryNodeAndRefusesAShapelessAnswer) {
  auto raw = json::Value::parse(R"({
    "url": "https://www.linkedin.com/in/ana-souza/?trk=x",
    "cut": true,
    "nodes": [
      {"d": 0, "t": "body"},
      {"d": 1, "t": "button", "x": "  Send  now ", "label": "Invite Ana Souza", "id": "ember42",
       "name": "urn:li:member:777", "type": "button", "ph": "Add a note",
       "c": ["artdeco-button", "short", ")" + std::string(61, 'c') + R"("]},
      {"d": 1, "t": "a", "href": "https://www.linkedin.com/company/4242/about/?x", "x": "Acme"},
      "not a node"
    ]})");
  auto o = scrubOutline(raw, {"send now", "add a note"});
  ASSERT_TRUE(o) << o.error().Message();
  EXPECT_EQ(o->Path, "/in/*/");
  EXPECT_TRUE(o->Cut);
  // Four entries give three nodes because the bare string is dropped. The check is an ASSERT since
  // the lines below index into the list.
  ASSERT_EQ(o->Nodes.size(), 3u);
  const OutlineNode& b = o->Nodes[1];
  EXPECT_EQ(b.Text, "send now");
  // "Invite Ana Souza" is not a known word, so only its length is left: 6 + 1 + 3 + 1 + 5 = 16.
  EXPECT_EQ(b.Label, "[16 chars]");
  EXPECT_EQ(b.Placeholder, "add a note");
  EXPECT_EQ(b.ID, "ember99");
  EXPECT_EQ(b.Name, "urn:li:member:*");
  // The third class name is 61 characters long and is dropped whole, not shortened; the other two
  // keep their order.
  EXPECT_EQ(b.Class, (std::vector<std::string>{"artdeco-button", "short"}));
  EXPECT_EQ(o->Nodes[2].Href, "/company/*/about/");
  EXPECT_EQ(o->Nodes[2].Text, "[4 chars]");

  // An answer that is not an object, or whose nodes are not a list, is an error and not an empty
  // outline, so a broken script answer cannot pass for an empty page.
  EXPECT_FALSE(scrubOutline(json::Value::array(), {}));
  EXPECT_FALSE(scrubOutline(json::Value::parse(R"({"nodes": 3})"), {}));
}

// ---- the outline of a real page ----

class OutlinePageTest : public testing::ReaderTest {
 protected:
  // Opens a tab of its own for each capture and hands the capture's result back unchecked, so the
  // tab is closed after a failed capture as well as after a good one.
  base::Result<Outline> outlineOf(const std::string& path) {
    auto page = browser_->NewPage(ctx_);
    if (!page) return base::Fail(page.error());
    if (auto st = page->Navigate(ctx_, At(path)); !st) return base::Fail(st.error());
    auto o = captureOutline(*page, assistWords());
    (void)browser_->CloseTarget(ctx_, page->TargetID());  // the suite's browser goes at its end anyway
    return o;
  }
};

// The 3000 spans alone exceed the limit of 2500, so the list must stop at exactly that many nodes
// and say so in Cut.
TEST_F(OutlinePageTest, ALargePageIsCutAtItsLimit) {
  std::string body = "<main>";
  for (int i = 0; i < 3000; i++) body += "<span>Ana " + std::to_string(i) + "</span>";
  body += "</main>";
  Page("/large/", body);
  auto o = outlineOf("/large/");
  ASSERT_TRUE(o) << o.error().Message();
  EXPECT_TRUE(o->Cut);
  EXPECT_EQ(static_cast<int64_t>(o->Nodes.size()), kOutlineLimit);
  // Reaching the limit must not let raw text through: each "Ana N" has to be scrubbed in the nodes
  // that were kept.
  for (const auto& n : o->Nodes) EXPECT_EQ(n.Text.find("Ana"), std::string::npos) << n.Text;
}

// The 250-character paragraph is expected as "[200 chars]", which shows that a long text is
// shortened to 200 before its length is written.
TEST_F(OutlinePageTest, ASmallPageKeepsStructureAndDropsPersonalTexts) {
  std::string long_text(250, 'x');
  Page("/in/ana-souza/",
       "<main><div role=\"dialog\" id=\"artdeco-modal-1\" data-view-name=\"invite\">"
       "<p>" + long_text + "</p>"
       "<textarea name=\"message\" placeholder=\"Ex: We know each other from…\"></textarea>"
       "<div contenteditable=\"true\"><p>typed</p></div>"
       "<script>var secret = 1;</script><svg><path d=\"M0\"></path></svg>"
       "<a href=\"/in/bruno-lima/?miniProfileUrn=abc\">Bruno Lima</a>"
       "<span style=\"display:none\">Hidden</span></div></main>");
  auto o = outlineOf("/in/ana-souza/");
  ASSERT_TRUE(o) << o.error().Message();
  EXPECT_EQ(o->Path, "/in/*/");
  EXPECT_FALSE(o->Cut);
  // The checks inside the loop run only for nodes that are present. Each flag records that its
  // node was met, so a missing dialog or link fails the last line instead of passing unnoticed.
  bool dialog = false, area = false, editable = false, link = false, hidden = false, cut_text = false;
  for (const auto& n : o->Nodes) {
    EXPECT_NE(n.Tag, "script");
    EXPECT_NE(n.Tag, "path");
    if (n.Role == "dialog") {
      dialog = true;
      EXPECT_EQ(n.ID, "artdeco-modal-9");
      EXPECT_EQ(n.View, "invite");
    }
    if (n.Tag == "textarea") {
      area = true;
      EXPECT_EQ(n.Name, "message");
      EXPECT_EQ(n.Placeholder.front(), '[');
    }
    if (n.Editable) editable = true;
    if (n.Tag == "a") {
      link = true;
      EXPECT_EQ(n.Href, "/in/*/");
      // "Bruno Lima" is 4 + 1 + 5 characters, and the link loses both its name and its query.
      EXPECT_EQ(n.Text, "[10 chars]");
    }
    if (n.Tag == "span" && n.Hidden) hidden = true;
    if (n.Text == "[200 chars]") cut_text = true;
  }
  EXPECT_TRUE(dialog && area && editable && link && hidden && cut_text);
}

// ---- the folder ----

Diagnostic record(const std::string& what, const base::Time& at) {
  // The other fields keep their defaults, which is why later tests find null lists. The value
  // "missing" given to Problem is separate from the record's own "missing" field.
  Diagnostic d;
  d.At = at;
  d.What = what;
  d.Problem = "missing";
  return d;
}

// Gives bare file names in the sorted order of diagnosticFiles, so that whole lists can be
// compared without the temporary folder's path.
std::vector<std::string> names(const std::string& dir) {
  std::vector<std::string> out;
  for (const std::string& p : diagnosticFiles(dir)) out.push_back(std::filesystem::path(p).filename().string());
  return out;
}

TEST(SaveDiagnostic, NameModesAndIndentedRecord) {
  auto tmp = base::TempDir::Make("diag");
  ASSERT_TRUE(tmp);
  const std::string dir = tmp->Join("diagnostics");
  base::Time at = base::Unix(1767225600, 42'000'000).In(base::FixedZone("", -3 * 3600));  // 2026-01-01 00:00 UTC
  Diagnostic d = record("stats", at);
  d.Found = std::vector<std::string>{"followers"};
  auto path = SaveDiagnostic(dir, d);
  ASSERT_TRUE(path) << path.error().Message();
  // The name uses the wall clock of the record's zone: midnight UTC less three hours falls on the
  // evening before, in the previous year. The 42,000,000 nanoseconds become 42 milliseconds,
  // padded to "042".
  EXPECT_EQ(std::filesystem::path(*path).filename().string(), "linkedin-stats-20251231-210000.042.json");
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(path->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto text = base::ReadFile(*path);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("{\n \"at\": \"2025-12-31T21:00:00.042-03:00\",\n \"what\": \"stats\""), std::string::npos)
      << *text;
  // A list that was never set is written as null, not as an empty list.
  EXPECT_NE(text->find("\"missing\": null"), std::string::npos);
  EXPECT_NE(text->find("\"found\": [\n  \"followers\"\n ]"), std::string::npos);
  Diagnostic back;
  ASSERT_TRUE(json::Unmarshal(*text, back));
  // Equal compares the instant, so the test does not depend on how the zone is represented after
  // reading back.
  EXPECT_TRUE(back.At.Equal(at));

  Diagnostic bad = record("../escape", at);
  // The kind holds both a slash and "..", and is refused before anything is written, so the folder
  // still has its one record.
  EXPECT_FALSE(SaveDiagnostic(dir, bad));
  EXPECT_EQ(names(dir).size(), 1u);
}

TEST(SaveDiagnostic, KeepsTheFiveNewestWhateverTheirKind) {
  auto tmp = base::TempDir::Make("diag");
  ASSERT_TRUE(tmp);
  const std::string dir = tmp->Join("diagnostics");
  base::Time t0 = base::Unix(1767225600, 0).UTC();
  for (int i = 0; i < 5; i++) ASSERT_TRUE(SaveDiagnostic(dir, record("stats", t0.Add(i * base::Minute))));
  // A new assistant record sorts first by name but is the newest: it stays,
  // and the oldest statistics record goes.
  auto fresh = SaveDiagnostic(dir, record("assist-invite", t0.Add(10 * base::Minute)));
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(base::Exists(*fresh));
  EXPECT_EQ(names(dir), (std::vector<std::string>{
                            "linkedin-assist-invite-20260101-001000.000.json",
                            "linkedin-stats-20260101-000100.000.json",
                            "linkedin-stats-20260101-000200.000.json",
                            "linkedin-stats-20260101-000300.000.json",
                            "linkedin-stats-20260101-000400.000.json",
                        }));
  // A damaged file counts by its file time; a record written later is kept
  // even when its own time is older than every other.
  {
    // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
    // before the next save reads the folder.
    std::ofstream(dir + "/linkedin-aaa-damaged.json") << "{not json";
  }
  // Seven files now stand in the folder, so two must go. The new record is dated an hour before
  // the rest but is left out of the candidates; the damaged file counts as recent by its write
  // time, which leaves the records of minutes 1 and 2 as the oldest.
  auto late = SaveDiagnostic(dir, record("assist-note", t0.Add(-base::Hour)));
  ASSERT_TRUE(late);
  EXPECT_TRUE(base::Exists(*late));
  auto kept = names(dir);
  EXPECT_EQ(kept.size(), 5u);
  EXPECT_EQ(std::count(kept.begin(), kept.end(), "linkedin-stats-20260101-000100.000.json"), 0);
  EXPECT_EQ(std::count(kept.begin(), kept.end(), "linkedin-stats-20260101-000200.000.json"), 0);
}

TEST(SaveDiagnostic, AFailedWriteDeletesNothing) {
  auto tmp = base::TempDir::Make("diag");
  ASSERT_TRUE(tmp);
  const std::string dir = tmp->Join("diagnostics");
  base::Time t0 = base::Unix(1767225600, 0).UTC();
  for (int i = 0; i < 5; i++) ASSERT_TRUE(SaveDiagnostic(dir, record("stats", t0.Add(i * base::Minute))));
  // A folder standing where the new file would go.
  Diagnostic d = record("stats", t0.Add(9 * base::Minute));
  // Opening a directory for writing fails, and SaveDiagnostic returns before it prunes.
  std::filesystem::create_directory(dir + "/" + diagnosticName(d));
  EXPECT_FALSE(SaveDiagnostic(dir, d));
  // The directory has a fitting name but is not a regular file, so the five counted are the
  // earlier records.
  EXPECT_EQ(names(dir).size(), 5u);
  // A folder that cannot be made.
  std::ofstream(tmp->Join("plain")) << "x";
  // A plain file stands where the folder should be, so the save already fails at making the
  // folder.
  EXPECT_FALSE(SaveDiagnostic(tmp->Join("plain"), d));
}

TEST(Diagnostics, ExportSkipsDamagedFilesInReverseNameOrder) {
  auto tmp = base::TempDir::Make("diag");
  ASSERT_TRUE(tmp);
  const std::string dir = tmp->Join("diagnostics");
  // A folder that does not exist yet is a success with an empty text, not an error.
  auto none = Diagnostics(dir);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->Count, 0);
  EXPECT_EQ(none->Text, "");

  // Both records share one time, so their order in the export can come only from their names:
  // "stats" sorts after "assist-invite" and is therefore listed first.
  base::Time t0 = base::Unix(1767225600, 0).UTC();
  ASSERT_TRUE(SaveDiagnostic(dir, record("assist-invite", t0)));
  ASSERT_TRUE(SaveDiagnostic(dir, record("stats", t0)));
  { std::ofstream(dir + "/linkedin-middle.json") << "{\"at\": "; }
  // Each stray entry is dropped at a different step: the truncated file when its JSON is
  // compacted, this directory because it is no regular file, and "other.json" for lacking the
  // prefix.
  std::filesystem::create_directory(dir + "/linkedin-folder.json");
  { std::ofstream(dir + "/other.json") << "{}"; }
  auto got = Diagnostics(dir);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->Count, 2);
  auto v = json::Value::parse(got->Text);
  ASSERT_TRUE(v.is_object());
  EXPECT_EQ(v.size(), 1u);
  const auto& list = v["zentaVoriLinkedInDiagnostics"];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["what"], "stats");
  EXPECT_EQ(list[1]["what"], "assist-invite");
  EXPECT_TRUE(list[1]["lines"].is_null());
}

}  // namespace
}  // namespace kestrova::linkedin
