#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>

#include "base/text.h"
#include "i18n/i18n.h"
#include "resume/extract.h"
#include "resume/pdf_layout.h"

namespace kestrova::resume {

const base::Error ErrPDFDamaged =
    i18n::E("the file is damaged or is not a PDF", "o arquivo está danificado ou não é um PDF");
const base::Error ErrPDFTruncated =
    i18n::E("the file is cut short (it has no end-of-file mark)", "o arquivo está incompleto (falta a marca de fim de arquivo)");
const base::Error ErrPDFLocked = i18n::E("the file is protected by a password", "o arquivo é protegido por senha");
const base::Error ErrNotPDF = i18n::E("the file is not a PDF file", "o arquivo não é um arquivo PDF");

namespace {

bool isOneOf(char32_t r, std::u32string_view set) { return set.find(r) != std::u32string_view::npos; }

bool lookup(const std::map<std::string, bool>& m, const std::string& key) {
  auto it = m.find(key);
  return it != m.end() && it->second;
}

// A whole file ends with "%%EOF", followed by at most a few line ends or
// bytes of junk; readers look for it in the last kilobyte. Without it the
// file was cut short, and whatever the reader could rebuild of it would be
// part of a résumé passed off as the whole.
bool hasEndMark(std::string_view data) {
  constexpr size_t kTail = 1024;
  std::string_view tail = data.size() > kTail ? data.substr(data.size() - kTail) : data;
  return tail.find("%%EOF") != std::string_view::npos;
}

// A PDF starts with "%PDF-"; readers allow some bytes of junk before it,
// as long as it comes within the first kilobyte. A file without it (a
// picture or a document renamed to .pdf) is not a PDF at all, whatever else
// is wrong with it.
bool hasHeader(std::string_view data) {
  constexpr size_t kHead = 1024;
  return data.substr(0, kHead + 5).find("%PDF-") != std::string_view::npos;
}

// The reader reports every syntax problem it works around on standard
// error; the text comes out all the same, so they are not worth a line.
void quietReader() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

std::vector<pdfItem> pageItems(const poppler::page& page) {
  std::vector<pdfItem> items;
  for (const poppler::text_box& box : page.text_list(poppler::page::text_list_include_font)) {
    poppler::byte_array utf8 = box.text().to_utf8();
    poppler::rectf r = box.bbox();
    items.push_back({
        .Font = box.has_font_info() ? box.get_font_name() : std::string(),
        .FontSize = box.get_font_size(),
        .X = r.x(),
        // The bottom of the box stands in for the baseline: words of one
        // line share it even when their sizes differ a little.
        .Y = r.y() + r.height(),
        .W = r.width(),
        .S = std::string(utf8.begin(), utf8.end()),
    });
  }
  return items;
}

}  // namespace

double estimatedEm(std::string_view s) {
  char32_t r = s.empty() ? base::kRuneError : base::DecodeRune(s).rune;
  if (isOneOf(r, U"iíìîïjlI!'|.,:;")) return 0.25;
  if (isOneOf(r, U"ftr()[]-/\"*")) return 0.33;
  if (isOneOf(r, U"mwMW@%—")) return 0.85;
  if (base::IsUpper(r)) return 0.72;
  return 0.56;
}

std::map<std::string, bool> stepsByWidth(const std::vector<pdfItem>& items) {
  std::map<std::string, std::vector<double>> samples;
  for (size_t i = 0; i + 1 < items.size(); ++i) {
    const pdfItem& a = items[i];
    const pdfItem& b = items[i + 1];
    if (a.W > 0 || a.Font != b.Font || a.S == " " || b.S == " " || a.FontSize <= 0) continue;
    if (std::abs(a.Y - b.Y) > 0.5 * a.FontSize) continue;
    samples[a.Font].push_back((b.X - a.X) / a.FontSize);
  }
  std::map<std::string, bool> steps;
  for (auto& [font, s] : samples) {
    std::sort(s.begin(), s.end());
    steps[font] = s[s.size() / 2] >= 0.2;
  }
  return steps;
}

double glyphWidth(const pdfItem& it, const std::map<std::string, bool>& steps,
                  const std::map<std::string, bool>& has_spaces) {
  if (it.W > 0) return it.W;
  if (!lookup(steps, it.Font)) return 0;
  if (lookup(has_spaces, it.Font)) return 1.2 * it.FontSize;
  return estimatedEm(it.S) * it.FontSize;
}

void writePage(std::string& out, std::vector<pdfItem> items) {
  std::erase_if(items, [](const pdfItem& it) { return it.S == "\n" || it.S == "\uFFFD"; });
  if (items.empty()) return;
  std::map<std::string, bool> has_spaces;
  for (const pdfItem& it : items) {
    if (it.S == " ") has_spaces[it.Font] = true;
  }
  const std::map<std::string, bool> steps = stepsByWidth(items);
  out += items[0].S;
  for (size_t i = 1; i < items.size(); ++i) {
    const pdfItem& prev = items[i - 1];
    const pdfItem& it = items[i];
    double m = std::max(prev.FontSize, 1.0);
    if (std::abs(it.Y - prev.Y) > 0.5 * m) {
      out += '\n';
    } else {
      double gap = it.X - prev.X - glyphWidth(prev, steps, has_spaces);
      if (gap > 0.2 * m && !prev.S.ends_with(' ') && it.S != " ") out += ' ';
    }
    out += it.S;
  }
}

base::Result<std::string> PDFText(std::string_view data) {
  auto cannot_open = [](const base::Error& why) {
    return base::Fail(i18n::Errorf("could not read PDF: %w", "não foi possível ler o PDF: %w", why));
  };
  // The reader takes the length as an int.
  if (data.size() > static_cast<size_t>(INT_MAX)) return cannot_open(ErrPDFDamaged);
  if (!hasHeader(data)) return cannot_open(ErrNotPDF);
  if (!hasEndMark(data)) return cannot_open(ErrPDFTruncated);
  quietReader();
  std::unique_ptr<poppler::document> doc(
      poppler::document::load_from_raw_data(data.data(), static_cast<int>(data.size())));
  if (doc == nullptr) return cannot_open(ErrPDFDamaged);
  if (doc->is_locked()) return cannot_open(ErrPDFLocked);

  auto fault = [](std::string_view what) {
    return base::Fail(i18n::Errorf("could not read PDF: %v", "não foi possível ler o PDF: %v", what));
  };
  try {
    std::string out;
    const int pages = doc->pages();
    for (int i = 0; i < pages; ++i) {
      std::unique_ptr<poppler::page> page(doc->create_page(i));
      if (page == nullptr) continue;
      writePage(out, pageItems(*page));
      out += "\n\n";
    }
    return out;
  } catch (const std::exception& e) {
    return fault(e.what());
  } catch (...) {
    return fault("unknown fault");
  }
}

}  // namespace kestrova::resume
