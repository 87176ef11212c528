#pragma once
// Scrubbing: secrets and personal data out of a text before it is kept,
// stored or sent. Every log line of the process goes through it, as does
// every crash report (twice) and any outside text other subsystems send on
// (confirmation pages, failed uploads).
//
// In order, each rule seeing the output of the ones before it:
//   1. invalid UTF-8 becomes U+FFFD;
//   2. the given literals (the profile's own values: names, e-mail, phone,
//      place, web addresses), each of 3 or more characters, matched without
//      regard to case and taken literally, become "<redacted>", and so do
//      their escaped forms in addresses and queries ("a b,c" as "a+b%2Cc"
//      and "a%20b%2Cc");
//   3. web addresses lose user, password, query and fragment (scheme, host
//      and path stay);
//   4. JSON web tokens; 5. the backend's API keys ("kv_live_…"/"kv_test_…"
//      keep the mode word); 6. its session tokens ("kv_at_…", "kv_rt_…",
//      "kv_st_…", "kv_dt_…" keep the kind); 7. Bearer/Basic values; 8. keys in
//      the "sk_…"/"pk_…"/"rk_…" style of payment and API providers;
//   9. name=value and name: value pairs whose name says secret (password,
//      token, api key, cookie, session, code verifier, ...) keep the name and
//      lose the value;
//  10. e-mail addresses become "<email>";
//  11. Brazilian CPF numbers, written "123.456.789-09" or as eleven digits
//      whose check digits hold, become "<cpf>" (job sites in Brazil ask for
//      them, and their pages reach run errors);
//  12. home folders (/home/x, /var/home/x, /Users/x, C:\Users\x) become "~";
//  13. hex runs of 32 or more, and runs of 40 or more token characters that
//      mix letters and digits, become "<redacted>".
// Linear in the text's length (RE2).
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::crashreport {

std::string Scrub(std::string_view text, const std::vector<std::string>& literals);

// An address match of rule 3 rewritten: scheme, "://", the authority without
// its user part, and "/" plus the path when there was one.
std::string stripURL(std::string_view address);

// The text with every case-insensitive occurrence of `literal` (taken
// literally) replaced by "<redacted>"; unchanged when no matcher can be made.
std::string replaceFold(std::string_view text, std::string_view literal);

}  // namespace kestrova::crashreport
