/*
 * Parses one mailbox by recursive descent: a cursor moves over the text, and each grammar method
 * consumes what it recognises or returns false. ParseAddress tries the whole text as a bare
 * address, then rewinds and tries an optional display name followed by an address in angle
 * brackets. A failed method may leave the cursor anywhere, except where it restores it itself, so
 * a caller that wants another attempt has to call reset first.
 */
#include "resume/mail_address.h"

#include "base/text.h"

namespace kestrova::resume {
namespace {

bool isAtext(unsigned char c) {
  // Lets each byte of a multi-byte character through unchecked, which relies on ParseAddress
  // having validated the UTF-8 beforehand.
  if (c >= 0x80) return true;  // UTF-8 (RFC 6532)
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool isVisible(unsigned char c) { return (c >= 33 && c <= 126) || c >= 0x80; }
bool isWSP(char c) { return c == ' ' || c == '\t'; }

class parser {
 public:
  explicit parser(std::string_view s) : s_(s) {}

  bool empty() const { return pos_ >= s_.size(); }
  size_t pos() const { return pos_; }
  void reset(size_t p) { pos_ = p; }
  bool peek(char c) const { return !empty() && s_[pos_] == c; }
  bool consume(char c) {
    if (!peek(c)) return false;
    ++pos_;
    return true;
  }

  // Folding white space: runs of spaces and tabs, a line break only when
  // white space follows it.
  void skipFWS() {
    while (!empty()) {
      if (isWSP(s_[pos_])) {
        ++pos_;
      } else if (s_.substr(pos_).starts_with("\r\n") && pos_ + 2 < s_.size() && isWSP(s_[pos_ + 2])) {
        // Steps over the line break and the one space or tab that makes it a fold; a "\r\n"
        // without one stays unread and ends the run.
        pos_ += 3;
      } else {
        break;
      }
    }
  }

  // Comments (nested) and folding white space.
  bool skipCFWS() {
    skipFWS();
    while (peek('(')) {
      if (!skipComment()) return false;
      skipFWS();
    }
    return true;
  }

  // dot-atom-text, or a plain atom when dots are not allowed.
  bool atom(bool dots, std::string& out) {
    size_t start = pos_;
    while (!empty() && (isAtext(static_cast<unsigned char>(s_[pos_])) || (dots && s_[pos_] == '.'))) ++pos_;
    std::string_view a = s_.substr(start, pos_ - start);
    // Dots may only stand between other characters, so ".ana", "ana." and "example..com" are
    // refused whole, with the cursor put back, instead of being read up to the bad dot.
    if (a.empty() || a.starts_with('.') || a.ends_with('.') || a.find("..") != std::string_view::npos) {
      pos_ = start;
      return false;
    }
    out = a;
    return true;
  }

  bool quotedString(std::string& out) {
    if (!consume('"')) return false;
    out.clear();
    for (;;) {
      size_t before = pos_;
      skipFWS();
      // A run of white space inside the quotes, folded or not, comes out as a single space.
      if (pos_ > before) out += ' ';
      if (empty()) return false;
      char c = s_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c == '\\') {
        if (pos_ + 1 >= s_.size()) return false;
        char q = s_[pos_ + 1];
        // After a backslash a quote or another backslash is plain text; control characters are
        // refused even when escaped.
        if (!isVisible(static_cast<unsigned char>(q)) && !isWSP(q)) return false;
        out += q;
        pos_ += 2;
        continue;
      }
      if (!isVisible(static_cast<unsigned char>(c))) return false;
      out += c;
      ++pos_;
    }
  }

  bool domainLiteral(std::string& out) {
    if (!consume('[')) return false;
    out = "[";
    for (;;) {
      // White space inside the brackets is dropped, unlike in a quoted string, where it leaves a
      // space.
      skipFWS();
      if (empty()) return false;
      char c = s_[pos_];
      if (c == ']') {
        ++pos_;
        out += ']';
        return true;
      }
      if (c == '[' || c == '\\' || !isVisible(static_cast<unsigned char>(c))) return false;
      out += c;
      ++pos_;
    }
  }

  // local-part "@" domain, with the white space and comments allowed
  // around its parts.
  bool addrSpec(std::string& out) {
    std::string local, domain;
    if (!skipCFWS()) return false;
    if (peek('"')) {
      if (!quotedString(local)) return false;
    } else if (!atom(true, local)) {
      return false;
    }
    if (!skipCFWS() || !consume('@') || !skipCFWS()) return false;
    if (peek('[')) {
      if (!domainLiteral(domain)) return false;
    } else if (!atom(true, domain)) {
      return false;
    }
    if (!skipCFWS()) return false;
    // Written only once all parts have matched, so a failed attempt leaves the caller's string as
    // it was.
    out = local + "@" + domain;
    return true;
  }

  // A display name: one or more atoms or quoted strings.
  bool phrase() {
    int words = 0;
    for (;;) {
      size_t before = pos_;
      std::string w;
      if (!skipCFWS()) return false;
      if (peek('"') ? quotedString(w) : atom(false, w)) {
        ++words;
        continue;
      }
      reset(before);
      return words > 0;
    }
  }

 private:
  bool skipComment() {
    // Entered with the cursor on "(", so the first round makes the depth 1. "(home (really))" goes
    // 1, 2, 1, 0 and ends at the last bracket; text that runs out earlier is an unclosed comment.
    int depth = 0;
    while (!empty()) {
      char c = s_[pos_];
      if (c == '\\') {
        if (pos_ + 1 >= s_.size()) return false;
        // Skips the escaped character too, so that "\)" does not close the comment.
        pos_ += 2;
        continue;
      }
      ++pos_;
      if (c == '(') ++depth;
      if (c == ')' && --depth == 0) return true;
    }
    return false;
  }

  std::string_view s_;
  size_t pos_ = 0;
};

}  // namespace

base::Result<std::string> ParseAddress(std::string_view text) {
  if (!base::ValidUTF8(text)) return base::Fail(base::Error::New("mail: invalid UTF-8 in address"));
  parser p(text);
  std::string addr;
  // A bare address first; failing that, an optional display name and an
  // address in angle brackets.
  if (p.addrSpec(addr) && p.empty()) return addr;
  p.reset(0);
  if (!p.phrase()) p.reset(0);
  if (!p.skipCFWS() || !p.consume('<')) return base::Fail(base::Error::New("mail: no address"));
  if (!p.addrSpec(addr)) return base::Fail(base::Error::New("mail: invalid address"));
  if (!p.consume('>')) return base::Fail(base::Error::New("mail: unclosed angle-addr"));
  if (!p.skipCFWS() || !p.empty()) return base::Fail(base::Error::New("mail: expected single address"));
  return addr;
}

}  // namespace kestrova::resume
