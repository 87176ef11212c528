/*
 * Turns HTML into plain text: one scan copies the text and replaces tags with breaks, spaces or
 * bullets, then character references are decoded, then white space is tidied line by line.
 * Decoding comes after tag removal, so an escaped "&lt;b&gt;" ends as visible text and is not
 * taken for a tag. Malformed markup does not stop the scan: an unclosed comment or tag leaves the
 * text after it in place.
 */
#include "ats/text/html_text.h"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "ats/text/html_entities.h"
#include "base/text.h"

namespace kestrova::ats {
namespace {

constexpr std::string_view kBullet = "\u2022";
constexpr std::string_view kBulletSpace = "\u2022 ";

// Opening and closing tags of these both give a blank line; collapse later reduces the repeated
// breaks to one.
constexpr std::array<std::string_view, 19> kParagraphTags = {
    "p",  "div", "section", "article", "header", "footer",     "h1",  "h2",  "h3", "h4",
    "h5", "h6",  "ul",      "ol",      "dl",     "blockquote", "pre", "hr",  "table"};
constexpr std::array<std::string_view, 4> kLineTags = {"br", "tr", "dt", "dd"};
constexpr std::array<std::string_view, 4> kHiddenTags = {"script", "style", "head", "title"};
constexpr std::array<std::string_view, 2> kCellTags = {"td", "th"};

template <size_t N>
bool in(const std::array<std::string_view, N>& set, std::string_view name) {
  return std::find(set.begin(), set.end(), name) != set.end();
}

bool isASCIILetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isASCIIAlnum(char c) { return isASCIILetter(c) || (c >= '0' && c <= '9'); }

// ---- character references ----

// What HTML5 reads numeric references 0x80..0x9F as (Windows-1252); the
// five holes of that code page keep their own value.
constexpr char32_t kWindows1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The longest name of the table, ";" included.
constexpr size_t kLongestEntity = 32;

// The binary search depends on the table's byte order. The name must match in full, including the
// ";" where the entry has one.
const HTMLEntity* findEntity(std::string_view name) {
  const HTMLEntity* end = kHTMLEntities + kHTMLEntityCount;
  const HTMLEntity* it = std::lower_bound(kHTMLEntities, end, name,
                                          [](const HTMLEntity& e, std::string_view n) { return e.name < n; });
  return (it != end && it->name == name) ? it : nullptr;
}

// Decodes the reference starting at text[at] == '&'. Appends its value and
// returns the bytes consumed, or 0 when there is no reference there.
size_t decodeReference(std::string_view text, size_t at, std::string& out) {
  size_t i = at + 1;
  if (i < text.size() && text[i] == '#') {
    ++i;
    bool hex = false;
    if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
      hex = true;
      ++i;
    }
    size_t digits_from = i;
    uint32_t value = 0;
    bool too_big = false;
    for (; i < text.size(); ++i) {
      char c = text[i];
      uint32_t d;
      if (c >= '0' && c <= '9') {
        d = static_cast<uint32_t>(c - '0');
      } else if (hex && c >= 'a' && c <= 'f') {
        d = static_cast<uint32_t>(c - 'a' + 10);
      } else if (hex && c >= 'A' && c <= 'F') {
        d = static_cast<uint32_t>(c - 'A' + 10);
      } else {
        break;
      }
      // Once past 0x10FFFF the value stops growing, so it cannot overflow 32 bits however many
      // digits follow. The digits are still consumed.
      if (!too_big) {
        value = value * (hex ? 16 : 10) + d;
        if (value > 0x10FFFF) too_big = true;
      }
    }
    if (i == digits_from) return 0;  // "&#" or "&#x" without digits stays text
    // The ";" is optional after a number: "&#65 x" gives "A x".
    if (i < text.size() && text[i] == ';') ++i;
    char32_t r = static_cast<char32_t>(value);
    if (too_big || r == 0 || (r >= 0xD800 && r <= 0xDFFF)) {
      r = 0xFFFD;
    } else if (r >= 0x80 && r <= 0x9F) {
      // For example "&#150;" takes entry 150 - 128 = 22, which is U+2013, the en dash.
      r = kWindows1252[r - 0x80];
    }
    base::AppendRune(out, r);
    return i - at;
  }
  size_t name_from = i;
  while (i < text.size() && i - name_from < kLongestEntity && isASCIIAlnum(text[i])) ++i;
  if (i == name_from) return 0;
  std::string_view name = text.substr(name_from, i - name_from);
  if (i < text.size() && text[i] == ';') {
    // The full name with ";" is tried first, so "&notin;" is read whole and not as "&not" followed
    // by "in;".
    if (const HTMLEntity* e = findEntity(text.substr(name_from, i + 1 - name_from))) {
      out += e->value;
      return i + 1 - at;
    }
  }
  // The longest leading part that is a legacy name read without ";".
  for (size_t n = name.size(); n >= 2; --n) {
    // In "&ampx" the part "ampx" fails and "amp" matches, so 4 bytes are consumed and "x" stays as
    // text. Entries that end in ";" cannot match here, as the part holds only letters and digits.
    if (const HTMLEntity* e = findEntity(name.substr(0, n))) {
      out += e->value;
      return 1 + n;
    }
  }
  return 0;
}

}  // namespace

// Undoes one level of escaping: the output is not read again, so "&amp;lt;" becomes "&lt;" and
// needs a second call to become "<".
std::string UnescapeHTML(std::string_view text) {
  size_t amp = text.find('&');
  if (amp == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  out.append(text.substr(0, amp));
  size_t i = amp;
  while (i < text.size()) {
    if (text[i] == '&') {
      if (size_t used = decodeReference(text, i, out)) {
        i += used;
        continue;
      }
    }
    // An "&" that starts no reference is copied along with the text up to the next one. Searching
    // from i + 1 guarantees progress.
    size_t next = text.find('&', i + 1);
    if (next == std::string_view::npos) next = text.size();
    out.append(text.substr(i, next - i));
    i = next;
  }
  return out;
}

// Reads the text between "<" and ">": "/P class=x" gives "p" and true. A doctype starts with "!",
// so its name is empty and matches none of the tag lists.
std::pair<std::string, bool> tagName(std::string_view inner) {
  std::string trimmed = base::TrimSpace(inner);
  std::string_view s = trimmed;
  bool closing = false;
  if (!s.empty() && s.front() == '/') {
    closing = true;
    s.remove_prefix(1);
  }
  std::string name;
  for (char c : s) {
    if (!isASCIIAlnum(c)) break;
    name.push_back(base::ASCIILower(c));
  }
  return {std::move(name), closing};
}

// Gives the position of the "</" of the first closing tag with that name in either case, or -1.
int64_t indexCloseTag(std::string_view text, std::string_view name) {
  size_t from = 0;
  while (true) {
    size_t p = text.find("</", from);
    if (p == std::string_view::npos) return -1;
    size_t n = p + 2;
    bool same = text.size() - n >= name.size();
    for (size_t k = 0; same && k < name.size(); ++k) {
      same = base::ASCIILower(text[n + k]) == base::ASCIILower(name[k]);
    }
    if (same) {
      size_t after = n + name.size();
      // The name must end here, or "</header>" would pass for "</head>".
      if (after == text.size() || !isASCIIAlnum(text[after])) return static_cast<int64_t>(p);
    }
    from = p + 2;
  }
}

std::string HTMLToText(std::string_view html) {
  std::string out;
  out.reserve(html.size());
  // Once a search to the end of the input has failed, one starting further on must fail too.
  // Remembering that keeps input full of stray "<" from being scanned to the end again and again.
  bool comment_end_missing = false;
  bool tag_end_missing = false;
  std::set<std::string, std::less<>> unclosed_hidden;

  size_t i = 0;
  while (i < html.size()) {
    size_t lt = html.find('<', i);
    if (lt == std::string_view::npos) {
      out.append(html.substr(i));
      break;
    }
    out.append(html.substr(i, lt - i));
    i = lt;

    if (html.substr(i).starts_with("<!--")) {
      size_t end = comment_end_missing ? std::string_view::npos : html.find("-->", i + 4);
      if (end == std::string_view::npos) {
        comment_end_missing = true;
        // Just the comment opener is dropped; what follows is read as ordinary markup.
        i += 4;
      } else {
        i = end + 3;
      }
      continue;
    }
    if (i + 1 >= html.size() ||
        !(isASCIILetter(html[i + 1]) || html[i + 1] == '/' || html[i + 1] == '!')) {
      // A "<" before a space or digit, as in "a < b", is text.
      out.push_back('<');
      ++i;
      continue;
    }
    size_t gt = tag_end_missing ? std::string_view::npos : html.find('>', i + 1);
    if (gt == std::string_view::npos) {
      tag_end_missing = true;
      out.push_back('<');
      ++i;
      continue;
    }
    auto [name, closing] = tagName(html.substr(i + 1, gt - i - 1));
    i = gt + 1;

    if (!closing && in(kHiddenTags, name)) {
      if (!unclosed_hidden.contains(name)) {
        int64_t close = indexCloseTag(html.substr(i), name);
        if (close >= 0) {
          // This stops at the closing tag itself, which the next round reads and drops without
          // output.
          i += static_cast<size_t>(close);
        } else {
          // With no closing tag the content stays visible, since skipping it would lose the rest
          // of the input.
          unclosed_hidden.insert(name);
        }
      }
      continue;
    }
    if (!closing && name == "li") {
      out += "\n";
      out += kBulletSpace;
    } else if (in(kParagraphTags, name)) {
      out += "\n\n";
    } else if (in(kLineTags, name) || (closing && name == "li")) {
      out += "\n";
    } else if (in(kCellTags, name)) {
      out += " ";
    }
  }
  // References are decoded before collapse so that a no-break space written as "&nbsp;" is tidied
  // as well.
  return collapse(UnescapeHTML(out));
}

namespace {
// Appends Join(Fields(line), " ") to out in one pass: the words of the line
// (runs of runes that are not white space, their bytes as they stand) with
// one ASCII space between them. ASCII bytes are classed without decoding.
void appendCollapsed(std::string_view line, std::string& out) {
  bool gap = false;  // white space seen since the last word
  bool any = false;  // a word written already
  size_t word = std::string_view::npos;
  // Writes the space before a word and not after it, so white space at either end of the line
  // vanishes: "  a \t b " becomes "a b".
  auto endWord = [&](size_t at) {
    if (word == std::string_view::npos) return;
    if (any && gap) out.push_back(' ');
    out.append(line.substr(word, at - word));
    any = true;
    gap = false;
    word = std::string_view::npos;
  };
  for (size_t i = 0; i < line.size();) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    size_t size = 1;
    bool space;
    if (c < 0x80) {
      space = c == ' ' || (c >= '\t' && c <= '\r');
    } else {
      base::DecodedRune d = base::DecodeRune(line, i);
      size = d.size;
      space = base::IsSpace(d.rune);
    }
    if (space) {
      endWord(i);
      gap = true;
    } else if (word == std::string_view::npos) {
      word = i;
    }
    i += size;
  }
  // A word that runs to the end of the line has no white space to close it.
  endWord(line.size());
}
}  // namespace

std::string collapse(std::string_view text) {
  std::string plain;
  if (text.find('\r') == std::string_view::npos && text.find("\u00a0") == std::string_view::npos) {
    plain.assign(text);
  } else {
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      // Dropping "\r" turns "\r\n" into a plain line break.
      if (text[i] == '\r') continue;
      if (text.substr(i).starts_with("\u00a0")) {
        plain.push_back(' ');
        ++i;  // two bytes
        continue;
      }
      plain.push_back(text[i]);
    }
  }

  std::vector<std::string> lines;
  bool pending_bullet = false;
  size_t from = 0;
  // The inclusive bound lets the last line through when no line break ends it.
  while (from <= plain.size()) {
    size_t nl = plain.find('\n', from);
    if (nl == std::string::npos) nl = plain.size();
    std::string_view raw = std::string_view(plain).substr(from, nl - from);
    std::string line;
    line.reserve(raw.size());
    appendCollapsed(raw, line);
    from = nl + 1;

    if (line == kBullet) {
      // A bullet alone on its line waits for the next line with text, and blank lines between them
      // are dropped. Three lines holding a bullet, nothing and "item" become one; a bullet with no
      // text after it disappears.
      pending_bullet = true;
      continue;
    }
    if (!line.empty()) {
      if (pending_bullet) line = std::string(kBulletSpace) + line;
      if (line.starts_with(kBulletSpace) && lines.size() >= 2 && lines.back().empty() &&
          lines[lines.size() - 2].starts_with(kBulletSpace)) {
        // Removes the single blank line between two bullet lines so that a list stays together.
        lines.pop_back();
      }
      lines.push_back(std::move(line));
      pending_bullet = false;
    } else if (!pending_bullet && !lines.empty() && !lines.back().empty()) {
      // A blank line is added only after a line with text, so there is none at the start and never
      // two in a row.
      lines.emplace_back();
    }
  }
  return base::TrimSpace(base::Join(lines, "\n"));
}

}  // namespace kestrova::ats
