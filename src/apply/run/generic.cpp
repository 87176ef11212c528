#include "apply/run/generic.h"

#include <atomic>
#include <cstddef>
#include <string>

#include "apply/guard/outline.h"
#include "apply/guard/presence.h"
#include "apply/page/discover.h"
#include "apply/page/element.h"
#include "apply/page/errors.h"
#include "apply/step/formmap.h"
#include "ats/boards/google_jobs.h"
#include "ats/boards/solides.h"
#include "base/text.h"

namespace kestrova::apply {

const std::string& submitWords() {
  static const std::string s =
      R"(^\W*(submit|submit (my |your )?application|submit and finish|send|send (my )?application|apply|)"
      R"(apply now|finish|complete (my )?application|enviar|enviar candidatura|enviar (minha )?inscri[cç][aã]o|)"
      R"(finalizar( candidatura| inscri[cç][aã]o)?|concluir( candidatura| inscri[cç][aã]o)?|candidatar(-se)?|)"
      R"(confirmar candidatura|postular(me)?|enviar postulaci[oó]n|aplicar)\W*$)";
  return s;
}

const std::string& nextWords() {
  static const std::string s =
      R"(^\W*(next|next step|next page|continue|continue to next step|save (and|&) continue|save (and|&) next|)"
      R"(proceed|pr[oó]ximo|pr[oó]xima|pr[oó]xima etapa|pr[oó]ximo passo|avan[cç]ar|continuar|seguinte|)"
      R"(salvar e continuar|salvar e avan[cç]ar|siguiente|guardar y continuar|)"
      R"(continue (the |my |your )?(registration|application)|)"
      R"(continuar (o |a |el |la |meu |minha )?(cadastro|inscri[cç][aã]o|candidatura|registro|postulaci[oó]n))\W*$)";
  return s;
}

const std::string& applyWords() {
  static const std::string s =
      R"(^\W*(apply|apply now|apply here|apply online|apply for (this|the) (job|position|role|vacancy)|)"
      R"(apply to (this|the) (job|position|role)|start (your |my )?application|i'?m interested|)"
      R"(candidatar(-se| me)?|candidate-se|candidatar-me|quero me candidatar|quero me inscrever|me candidatar|)"
      R"(inscreva-se|inscrever(-se)?|aplicar( agora)?|postular(me|se)?( ahora| a esta oferta)?|inscr[ií]bete)\W*$)";
  return s;
}

const std::string& avoidWords() {
  static const std::string s =
      "linkedin|indeed|glassdoor|google|facebook|seek|xing|apple|github|sign ?in|log ?in|entrar|iniciar sess|acessar";
  return s;
}

const base::Regex& closedPostingPattern() {
  static const base::Regex re = base::Regex::MustCompile(
      R"((?i)empresa est[aá] (temporariamente )?inativa|vagas desta empresa n[aã]o est[aã]o dispon[ií]veis|)"
      R"(company is (temporarily |currently )?inactive|no longer (available|accepting|open|active)|)"
      R"(might have closed|(has|have) been removed|couldn.t find anything here|)"
      R"((position|job|role) (has been |is )?(filled|closed|expired)|job (is )?(closed|expired|not found)|)"
      R"(page not found|\b404\b|)"
      R"(vaga (encerrada|fechada|expirada|indispon[ií]vel|n[aã]o est[aá] mais dispon[ií]vel)|)"
      R"((esta |essa )?vaga (foi )?(encerrada|fechada|finalizada)|vaga n[aã]o encontrada|)"
      R"(n[aã]o encontramos (a|esta|essa) vaga|n[aã]o (est[aá]|esta) mais (dispon[ií]vel|aceitando|recebendo)|)"
      R"(processo seletivo (encerrado|finalizado)|inscri[cç][oõ]es encerradas|oferta (cerrada|no disponible))");
  return re;
}

std::string openerKey(std::string_view text, std::string_view href) {
  std::string key(text);
  key.push_back('\0');
  key.append(href);
  return key;
}

base::Status offLimitsHost(std::string_view host) {
  if (ats::IsIndeedHost(host)) return base::Fail(ErrIndeedPage);
  if (ats::IsAggregatorHost(host)) return base::Fail(ErrJobBoardPage);
  if (ats::IsSolidesHost(host) || isSolidesPortal(host) || isRHGestorHost(host)) {
    return base::Fail(ErrSolidesElsewhere);
  }
  if (isRecruteiHost(host)) return base::Fail(ErrRecruteiAccount);
  return base::Ok();
}

namespace {

// Each read of the page by the form search and the closed-posting test.
constexpr base::Duration kGenericReadLimit = 5 * base::Second;
// The closed-posting test reads this many UTF-16 code units of the text.
constexpr int64_t kClosedTextLimit = 20000;
// After a click, before waiting for the page's load.
constexpr base::Duration kAfterClick = 400 * base::Millisecond;
// How long a click's page may take to finish loading before the search
// reads it anyway.
constexpr base::Duration kLoadLimit = 10 * base::Second;
// The pause between passes that found nothing new.
constexpr base::Duration kPassPause = 300 * base::Millisecond;
constexpr int kMaxOpenerClicks = 3;

// A link that leads to Indeed or a job aggregator; links without a host (or
// that do not parse) lead nowhere the search must avoid.
bool leadsToAggregator(const std::string& href) {
  if (href.empty()) return false;
  base::Result<base::url::URL> u = base::url::Parse(href);
  if (!u) return false;
  std::string host = u->Hostname();
  if (host.empty()) return false;
  return ats::IsIndeedHost(host) || ats::IsAggregatorHost(host);
}

// Whether following the link stays on the web: http and https addresses,
// and script pseudo-links, which run the page's own code in place. Another
// scheme (mail, telephone, files, an outside program's) is never followed.
bool webLink(const std::string& href) {
  if (href.empty()) return true;
  base::Result<base::url::URL> u = base::url::Parse(href);
  if (!u) return false;
  std::string scheme = base::ToLower(u->Scheme);
  return scheme == "http" || scheme == "https" || scheme == "javascript";
}

// The context carries a form mapper that can be asked.
bool hasFormMapper(const base::Context& ctx) {
  const FormMapper* mapper = ctx.Value(mapperKey);
  return mapper != nullptr && static_cast<bool>(*mapper);
}

// An element the AI form mapping names as the form's opener, among the
// page's buttons and links; the first of several.
std::optional<std::string> mappedOpener(const base::Context& ctx, const cdp::Page& page, std::string_view heading) {
  std::vector<pageControl> buttons = pageControls(ctx, page, "");
  if (buttons.empty()) return std::nullopt;
  stepMap m = mapStep(ctx, page, heading, {}, {}, buttons);
  for (const auto& [id, role] : m.roles) {
    if (role == "apply") return id;
  }
  return std::nullopt;
}

}  // namespace

std::optional<foundForm> findForm(const base::Context& ctx, const cdp::Page& page) {
  auto [read, cancel] = base::WithTimeout(ctx, kGenericReadLimit);
  base::Result<pageAnswer> r = callForElement(read, page, formSearchScript(), {submitWords(), nextWords()});
  foundForm f;
  bool decoded = r && r->info.is_object() && base::json::Unmarshal(r->info.dump(), f);
  if (decoded && r && !r->element.empty()) {
    // The number is the program's own and the container is kept by itself
    // in the marks world: no mark or counter the page writes names it.
    static std::atomic<int64_t> roots{0};
    const std::string mark = keepRoot(read, page, r->element, "data-zt-root", std::to_string(++roots));
    f.Root = mark.empty() ? std::string() : "[data-zt-root=\"" + mark + "\"]";
  }
  if (r && !r->element.empty()) (void)page.ReleaseObject(read, r->element);  // best effort: a handle of our own
  cancel();
  if (!decoded) return std::nullopt;
  return f;
}

std::optional<opener> nextOpener(const base::Context& ctx, const cdp::Page& page, const triedOpeners& tried) {
  std::vector<opener> list;
  {
    auto [read, cancel] = base::WithTimeout(ctx, kGenericReadLimit);
    base::Result<base::json::Value> r = page.CallFunction(read, openerScript(), {applyWords(), avoidWords()});
    cancel();
    // A failed read or an answer that does not decode leaves no openers.
    if (r && r->is_array()) {
      if (base::Status st = base::json::Unmarshal(r->dump(), list); !st) list.clear();
    }
  }
  for (opener& o : list) {
    if (tried.contains(openerKey(o.Text, o.Href))) continue;
    if (leadsToAggregator(o.Href) || !webLink(o.Href)) continue;
    return std::move(o);
  }
  return std::nullopt;
}

base::Status clickOpener(const base::Context& ctx, const cdp::Page& page, const std::string& id) {
  base::Result<element> e = el(ctx, page, {}, id);
  if (!e) return base::Fail(ErrFormNotFound);
  // The AI mapping names openers too: a link off the web is not followed
  // whichever way it was found.
  base::Result<cdp::RemoteObject> link = page.CallFunctionOn(
      ctx, e->objectID, "function () { return this.closest('a[href], area[href]') ? this.closest('a[href], area[href]').href : ''; }");
  if (link && link->Value.is_string() && !webLink(link->Value.get<std::string>())) {
    (void)page.ReleaseObject(ctx, e->objectID);  // best effort: a handle of our own
    return base::Fail(ErrFormNotFound);
  }
  // A link that would open another tab opens in this one, where the guard
  // and the run are.
  (void)page.CallFunctionOn(ctx, e->objectID, "function () { this.removeAttribute(\"target\"); }");  // best effort
  base::Status clicked = clickEl(ctx, *e);
  (void)page.ReleaseObject(ctx, e->objectID);  // best effort: a handle of our own
  TRY(clicked);
  TRY(base::SleepFor(ctx, kAfterClick));
  return waitLoaded(ctx, page, kLoadLimit);
}

base::Status offLimits(const base::Context& ctx, const cdp::Page& page) {
  return offLimitsHost(pageHost(ctx, page));
}

bool closedPosting(const base::Context& ctx, const cdp::Page& page) {
  auto [read, cancel] = base::WithTimeout(ctx, kGenericReadLimit);
  base::Result<base::json::Value> r = page.CallFunction(read, bodyTextScript(), {kClosedTextLimit});
  cancel();
  if (!r || !r->is_string()) return false;
  return closedPostingPattern().Match(base::ToValidUTF8(r->get<std::string>()));
}

genericFound findGeneric(const base::Context& ctx, const cdp::Page& page, base::Duration budget,
                         base::Duration mapperAfter) {
  const base::Time start = base::Now();
  const base::Time deadline = start.Add(budget);
  genericFound out;
  out.How = std::string(kHowGenericFinder);
  auto fail = [&](base::Error err) {
    out.Err = base::Fail(std::move(err));
    return out;
  };
  triedOpeners tried;
  int clicks = 0;
  bool mapped = false;
  std::string heading;
  while (true) {
    if (std::optional<foundForm> f = findForm(ctx, page)) {
      heading = f->Heading;
      if (f->Wall == "login") return fail(ErrSignInWall);
      if (f->Wall == "account") return fail(ErrAccountWall);
      if (!f->Root.empty() && f->Application) {
        out.Root = f->Root;
        return out;
      }
    }
    if (base::Error wall = wallOf(ctx, page); !(wall == ErrFormNotFound)) return fail(wall);

    bool opened = false;
    if (clicks < kMaxOpenerClicks) {
      if (std::optional<opener> o = nextOpener(ctx, page, tried)) {
        tried.insert(openerKey(o->Text, o->Href));
        ++clicks;
        opened = clickOpener(ctx, page, o->ID).has_value();
      }
    }
    if (opened) {
      if (base::Status st = offLimits(ctx, page); !st) return fail(st.error());
      continue;
    }
    if (!mapped && base::Now().Sub(start) > mapperAfter && hasFormMapper(ctx)) {
      mapped = true;
      if (std::optional<std::string> id = mappedOpener(ctx, page, heading);
          id && clickOpener(ctx, page, *id).has_value()) {
        out.How = std::string(kHowAIMapping);
        if (base::Status st = offLimits(ctx, page); !st) return fail(st.error());
        continue;
      }
    }
    if (!base::Now().Before(deadline)) return fail(ErrFormNotFound);
    if (base::Status st = base::SleepFor(ctx, kPassPause); !st) return fail(st.error());
  }
}

std::string outlineOf(const base::Context& ctx, const cdp::Page& page, const std::string& root,
                      const std::string& choice_buttons) {
  // A discovery that fails leaves the outline to the buttons and links.
  base::Result<std::vector<control>> found = discover(ctx, page, {}, {.Root = root, .ChoiceButtons = choice_buttons});
  std::vector<control> controls = found ? std::move(*found) : std::vector<control>{};
  std::vector<outlineButton> buttons;
  for (const pageControl& b : pageControls(ctx, page, root)) {
    buttons.push_back({.Tag = b.Tag, .Text = b.Text, .InForm = b.InForm});
  }
  return formOutline(controls, buttons);
}

}  // namespace kestrova::apply
