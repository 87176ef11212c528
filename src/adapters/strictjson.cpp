/*
 * Checks the shape of a JSON document before it is decoded into a record. checkStrictDocument
 * tests size and encoding, then checkJSONStructure measures the first value, walks it with Walker
 * against an optional schema, and refuses anything but white space after it. No values are handed
 * back: the result is success or the first error found.
 */
#include "adapters/strictjson.h"

#include <unordered_set>

#include "base/format.h"
#include "base/text.h"

namespace kestrova::adapters {
namespace {

namespace bj = base::json;

class Walker {
 public:
  Walker(std::string_view text, const bj::Options& opts) : d_(text, opts, "") {}

  base::Status Value(int depth, const Schema* expect) {
    // Tested before the kind is looked at, so a scalar counts as a level too and the recursion
    // stays bounded: level 64 passes, 65 fails.
    if (depth > kMaxJSONDepth) {
      return base::Fail(base::Errorf("document nesting exceeds %d levels", kMaxJSONDepth));
    }
    switch (d_.Peek()) {
      case bj::detail::Kind::kArray: {
        // A null schema is passed down where nothing specific is expected; the key and depth rules
        // still apply there.
        const Schema* elem = expect && expect->kind == Schema::Kind::kList ? expect->elem : nullptr;
        d_.BeginArray();
        while (d_.NextElement()) TRY(Value(depth + 1, elem));
        return base::Ok();
      }
      case bj::detail::Kind::kObject: {
        // One set per object, so the same key may appear again in a nested or sibling object.
        std::unordered_set<std::string> seen;
        d_.BeginObject();
        std::string key;
        while (d_.NextKey(key)) {
          // The key is checked with its escapes decoded, so writing é as an escape does not get it
          // accepted.
          for (unsigned char c : key) {
            if (c < 0x20 || c > 0x7e) {
              return base::Fail(base::Errorf("JSON object key %q must be printable ASCII", key));
            }
          }
          // Runs before the field lookup, so "id" followed by "Id" is reported as a duplicate and
          // not as an inexact field name.
          if (!seen.insert(base::ASCIILower(key)).second) {
            return base::Fail(base::Errorf(
                "duplicate JSON object key %q (keys are compared case-insensitively)", key));
          }
          const Schema* member = nullptr;
          if (expect && expect->kind == Schema::Kind::kMap) {
            member = expect->elem;
          } else if (expect && expect->kind == Schema::Kind::kRecord) {
            auto it = expect->fields.find(key);
            if (it == expect->fields.end()) {
              return base::Fail(base::Errorf("JSON object key %q is not an exact field name", key));
            }
            member = it->second;
          }
          TRY(Value(depth + 1, member));
        }
        return base::Ok();
      }
      default:
        // A scalar ends the check whatever was expected; a mismatch is the
        // decoder's to report.
        d_.SkipValue();
        return base::Ok();
    }
  }

 private:
  bj::detail::Decoder d_;
};

bool StartsValue(std::string_view rest) {
  return !rest.empty() && (rest[0] == '{' || rest[0] == '[');
}

}  // namespace

base::Status checkJSONStructure(std::string_view data, const Schema* schema) {
  // The first value must be well formed; its syntax errors are the
  // tokenizer's own and come back unchanged.
  const bj::Options opts;
  TRY_ASSIGN(size_t n, bj::FirstValueLength(data, opts));
  // The walker sees the first value alone; whatever follows it is judged separately below.
  Walker w(data.substr(0, n), opts);
  TRY(w.Value(0, schema));

  std::string_view rest = data.substr(n);
  size_t i = rest.find_first_not_of(" \t\r\n");
  if (i == std::string_view::npos) return base::Ok();
  rest = rest.substr(i);
  // An opening bracket is a token even when its value never closes.
  if (StartsValue(rest)) return base::Fail(base::Error::New("document contains a trailing JSON value"));
  // A complete scalar such as 12 counts as a second value, while x does not parse and has its own
  // error quoted.
  auto next = bj::FirstValueLength(rest, opts);
  if (next) return base::Fail(base::Error::New("document contains a trailing JSON value"));
  return base::Fail(base::Errorf("document contains trailing data: %v", next.error()));
}

base::Status checkStrictDocument(std::string_view data, size_t limit, const Schema* schema) {
  if (data.empty()) return base::Fail(base::Error::New("document is empty"));
  if (data.size() > limit) {
    return base::Fail(base::Errorf("document is %d bytes; the maximum is %d",
                                   static_cast<int64_t>(data.size()), static_cast<int64_t>(limit)));
  }
  if (!base::ValidUTF8(data)) return base::Fail(base::Error::New("document is not valid UTF-8"));
  return checkJSONStructure(data, schema);
}

}  // namespace kestrova::adapters
