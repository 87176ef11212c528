#pragma once
// Escaping text for HTML pages the program writes itself.
#include <string>
#include <string_view>

namespace kestrova::base {

// The five characters that matter in HTML text and in quoted attribute
// values, as entity references: & ' < > " become &amp; &#39; &lt; &gt; &#34;
// (Go's html.EscapeString). Everything else is copied as it is.
std::string EscapeHTML(std::string_view s);

}  // namespace kestrova::base
