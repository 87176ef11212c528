/*
 * Checks both page builders in two ways: whole pages against golden files, and single fragments
 * looked for in pages built from small résumés. The golden tests compare byte for byte, so a
 * change to the markup or the style sheet means rewriting their files. The fragment tests pin the
 * rules for paper, language, omitted parts and escaping one at a time.
 */
#include "render/html.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/files.h"
#include "render/test_support.h"

namespace kestrova::render {
namespace {

using rendertest::SampleResume;

// Compares with a file of testdata; KESTROVA_UPDATE_GOLDEN=1 writes the
// file instead (then read the diff before committing it).
void ExpectGolden(const std::string& got, const std::string& file) {
  std::string path = std::string(KESTROVA_TESTDATA) + "/" + file;
  // Only the exact value "1" rewrites; nothing is compared then, so the test passes whatever the
  // page holds as long as the write succeeds.
  if (const char* u = std::getenv("KESTROVA_UPDATE_GOLDEN"); u != nullptr && std::string(u) == "1") {
    ASSERT_TRUE(base::WriteFileAtomic(path, got, 0644));
    return;
  }
  auto want = base::ReadFile(path);
  // A failed ASSERT returns from this helper only: it keeps *want from being read, while the
  // calling test goes on to its next page.
  ASSERT_TRUE(want) << want.error().Message();
  EXPECT_EQ(got, *want) << file;
}

constexpr std::string_view kLetter = "Dear team,\r\n\r\nI write  \n to apply.\n \t \nBest regards,\rAna";

TEST(HTML, ResumeInEachLanguage) {
  ExpectGolden(HTML({}, SampleResume("en")), "resume_en.html");
  ExpectGolden(HTML({}, SampleResume("pt-BR")), "resume_pt.html");
}

TEST(HTML, CoverLetterInEachLanguage) {
  resume::Resume r = SampleResume();
  ExpectGolden(CoverLetterHTML(r.Name, r.Contact, kLetter, {.Language = "en"}), "letter_en.html");
  ExpectGolden(CoverLetterHTML(r.Name, r.Contact, kLetter, {.Language = "pt-BR"}), "letter_pt.html");
}

// A literal, case-sensitive search: quotes, spaces and line breaks in part must match the page
// exactly.
bool Has(const std::string& html, std::string_view part) { return html.find(part) != std::string::npos; }

TEST(HTML, PaperAndLanguage) {
  resume::Resume r = SampleResume();
  r.Contact.Location = "Austin, TX 78701";
  EXPECT_TRUE(Has(HTML({}, r), "@page { size: letter;"));
  EXPECT_TRUE(Has(HTML({.PaperSize = "A4"}, r), "@page { size: A4;"));
  // Lower-case "letter" is not a recognized size, so the Austin address decides here.
  EXPECT_TRUE(Has(HTML({.PaperSize = "letter"}, r), "@page { size: letter;"));
  r.Language = "es-AR";
  // The options ask for Portuguese on purpose: Spanish output shows that the résumé's own language
  // wins.
  std::string es = HTML({.Language = "pt-BR"}, r);
  EXPECT_TRUE(Has(es, "<html lang=\"es\">"));
  EXPECT_TRUE(Has(es, "<title>Ana Souza – Currículum</title>"));
  EXPECT_TRUE(Has(es, "Mar 2021 – Actualidad"));
  r.Language = "";
  EXPECT_TRUE(Has(HTML({}, r), "<html lang=\"en\">"));
  // The letter's words follow the options, not the résumé.
  std::string letter = CoverLetterHTML("", r.Contact, "x", {.PaperSize = "Letter", .Language = "es-419"});
  // The empty name also drops the dash from the title.
  EXPECT_TRUE(Has(letter, "<title>Carta de presentación</title>"));
  EXPECT_TRUE(Has(letter, "@page { size: letter;"));
  EXPECT_FALSE(Has(letter, "<h1>"));
}

TEST(HTML, EmptyPartsAreLeftOut) {
  resume::Resume only_links{.Contact = {.Links = {{"", "ana.dev"}}}};
  std::string html = HTML({}, only_links);
  EXPECT_TRUE(Has(html, "<title>Resume</title>"));
  EXPECT_FALSE(Has(html, "<h1>"));
  EXPECT_FALSE(Has(html, "<h2>"));
  EXPECT_FALSE(Has(html, "class=\"headline\""));
  // The first and last match being the same place means there is no second contact line; the next
  // check shows that there is one.
  EXPECT_EQ(html.find("<p class=\"contact\">"), html.rfind("<p class=\"contact\">"));
  EXPECT_TRUE(Has(html, "<p class=\"contact\"><a href=\"https://ana.dev\">ana.dev</a></p>"));
  EXPECT_FALSE(Has(HTML({}, {.Name = "Ana"}), "class=\"contact\""));
  // Sections whose items are all blank are left out, but roles and schools
  // always give their section.
  resume::Resume blank{.Experience = {{}}, .Skills = {" "}, .Certs = {""}};
  std::string b = HTML({}, blank);
  EXPECT_FALSE(Has(b, "<h2>Skills</h2>"));
  EXPECT_FALSE(Has(b, "<h2>Certifications</h2>"));
  EXPECT_TRUE(Has(b, "<h2>Experience</h2>"));
}

TEST(HTML, OutsideTextCannotBecomeMarkup) {
  resume::Resume r{
      .Name = "<script>alert(1)</script>",
      .Headline = "\"><img src=x onerror=alert(1)>",
      .Contact = {.Email = "a@x.org\" onmouseover=\"alert(1)",
                  .Links = {{"Site", "javascript://%0aalert(document.cookie)"},
                            {"Data", "DATA://text/html;base64,PHNjcmlwdD4="},
                            {"Quote", "x.org/\"onclick='alert(1)'"},
                            {"Plain js", "javascript:alert(1)"}}},
      .Summary = "</p><style>body{display:none}</style>",
      .Experience = {{.Company = "A&B", .Title = "<b>boss</b>", .Bullets = {"<li>x</li>"}}},
      .Skills = {"C++ & <Rust>"},
  };
  std::string html = HTML({}, r);
  // The page has its own <b>, <li> and <style> tags, so these fragments include the text that
  // follows the tag in the input.
  for (std::string_view bad : {"<script>", "<img", "<style>body", "<b>boss", "<li>x", "<Rust>", "href=\"javascript",
                               "href=\"DATA", "\" onmouseover", "\"onclick", "'alert"}) {
    EXPECT_FALSE(Has(html, bad)) << bad;
  }
  EXPECT_TRUE(Has(html, "<h1>&lt;script&gt;alert(1)&lt;/script&gt;</h1>"));
  EXPECT_TRUE(Has(html, "<title>&lt;script&gt;alert(1)&lt;/script&gt; – Resume</title>"));
  EXPECT_TRUE(Has(html, "<a href=\"#\">Site: javascript://%0aalert(document.cookie)</a>"));
  // The scheme is matched whatever its case, and the address still shows as plain text.
  EXPECT_TRUE(Has(html, "<a href=\"#\">DATA://text/html;base64,PHNjcmlwdD4=</a>"));
  // The quotes come out percent-encoded, so the address cannot end the attribute and start
  // another.
  EXPECT_TRUE(Has(html, "<a href=\"https://x.org/%22onclick=%27alert%281%29%27\">"));
  // Without "://" the address is taken as a host: it gets https in front,
  // so the script scheme never reaches the link.
  EXPECT_TRUE(Has(html, "<a href=\"https://javascript:alert%281%29\">"));
  EXPECT_TRUE(Has(html, "<a href=\"mailto:a@x.org%22%20onmouseover=%22alert%281%29\">"));
  EXPECT_TRUE(Has(html, "<span class=\"at\">A&amp;B</span>"));
  EXPECT_TRUE(Has(html, "<p>C++ &amp; &lt;Rust&gt;</p>"));

  // The letter's own "</div>" would close the letter block early if it were not escaped; the blank
  // line before it still starts a second paragraph.
  std::string letter = CoverLetterHTML("Ana", {}, "Hi <b>there</b>\n\n</div><script>x</script>", {});
  EXPECT_FALSE(Has(letter, "<b>there"));
  EXPECT_FALSE(Has(letter, "<script>"));
  EXPECT_TRUE(Has(letter, "<p>Hi &lt;b&gt;there&lt;/b&gt;</p>\n<p>&lt;/div&gt;&lt;script&gt;x&lt;/script&gt;</p>"));
}

}  // namespace
}  // namespace kestrova::render
