// The We Work Remotely reader: one RSS feed per category.
#include <set>

#include "ats/boards/client.h"
#include "ats/boards/remote.h"
#include "ats/boards/remote_xml.h"
#include "ats/text/normalize.h"
#include "ats/text/worldwide.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/url.h"
#include "platform/http/httpdate.h"

namespace kestrova::ats {
namespace {

// The texts of one feed item. listWeWorkRemotely fills it by position, so reordering these fields
// means reordering the initialiser there; all are strings, and the compiler would not notice a
// swap.
struct wwrItem {
  std::string title, region, country, type, description, pubDate, link, guid;
};

// A run of flag symbols (regional indicator letters).
const base::Regex& flagPattern() {
  static const base::Regex re = base::Regex::MustCompile("[\\x{1F1E6}-\\x{1F1FF}]+");
  return re;
}
// A parenthesised remark together with the spaces before it, so "Chile (remote)" is left as
// "Chile".
const base::Regex& remarkPattern() {
  static const base::Regex re = base::Regex::MustCompile(R"(\s*\([^)]*\))");
  return re;
}

// An RSS date: one of HTTP's three forms, else RFC 1123 with a numeric zone;
// in UTC; the zero time when none fits.
base::Time feedDate(std::string_view raw) {
  std::string text = base::TrimSpace(raw);
  if (auto t = http::ParseHTTPDate(text)) return t->UTC();
  // "Mon, 02 Jan 2006 15:04:05 -0700": read the clock as GMT, then move it
  // by the zone's offset.
  size_t sp = text.rfind(' ');
  // Without a space there is no zone to split off.
  if (sp == std::string::npos) return {};
  std::string_view zone = std::string_view(text).substr(sp + 1);
  if (zone.size() != 5 || (zone[0] != '+' && zone[0] != '-')) return {};
  for (char c : zone.substr(1)) {
    if (c < '0' || c > '9') return {};
  }
  int hh = (zone[1] - '0') * 10 + (zone[2] - '0');
  int mm = (zone[3] - '0') * 10 + (zone[4] - '0');
  if (mm > 59) return {};
  auto t = http::ParseHTTPDate(text.substr(0, sp) + " GMT");
  if (!t) return {};
  // Local time is ahead of GMT by a positive offset, so the offset is subtracted: 09:30:00 +0100
  // is first read as 09:30 GMT, the offset is 3600 seconds, and the result is 08:30 UTC.
  int64_t offset = (hh * 60 + mm) * 60;
  if (zone[0] == '-') offset = -offset;
  return t->Add(-offset * base::Second).UTC();
}

std::optional<jobs::Job> wwrPosting(const wwrItem& item) {
  remotePosting p;
  p.source = std::string(jobs::SourceWeWorkRemotely);
  // Only the first ": " divides company from title: "Acme: Engineer: Backend" gives "Acme" and
  // "Engineer: Backend". Without one, the whole text is the title and the company stays unset.
  size_t cut = item.title.find(": ");
  if (cut == std::string::npos) {
    p.title = item.title;
  } else {
    p.company = item.title.substr(0, cut);
    p.title = item.title.substr(cut + 2);
  }
  std::string link = firstNonEmpty({item.link, item.guid});
  base::Result<base::url::URL> u = base::url::Parse(link);
  if (!u) return std::nullopt;
  std::vector<std::string> segs = base::Split(base::Trim(u->Path, "/"), "/");
  // Outer slashes are trimmed first, so "/remote-jobs/acme-engineer/" still has two segments, and
  // the second becomes the posting's id. An item with any other path is dropped.
  if (segs.size() != 2 || segs[0] != "remote-jobs") return std::nullopt;
  p.id = segs[1];

  // Flags go before the split, then each part loses its remarks and a leading "and ": "Brazil, and
  // Chile (remote)" gives "Brazil" and "Chile".
  std::string countries = flagPattern().ReplaceAllLiteral(item.country, "");
  for (const std::string& part : base::Split(countries, ",")) {
    std::string t = base::TrimSpace(remarkPattern().ReplaceAllLiteral(part, ""));
    t = base::TrimSpace(base::TrimPrefix(t, "and "));
    if (!t.empty()) p.locations.push_back(std::move(t));
  }
  // The region counts only when the country field yielded nothing. It is trimmed before " Only" is
  // removed, so that trailing spaces do not hide the suffix: "USA Only " becomes "USA".
  if (p.locations.empty()) {
    std::string region = base::TrimSpace(base::TrimSuffix(base::TrimSpace(item.region), " Only"));
    if (worldwide(region)) {
      p.locations.push_back("Worldwide");
    } else if (!region.empty()) {
      p.locations.push_back(region);
    }
  }
  p.posted = feedDate(item.pubDate);
  p.url = link;
  p.applyURL = link;
  p.description = item.description;
  p.employment = item.type;
  return p.job();
}

}  // namespace

base::Result<std::vector<jobs::Job>> Client::listWeWorkRemotely(const base::Context& ctx,
                                                                const jobs::Board& board) {
  std::string slug = base::TrimSpace(board.Slug);
  // The slug becomes part of the request path, so it must be a known category before any address
  // is built.
  if (!wwrCategoryLabel(slug)) {
    return base::Fail(
        base::Errorf("ats: weworkremotely feed %q is not one of its categories", board.Slug));
  }
  std::string path = slug == "remote-jobs" ? "/remote-jobs.rss" : "/categories/" + slug + ".rss";
  xmlElement root;
  TRY(getFeedXML(*this, ctx, base(jobs::SourceWeWorkRemotely) + path, root));
  const size_t cap = static_cast<size_t>(maxJobs());
  std::vector<jobs::Job> out;
  std::set<std::string> seen;
  const xmlElement* channel = root.child("channel");
  // A feed without a channel gives an empty list, not an error.
  if (channel == nullptr) return out;
  for (const xmlElement& el : channel->children) {
    if (el.name != "item") continue;
    // The limit counts postings kept; skipped and repeated items do not use it up.
    if (out.size() >= cap) break;
    wwrItem item{el.childText("title"),       el.childText("region"),  el.childText("country"),
                 el.childText("type"),        el.childText("description"),
                 el.childText("pubDate"),     el.childText("link"),    el.childText("guid")};
    std::optional<jobs::Job> j = wwrPosting(item);
    // The first item with a given ID is kept, and later ones are dropped.
    if (!j || !seen.insert(j->ID).second) continue;
    out.push_back(std::move(*j));
  }
  return out;
}

}  // namespace kestrova::ats
