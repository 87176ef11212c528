#include "recipes/pattern_tree.h"

#include "base/format.h"
#include "base/text.h"

namespace kestrova::recipes {
namespace {

using Node = PatternNode;
using NodePtr = std::unique_ptr<PatternNode>;

// RE2's own limit on counted repetitions.
constexpr int kMaxRepeat = 1000;
// Groups nested deeper than this are refused (keeps recursion bounded).
constexpr int kMaxNesting = 200;

NodePtr Make(Node::Op op) {
  auto n = std::make_unique<Node>();
  n->op = op;
  return n;
}

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  base::Result<NodePtr> Run() {
    TRY_ASSIGN(NodePtr n, Alternation(0));
    if (pos_ < s_.size()) return Err("unexpected )");
    return n;
  }

 private:
  base::Error ErrorAt(std::string_view what) const {
    return base::Errorf("unsupported pattern syntax: %s at byte %d", what, static_cast<int64_t>(pos_));
  }
  std::unexpected<base::Error> Err(std::string_view what) const { return base::Fail(ErrorAt(what)); }

  bool AtEnd() const { return pos_ >= s_.size(); }
  char Peek() const { return s_[pos_]; }

  base::Result<char32_t> Rune() {
    base::DecodedRune d = base::DecodeRune(s_, pos_);
    if (d.size == 0 || (d.rune == base::kRuneError && d.size == 1)) return Err("invalid UTF-8");
    pos_ += d.size;
    return d.rune;
  }

  base::Result<NodePtr> Alternation(int depth) {
    if (depth > kMaxNesting) return Err("nesting too deep");
    std::vector<NodePtr> alts;
    TRY_ASSIGN(NodePtr first, Concatenation(depth));
    alts.push_back(std::move(first));
    while (!AtEnd() && Peek() == '|') {
      ++pos_;
      TRY_ASSIGN(NodePtr next, Concatenation(depth));
      alts.push_back(std::move(next));
    }
    if (alts.size() == 1) return std::move(alts[0]);
    NodePtr n = Make(Node::Op::kAlternate);
    n->subs = std::move(alts);
    return n;
  }

  base::Result<NodePtr> Concatenation(int depth) {
    std::vector<NodePtr> items;
    while (!AtEnd() && Peek() != '|' && Peek() != ')') {
      TRY_ASSIGN(NodePtr atom, Atom(depth));
      if (!atom) continue;  // a flag group
      TRY_ASSIGN(NodePtr item, Quantified(std::move(atom)));
      items.push_back(std::move(item));
    }
    // Adjacent single literals become one literal.
    std::vector<NodePtr> merged;
    for (NodePtr& it : items) {
      if (it->op == Node::Op::kLiteral && !merged.empty() && merged.back()->op == Node::Op::kLiteral) {
        merged.back()->runes += it->runes;
      } else {
        merged.push_back(std::move(it));
      }
    }
    if (merged.empty()) return Make(Node::Op::kEmpty);
    if (merged.size() == 1) return std::move(merged[0]);
    NodePtr n = Make(Node::Op::kConcat);
    n->subs = std::move(merged);
    return n;
  }

  // A repetition operator after an atom (with an optional lazy '?').
  base::Result<NodePtr> Quantified(NodePtr atom) {
    while (!AtEnd()) {
      char c = Peek();
      Node::Op op;
      int min = 0, max = 0;
      if (c == '*') op = Node::Op::kStar;
      else if (c == '+') op = Node::Op::kPlus;
      else if (c == '?') op = Node::Op::kQuest;
      else if (c == '{') {
        size_t save = pos_;
        if (!Counted(min, max)) {
          // Not a counted repetition: RE2 reads the brace as a literal.
          pos_ = save;
          return atom;
        }
        op = Node::Op::kRepeat;
      } else {
        return atom;
      }
      if (op != Node::Op::kRepeat) ++pos_;
      if (atom->op == Node::Op::kEmpty) return Err("missing argument to repetition operator");
      if (!AtEnd() && Peek() == '?') ++pos_;  // non-greedy
      NodePtr n = Make(op);
      n->min = min;
      n->max = max;
      n->subs.push_back(std::move(atom));
      atom = std::move(n);
      // RE2 refuses a repetition of a repetition (a** is an error).
      if (!AtEnd() && (Peek() == '*' || Peek() == '+' || Peek() == '?')) {
        return Err("bad repetition operator");
      }
    }
    return atom;
  }

  bool Number(int& out) {
    size_t start = pos_;
    int64_t n = 0;
    while (!AtEnd() && Peek() >= '0' && Peek() <= '9') {
      if (n <= kMaxRepeat) n = n * 10 + (Peek() - '0');
      ++pos_;
    }
    if (pos_ == start) return false;
    out = static_cast<int>(n > kMaxRepeat ? kMaxRepeat + 1 : n);
    return true;
  }

  bool Counted(int& min, int& max) {
    ++pos_;  // '{'
    if (!Number(min)) return false;
    max = min;
    if (!AtEnd() && Peek() == ',') {
      ++pos_;
      max = -1;
      if (!AtEnd() && Peek() != '}') {
        if (!Number(max)) return false;
      }
    }
    if (AtEnd() || Peek() != '}') return false;
    ++pos_;
    return true;
  }

  base::Result<NodePtr> Atom(int depth) {
    char c = Peek();
    switch (c) {
      case '(':
        return Group(depth);
      case '[':
        return Class();
      case '.': {
        ++pos_;
        return Make(Node::Op::kAnyChar);
      }
      case '^':
      case '$': {
        ++pos_;
        return Make(Node::Op::kAnchor);
      }
      case '\\':
        return Escape();
      case '*':
      case '+':
      case '?':
        return Err("missing argument to repetition operator");
      default: {
        TRY_ASSIGN(char32_t r, Rune());
        NodePtr n = Make(Node::Op::kLiteral);
        n->runes.push_back(r);
        return n;
      }
    }
  }

  // Flags in (?flags) or (?flags:...); i, m, s, U with an optional '-'.
  bool Flags() {
    bool any = false, neg = false;
    while (!AtEnd()) {
      char c = Peek();
      if (c == 'i' || c == 'm' || c == 's' || c == 'U') {
        any = true;
      } else if (c == '-' && !neg) {
        neg = true;
      } else {
        break;
      }
      ++pos_;
    }
    return any;
  }

  base::Result<NodePtr> Group(int depth) {
    ++pos_;  // '('
    bool capture = true;
    if (!AtEnd() && Peek() == '?') {
      ++pos_;
      if (!AtEnd() && Peek() == ':') {
        ++pos_;
        capture = false;
      } else {
        if (!Flags()) return Err("unsupported group");
        if (AtEnd()) return Err("missing closing )");
        if (Peek() == ')') {
          ++pos_;
          return NodePtr();  // flags for the rest of the group: no node
        }
        if (Peek() != ':') return Err("unsupported group");
        ++pos_;
        capture = false;
      }
    }
    TRY_ASSIGN(NodePtr inner, Alternation(depth + 1));
    if (AtEnd() || Peek() != ')') return Err("missing closing )");
    ++pos_;
    if (!capture) return inner;
    NodePtr n = Make(Node::Op::kCapture);
    n->subs.push_back(std::move(inner));
    return n;
  }

  // \pL, \p{Name}, \PL, \P{Name}: the class name only.
  base::Status UnicodeClass() {
    if (AtEnd()) return Err("invalid character class range");
    if (Peek() == '{') {
      size_t close = s_.find('}', pos_);
      if (close == std::string_view::npos) return Err("invalid character class range");
      pos_ = close + 1;
      return base::Ok();
    }
    TRY(Rune());
    return base::Ok();
  }

  // One escape; class_context allows only what stands inside [...].
  // Returns the node kind it stands for: a literal rune, or a class.
  base::Result<NodePtr> Escape(bool in_class = false) {
    ++pos_;  // '\\'
    if (AtEnd()) return Err("trailing backslash at end of expression");
    char c = Peek();
    auto literal = [](char32_t r) {
      NodePtr n = Make(Node::Op::kLiteral);
      n->runes.push_back(r);
      return n;
    };
    if (c == 'd' || c == 'D' || c == 's' || c == 'S' || c == 'w' || c == 'W') {
      ++pos_;
      return Make(Node::Op::kClass);
    }
    if (c == 'p' || c == 'P') {
      ++pos_;
      TRY(UnicodeClass());
      return Make(Node::Op::kClass);
    }
    if (!in_class && (c == 'b' || c == 'B' || c == 'A' || c == 'z')) {
      ++pos_;
      return Make(Node::Op::kAnchor);
    }
    switch (c) {
      case 'a': ++pos_; return literal(U'\a');
      case 'f': ++pos_; return literal(U'\f');
      case 't': ++pos_; return literal(U'\t');
      case 'n': ++pos_; return literal(U'\n');
      case 'r': ++pos_; return literal(U'\r');
      case 'v': ++pos_; return literal(U'\v');
      case 'x': {
        ++pos_;
        char32_t v = 0;
        if (!AtEnd() && Peek() == '{') {
          ++pos_;
          int digits = 0;
          while (!AtEnd() && Peek() != '}') {
            int h = Hex(Peek());
            if (h < 0 || ++digits > 8) return Err("invalid escape sequence");
            v = v * 16 + static_cast<char32_t>(h);
            ++pos_;
          }
          if (AtEnd() || digits == 0) return Err("invalid escape sequence");
          ++pos_;
        } else {
          for (int i = 0; i < 2; ++i) {
            if (AtEnd() || Hex(Peek()) < 0) return Err("invalid escape sequence");
            v = v * 16 + static_cast<char32_t>(Hex(Peek()));
            ++pos_;
          }
        }
        if (v > 0x10ffff) return Err("invalid escape sequence");
        return literal(v);
      }
      default:
        break;
    }
    // Any escaped ASCII punctuation stands for itself.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80 && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
      ++pos_;
      return literal(static_cast<char32_t>(u));
    }
    return Err("invalid escape sequence");
  }

  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  base::Result<NodePtr> Class() {
    ++pos_;  // '['
    if (!AtEnd() && Peek() == '^') ++pos_;
    bool first = true;
    while (true) {
      if (AtEnd()) return Err("missing closing ]");
      char c = Peek();
      if (c == ']' && !first) {
        ++pos_;
        return Make(Node::Op::kClass);
      }
      first = false;
      if (c == '[' && pos_ + 1 < s_.size() && s_[pos_ + 1] == ':') {
        size_t close = s_.find(":]", pos_ + 2);
        if (close == std::string_view::npos) return Err("invalid character class range");
        pos_ = close + 2;
        continue;
      }
      if (c == '\\') {
        TRY(Escape(true));
      } else {
        TRY(Rune());
      }
      if (pos_ + 1 < s_.size() && Peek() == '-' && s_[pos_ + 1] != ']') {
        ++pos_;
        if (Peek() == '\\') {
          TRY(Escape(true));
        } else {
          TRY(Rune());
        }
      }
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
};

}  // namespace

base::Result<std::unique_ptr<PatternNode>> ParsePattern(std::string_view pattern) {
  if (pattern.size() > kMaxPatternBytes) {
    return base::Fail(base::Errorf("pattern is %d bytes (max %d)", static_cast<int64_t>(pattern.size()),
                                   static_cast<int64_t>(kMaxPatternBytes)));
  }
  return Parser(pattern).Run();
}

}  // namespace kestrova::recipes
