// The Quickin reader: a company's public career site, read page by page.
#include "ats/boards/quickin.h"

#include "ats/boards/client.h"
#include "ats/boards/solides.h"
#include "ats/text/html_text.h"
#include "ats/text/normalize.h"
#include "ats/text/place_texts.h"
#include "ats/text/work_mode.h"
#include "base/format.h"
#include "base/text.h"
#include "base/url.h"

namespace kestrova::ats {
namespace {

// Goes into each request as `limit` and into the page cap, so the two must stay the same number.
constexpr int64_t kQuickinPageSize = 30;

// Tests bytes, so an accented letter fails on its first byte, and upper case fails too: the caller
// lower-cases first. A separator is refused only in first place: "acme.tech" passes, ".acme" does
// not.
bool slugChars(std::string_view s) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              (i > 0 && (c == '_' || c == '.' || c == '-'));
    if (!ok) return false;
  }
  return true;
}

// Takes lower-case digits only; quickinPosting lower-cases the id before asking.
bool hexID(std::string_view s) {
  if (s.size() != 24) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The text, then a titled block when `block` has text.
std::string withBlock(std::string text, std::string_view heading, std::string_view block) {
  // Emptiness is tested after the conversion, so a block whose markup yields no text adds no
  // heading.
  std::string b = HTMLToText(block);
  if (b.empty()) return text;
  // With an empty `text` the joined string would begin with blank lines; the trim removes them.
  return base::TrimSpace(text + "\n\n" + std::string(heading) + "\n" + b);
}

}  // namespace

base::Result<std::string> quickinBoardSlug(std::string_view slug) {
  std::string s = base::ToLower(base::TrimSpace(slug));
  if (!slugChars(s)) {
    // Quotes the slug as the caller gave it, not the trimmed, lower-cased form.
    return base::Fail(base::Errorf("ats: quickin career site %q is not valid", slug));
  }
  return s;
}

std::string stripUF(std::string_view text) {
  std::string t = base::CollapseSpace(text);
  // Must come before the re-casing below, which would treat a lone code such as "sp" as a name.
  if (!BrazilStateName(t).empty()) return base::ToUpper(t);
  // In "Campinas - SP" the last separator is the space before "SP"; cutting there leaves "Campinas
  // -", and TrimRight takes off the dash. With p at 0, as in "-SP", no name would be left, so
  // nothing is cut.
  size_t p = t.find_last_of(" -/");
  if (p != std::string::npos && p > 0) {
    std::string after = t.substr(p + 1);
    // The state lookup also accepts lower case, so the capitals are checked separately; otherwise
    // "Vila sp" would lose its last word.
    if (!BrazilStateName(after).empty() && after == base::ToUpper(after)) {
      t = base::TrimRight(base::TrimSpace(t.substr(0, p)), " -/");
    }
  }
  return solidesCityName(t);
}

std::string quickinLocation(std::string_view city, std::string_view region,
                            std::string_view country) {
  std::string r = stripUF(region);
  // stripUF returns a lone state code as two capitals, which are spelled out here: "pe" becomes
  // "PE", then "Pernambuco". Longer regions stay as they are.
  if (r.size() == 2) {
    if (std::string name = BrazilStateName(r); !name.empty()) r = name;
  }
  std::string c = stripUF(city);
  // A missing country counts as Brazil here, though not for the currency in quickinPosting.
  if (base::TrimSpace(country).empty() || isBrazil(country)) return brazilPlace(c, r);
  std::string name = countryDisplayName(country);
  // A country without a known display name is shown as the board wrote it.
  return joinPlace({solidesCityName(c), solidesCityName(r), name.empty() ? country : name});
}

std::optional<jobs::Job> quickinPosting(std::string_view slug, std::string_view company,
                                        const quickinJob& e, std::string_view host) {
  const std::string src(jobs::SourceQuickin);
  std::string id = base::ToLower(base::TrimSpace(e._id));
  std::string title = base::CollapseSpace(e.title);
  if (!hexID(id) || title.empty()) return std::nullopt;
  if (!e.publicate.empty() && e.publicate != "published") return std::nullopt;

  jobs::Job j;
  j.Source = src;
  j.BoardSlug = std::string(slug);
  j.ExternalID = id;
  // Built from the lower-cased id, so the same posting sent in another letter case gets the same
  // ID and is collected once.
  j.ID = jobs::MakeID(src, slug, id);
  j.Company = firstNonEmpty({company, e.company_id ? e.company_id->name : "", slug});
  j.Title = title;
  std::string mode = NormalizeWorkMode(e.workplace_type);
  std::string place = quickinLocation(e.city, e.region, e.country);
  if (mode == "remote") place = joinPlace({"Remote", place});
  j.Location = place;
  j.WorkMode = InferWorkMode(mode, {j.Location, j.Title});
  if (e.contract_id) j.EmploymentType = solidesEmployment(e.contract_id->name);

  std::string text = HTMLToText(e.description);
  text = withBlock(std::move(text), "Requisitos", e.requirements);
  text = withBlock(std::move(text), "Benefícios", e.benefits);
  j.DescriptionText = text;
  j.URL = "https://" + std::string(host) + "/" + std::string(slug) + "/jobs/" + id;
  j.ApplyURL = j.URL;
  j.PostedAt = parseTime(e.created_at);

  // Rounding comes before the test: 250.5 gives 251, while 0.4 gives 0 and so no pay. Texts that
  // are not numbers were already read as 0 and end the same way.
  if (std::optional<int64_t> amount = roundAmount(e.remuneration.value); amount && *amount > 0) {
    std::string currency = base::ToUpper(base::TrimSpace(e.currency));
    // Only a country that is stated as Brazil implies BRL; with no country the currency stays
    // empty.
    if (currency.empty() && isBrazil(e.country)) currency = "BRL";
    j.Compensation = jobs::Compensation{
        *amount, *amount, currency, firstNonEmpty({normInterval(e.remuneration_period), "month"})};
  }
  return j;
}

base::Result<std::vector<jobs::Job>> Client::listQuickin(const base::Context& ctx,
                                                         const jobs::Board& board,
                                                         const ListOptions& options) {
  TRY_ASSIGN(std::string slug, quickinBoardSlug(board.Slug));
  const std::string prefix =
      base(jobs::SourceQuickin) + "/public/careersites/" + base::url::PathEscape(slug) + "/jobs";
  const int64_t limit = maxJobs();
  // Enough pages to fill the limit, plus one: 45 postings need 2 pages, so the cap is 3. It bounds
  // the loop when pages bring nothing usable.
  const int64_t page_cap = (limit + kQuickinPageSize - 1) / kQuickinPageSize + 1;
  const base::Time cutoff = listCutoff(options.Since);
  const std::string host = linkHost("quickin");

  postingCollector out(limit);
  for (int64_t page = 1; !out.full() && page <= page_cap; ++page) {
    quickinResponse resp;
    std::string url = base::Sprintf("%s?page=%d&limit=%d", prefix, page, kQuickinPageSize);
    if (base::Status st = getJSON(ctx, url, resp); !st) {
      // A later page failing still leaves a useful listing.
      if (page > 1 && out.size() > 0) break;
      return base::Fail(st.error());
    }
    // Worked out now but acted on only after the page's postings are added, so an old page is
    // still kept. One posting without a readable date makes the page count as not old.
    bool old = !cutoff.IsZero() &&
               allDatedBefore(resp.docs, cutoff, true,
                              [](const quickinJob& e) { return parseTime(e.created_at); });
    int64_t before = out.size();
    for (const quickinJob& e : resp.docs) out.add(quickinPosting(slug, board.Company, e, host));
    if (resp.docs.empty() || page >= resp.pages) {
      // The flag is true only if a non-empty last page was read with room to spare. The other ways
      // out of the loop leave the caller's value untouched.
      setEnded(options, !out.full() && !resp.docs.empty() && resp.pages > 0 && page >= resp.pages);
      break;
    }
    bool added = out.size() > before;
    // With nothing collected yet, a page of unusable entries does not stop the paging.
    if (!added && before > 0) break;  // a page of nothing new: the board repeats itself
    if (old) break;
  }
  return out.take();
}

}  // namespace kestrova::ats
