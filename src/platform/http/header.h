#pragma once
// HTTP header fields: an ordered list of (name, value) pairs with
// case-insensitive name lookup and any number of values per name.
//
//   http::Header h;
//   h.Set("Accept", "application/json");     // replaces every earlier value
//   h.Add("Set-Cookie", "a=1");              // keeps earlier values
//   h.Get("accept");                          // "application/json"
//   h.Values("set-cookie");                   // {"a=1"}
//
// Names keep the spelling they were added with; lookups fold ASCII letters
// only, which is exact for header names (RFC 9110 tokens are ASCII).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova::http {

class Header {
 public:
  using Field = std::pair<std::string, std::string>;

  Header() = default;
  Header(std::initializer_list<Field> fields);

  // Appends one value.
  void Add(std::string_view name, std::string_view value);
  // Removes every value of `name`, then appends this one.
  void Set(std::string_view name, std::string_view value);
  // Removes every value of `name`.
  void Del(std::string_view name);

  // The first value of `name`, or "" when there is none.
  std::string Get(std::string_view name) const;
  // Every value of `name`, in the order they were added.
  std::vector<std::string> Values(std::string_view name) const;
  bool Has(std::string_view name) const;

  // All fields in order.
  const std::vector<Field>& fields() const { return fields_; }
  bool empty() const { return fields_.empty(); }
  size_t size() const { return fields_.size(); }

  // "Name: value" lines joined by "\n", with the values of credential-bearing
  // fields (Authorization, Proxy-Authorization, Cookie, Set-Cookie) replaced by
  // "[redacted]". The only form in which headers may reach a log.
  std::string Redacted() const;

  friend bool operator==(const Header&, const Header&) = default;

 private:
  std::vector<Field> fields_;
};

// ASCII case-insensitive equality of header names.
bool EqualName(std::string_view a, std::string_view b);

// True for the fields whose values are credentials and never logged.
bool IsSensitive(std::string_view name);

}  // namespace kestrova::http
