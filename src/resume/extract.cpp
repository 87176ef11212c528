/*
 * Turns a file's bytes into cleaned text: the extension picks the reader, Clean normalises what
 * the reader returns, and a minimum amount of text decides between success and ErrNoText.
 * ExtractFile only adds the reading from disk and hands over the base name, which also appears in
 * the UTF-8 error.
 */
#include "resume/extract.h"

#include "base/files.h"
#include "base/regex.h"
#include "base/text.h"
#include "i18n/i18n.h"

namespace kestrova::resume {

const base::Error ErrNoText = i18n::E(
    "no text found in the file: it looks like a scanned image; export a text-based PDF or upload a DOCX instead",
    "nenhum texto encontrado no arquivo: parece uma imagem escaneada; exporte um PDF com texto ou envie um DOCX");

namespace {

constexpr size_t kMinText = 20;

// The extension from the last "." of the name, lower-cased; none when a
// "/" follows that dot.
std::string extensionOf(std::string_view name) {
  size_t dot = name.rfind('.');
  // In "notes.d/cv" the last dot belongs to the directory, so the name has no extension.
  if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) return {};
  return base::ToLower(name.substr(dot));
}

// Counts bytes, so an "é" in UTF-8 adds two.
size_t nonSpaceBytes(std::string_view text) {
  size_t n = 0;
  for (const std::string& f : base::Fields(text)) n += f.size();
  return n;
}

}  // namespace

base::Result<std::string> ExtractFile(const std::string& path) {
  TRY_ASSIGN(std::string data, base::ReadFile(path));
  std::string_view name = path;
  if (size_t slash = name.rfind('/'); slash != std::string_view::npos) name = name.substr(slash + 1);
  return Extract(name, data);
}

base::Result<std::string> Extract(std::string_view name, std::string_view data) {
  const std::string ext = extensionOf(name);
  std::string text;
  if (ext == ".pdf") {
    TRY_ASSIGN(text, PDFText(data));
  } else if (ext == ".docx") {
    TRY_ASSIGN(text, DOCXText(data));
  } else if (ext == ".txt" || ext == ".md") {
    if (!base::ValidUTF8(data)) {
      return base::Fail(i18n::Errorf("%s is not UTF-8 text", "%s não é texto UTF-8", name));
    }
    if (data.starts_with("\xEF\xBB\xBF")) data.remove_prefix(3);
    text = data;
  } else {
    return base::Fail(i18n::Errorf("unsupported file type %q (use PDF, DOCX, TXT or MD)",
                                   "tipo de arquivo não suportado %q (use PDF, DOCX, TXT ou MD)", ext));
  }
  // Cleaning comes before counting, so NUL characters and no-break spaces do not help a nearly
  // empty file reach the minimum.
  text = Clean(text);
  if (nonSpaceBytes(text) < kMinText) return base::Fail(ErrNoText);
  return text;
}

std::string Clean(std::string_view text) {
  static const base::Regex kSpaceBeforeLineEnd = base::Regex::MustCompile(R"([ \t]+\n)");
  static const base::Regex kBlankLines = base::Regex::MustCompile(R"(\n{3,})");
  std::string s;
  s.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      s += '\n';
      // Skips the "\n" of a "\r\n" pair, which would otherwise give two line ends; "a\r\r\nb"
      // still gives two, one for each "\r" here.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
      s += ' ';
      ++i;
    } else if (c != '\0') {
      s += c;
    }
  }
  // Has to run before the blank lines are collapsed: "a\n \n \nb" becomes "a\n\n\nb" here, and
  // only then does the next pattern see three line ends in a row.
  s = kSpaceBeforeLineEnd.ReplaceAllLiteral(s, "\n");
  s = kBlankLines.ReplaceAllLiteral(s, "\n\n");
  return base::TrimSpace(s);
}

}  // namespace kestrova::resume
