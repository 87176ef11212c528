// The assist step kinds: their limits, page paths and page specs, the check
// every task passes before a step starts, and the words of the banner.
#include <algorithm>

#include "base/format.h"
#include "base/text.h"
#include "base/url.h"
#include "i18n/i18n.h"
#include "linkedin/assist.h"

namespace kestrova::linkedin {
namespace {

struct kindRow {
  int64_t limit;
  std::string path;
  std::string word;
  dialogSpec spec;
};

std::vector<std::string> topCard() {
  return {"main .pv-top-card", "main [data-view-name=\"profile-top-card\"]", "main section.artdeco-card:first-of-type",
          "main section:first-of-type"};
}

std::vector<std::string> dialogSelectors() {
  return {"[role=\"dialog\"]", "[role=\"alertdialog\"]", ".artdeco-modal", "dialog[open]"};
}

buttonSpec saveButton() {
  return {.Name = "save",
          .Selectors = {"button[data-view-name=\"profile-form-save\"]", "button[data-control-name=\"save\"]"},
          .Labels = {"save", "salvar", "guardar"}};
}

std::vector<std::string> profileSuccess() {
  return {"profile was updated", "profile updated", "changes saved", "saved", "perfil atualizado",
          "seu perfil foi atualizado", "alterações salvas", "salvo", "perfil actualizado",
          "se ha actualizado tu perfil", "cambios guardados", "guardado"};
}

dialogSpec inviteSpec() {
  dialogSpec s;
  s.Fields = {"textarea[name=\"message\"]", "textarea#custom-message", "textarea[id*=\"custom-message\" i]",
              "textarea[aria-label*=\"note\" i]", "textarea[aria-label*=\"nota\" i]",
              "textarea[aria-label*=\"mensagem\" i]", "textarea[aria-label*=\"mensaje\" i]"};
  s.Quota = {"a[href*=\"/premium/\"]"};
  s.Submit = {
      {.Name = "send",
       .Selectors = {"button[aria-label=\"Send invitation\"]", "button[aria-label=\"Send now\"]",
                     "button[aria-label=\"Send\"]", "button[aria-label=\"Enviar convite\"]",
                     "button[aria-label=\"Enviar agora\"]", "button[aria-label=\"Enviar\"]",
                     "button[aria-label=\"Enviar invitación\"]", "button[aria-label=\"Enviar ahora\"]"},
       .Labels = {"send", "send invitation", "send now", "enviar", "enviar convite", "enviar agora",
                  "enviar invitación", "enviar ahora"}},
      {.Name = "send_without_note",
       .Selectors = {"button[aria-label=\"Send without a note\"]", "button[aria-label=\"Enviar sem nota\"]",
                     "button[aria-label=\"Enviar sin nota\"]"},
       .Labels = {"send without a note", "enviar sem nota", "enviar sin nota"}}};
  s.Openers = {
      {.Name = "add_note",
       .Selectors = {"button[aria-label=\"Add a note\"]", "button[aria-label=\"Adicionar nota\"]",
                     "button[aria-label=\"Añadir una nota\"]"},
       .Labels = {"add a note", "adicionar nota", "adicionar uma nota", "añadir una nota", "agregar una nota"},
       .Scopes = dialogSelectors()},
      {.Name = "connect",
       .Selectors = {"button[aria-label^=\"Invite\"][aria-label$=\"to connect\"]",
                     "button[aria-label^=\"Convidar\"][aria-label$=\"para se conectar\"]",
                     "button[aria-label^=\"Invita\"][aria-label$=\"a conectar\"]",
                     "a[aria-label^=\"Invite\"][aria-label$=\"to connect\"]",
                     "a[aria-label^=\"Convidar\"][aria-label$=\"para se conectar\"]",
                     "a[aria-label^=\"Invita\"][aria-label$=\"a conectar\"]"},
       .Labels = {"connect", "conectar", "conectar-se"},
       .Scopes = topCard()},
      {.Name = "more",
       .Selectors = {"button[aria-label=\"More actions\"]", "button[aria-label=\"Mais ações\"]",
                     "button[aria-label=\"Más acciones\"]"},
       .Labels = {"more", "mais", "más"},
       .Scopes = topCard()}};
  s.Success = {"invitation sent", "your invitation to", "was sent", "convite enviado", "seu convite para",
               "foi enviado", "invitación enviada", "tu invitación a", "se ha enviado"};
  for (const char* tag : {"a", "button"}) {
    for (const char* sel : {"[aria-label^=\"Pending\"]", "[aria-label*=\"withdraw\" i]", "[aria-label^=\"Pendente\"]",
                            "[aria-label*=\"retirar\" i]", "[aria-label^=\"Pendiente\"]"}) {
      s.Already.push_back(std::string(tag) + sel);
    }
  }
  s.AlreadyScopes = topCard();
  return s;
}

const std::map<TaskKind, kindRow>& rows() {
  static const std::map<TaskKind, kindRow> r = [] {
    std::map<TaskKind, kindRow> m;
    dialogSpec headline{.Fields = {"input[id*=\"headline\" i]", "textarea[id*=\"headline\" i]",
                                   "input[name*=\"headline\" i]", "textarea[name*=\"headline\" i]"},
                        .FieldLabels = {"headline", "título", "titular"},
                        .Submit = {saveButton()},
                        .Success = profileSuccess(),
                        .SingleLine = true};
    m["headline"] = {220, "/in/%s/edit/intro/", "Save", headline};
    dialogSpec about{.Fields = {"textarea[id*=\"summary\" i]", "textarea[name*=\"summary\" i]",
                                "textarea[id*=\"about\" i]", "[contenteditable=\"true\"][aria-label*=\"about\" i]",
                                "[contenteditable=\"true\"][aria-label*=\"sobre\" i]",
                                "[contenteditable=\"true\"][aria-label*=\"acerca\" i]"},
                     .FieldLabels = {"about", "summary", "sobre", "resumo", "acerca de", "extracto"},
                     .Submit = {saveButton()},
                     .Success = profileSuccess()};
    m["about"] = {2600, "/in/%s/edit/forms/summary/new/", "Save", about};
    dialogSpec experience{
        .Fields = {"textarea[id*=\"description\" i]", "textarea[name*=\"description\" i]",
                   "[contenteditable=\"true\"][aria-label*=\"description\" i]",
                   "[contenteditable=\"true\"][aria-label*=\"descrição\" i]",
                   "[contenteditable=\"true\"][aria-label*=\"descripción\" i]"},
        .FieldLabels = {"description", "descrição", "descripción"},
        .Submit = {saveButton()},
        .Success = profileSuccess()};
    for (const char* s : {"position updated", "cargo atualizado", "cargo actualizado"}) experience.Success.push_back(s);
    m["experience"] = {2000, "/in/%s/details/experience/", "Save", experience};
    dialogSpec skill{.Fields = {"input[id*=\"skill\" i]", "input[placeholder*=\"skill\" i]",
                                "input[aria-label*=\"skill\" i]", "input[placeholder*=\"competência\" i]",
                                "input[aria-label*=\"competência\" i]", "input[placeholder*=\"aptitud\" i]",
                                "input[aria-label*=\"aptitud\" i]"},
                     .FieldLabels = {"skill", "competência", "aptitud"},
                     .Submit = {saveButton()},
                     .Success = {"skill added", "skills added", "profile was updated", "saved",
                                 "competência adicionada", "competências adicionadas", "perfil atualizado", "salvo",
                                 "aptitud añadida", "aptitudes añadidas", "perfil actualizado", "guardado"},
                     .SingleLine = true};
    m["skill"] = {80, "/in/%s/edit/forms/skills/new/", "Save", skill};
    m["invite"] = {300, "/preload/custom-invite/?vanityName=%s", "Send", inviteSpec()};
    dialogSpec bare = inviteSpec();
    bare.Fields.clear();
    bare.FieldLabels.clear();
    bare.Quota.clear();
    bare.Openers.erase(bare.Openers.begin());
    bare.NoFill = true;
    bare.Bare = true;
    m["invite_bare"] = {0, "/preload/custom-invite/?vanityName=%s", "Send without a note", bare};
    dialogSpec message{
        .Fields = {".msg-form__contenteditable[contenteditable=\"true\"]",
                   "div.msg-form__contenteditable [contenteditable=\"true\"]",
                   "[contenteditable=\"true\"][aria-label^=\"Write a message\" i]",
                   "[contenteditable=\"true\"][aria-label^=\"Escreva uma mensagem\" i]",
                   "[contenteditable=\"true\"][aria-label^=\"Escribe un mensaje\" i]",
                   "[role=\"textbox\"][aria-label^=\"Write a message\" i]",
                   "[role=\"textbox\"][aria-label^=\"Escreva uma mensagem\" i]",
                   "[role=\"textbox\"][aria-label^=\"Escribe un mensaje\" i]"},
        .Submit = {{.Name = "send",
                    .Selectors = {"button.msg-form__send-button", "button.msg-form__send-btn",
                                  "button[aria-label=\"Send\"]", "button[aria-label=\"Enviar\"]"},
                    .Labels = {"send", "enviar"}}},
        .Openers = {{.Name = "message",
                     .Selectors = {"a[href*=\"/messaging/compose/\"]:not([href*=\"shareProfile\"])",
                                   "a[href*=\"/messaging/thread/\"]", "button[aria-label^=\"Message \" i]",
                                   "button[aria-label^=\"Enviar mensagem\" i]",
                                   "button[aria-label^=\"Enviar mensaje\" i]"},
                     .Labels = {"message", "mensagem", "enviar mensagem", "mensaje", "enviar mensaje"},
                     .Scopes = topCard()}},
        .Chat = true};
    m["message"] = {8000, "/in/%s/", "Send", message};

    buttonSpec otwSave = saveButton();
    otwSave.Labels = {"save", "add to profile", "salvar", "adicionar ao perfil", "guardar", "añadir al perfil"};
    dialogSpec otw{
        .Fields = {"input[id*=\"job-title\" i]", "input[id*=\"jobTitle\" i]", "input[aria-label*=\"job title\" i]",
                   "input[placeholder*=\"job title\" i]"},
        .Submit = {otwSave},
        .Success = {"open to work", "preferences saved", "saved"},
        .SingleLine = true,
        .Choose = {{.Name = "recruiters_only",
                    .Selectors = {"input[type=\"radio\"][value*=\"RECRUITER\" i]", "label[for*=\"recruiter\" i]"},
                    .Labels = {"recruiters only", "somente recrutadores", "apenas recrutadores", "solo selectores"}},
                   {.Name = "job_types",
                    .Selectors = {"input[type=\"checkbox\"][id*=\"jobType\" i]",
                                  "input[type=\"checkbox\"][id*=\"employment\" i]"}},
                   {.Name = "workplace",
                    .Selectors = {"input[type=\"checkbox\"][id*=\"workplace\" i]",
                                  "input[type=\"checkbox\"][id*=\"remote\" i]"}}}};
    m["open_to_work"] = {100, "/in/%s/opportunities/job-opportunities/edit/", "Save", otw};
    dialogSpec location{.Fields = {"input[id*=\"geoLocation\" i][id*=\"city\" i]", "input[id*=\"city\" i]",
                                   "input[id*=\"location\" i]", "input[aria-label*=\"city\" i]"},
                        .FieldLabels = {"city", "cidade", "ciudad"},
                        .Submit = {saveButton()},
                        .Success = {"profile was updated", "profile updated", "saved"},
                        .SingleLine = true};
    m["location"] = {100, "/in/%s/edit/intro/", "Save", location};
    dialogSpec language{.Fields = {"input[id*=\"language\" i][id*=\"name\" i]", "input[id*=\"language\" i]",
                                   "input[aria-label*=\"language\" i]"},
                        .Submit = {saveButton()},
                        .Success = {"profile was updated", "language added", "saved"},
                        .SingleLine = true,
                        .Choose = {{.Name = "proficiency",
                                    .Selectors = {"select[id*=\"proficiency\" i]",
                                                  "select[aria-label*=\"proficiency\" i]"}}}};
    m["language"] = {60, "/in/%s/edit/forms/language/new/", "Save", language};
    dialogSpec project{.Fields = {"input[id*=\"project\" i][id*=\"name\" i]", "input[id*=\"title\" i]",
                                  "input[aria-label*=\"project name\" i]"},
                       .FieldLabels = {"project name", "nome do projeto", "nombre del proyecto"},
                       .Submit = {saveButton()},
                       .Success = {"profile was updated", "project added", "saved"},
                       .SingleLine = true,
                       .Extra = {{"description",
                                  {"textarea[id*=\"description\" i]", "textarea[aria-label*=\"description\" i]"}}}};
    m["project"] = {255, "/in/%s/edit/forms/project/new/", "Save", project};
    buttonSpec hide{.Name = "hide",
                    .Labels = {"dismiss", "hide", "not interested", "close", "remove", "ignorar", "ocultar",
                               "não tenho interesse", "fechar", "remover", "descartar", "no me interesa", "cerrar",
                               "eliminar"}};
    for (const char* w : {"Dismiss", "Hide", "Close", "Ignorar", "Ocultar", "Fechar", "Descartar", "Cerrar"}) {
      hide.Selectors.push_back(base::Sprintf("button[aria-label^=\"%s\" i]", w));
    }
    dialogSpec mobility{.Submit = {hide},
                        .CardTexts = {"open to internal", "internal opportunities", "your company's recruiters",
                                      "career growth at your company", "aberto a oportunidades internas",
                                      "oportunidades internas", "recrutadores da sua empresa",
                                      "crescimento na carreira", "oportunidades internas",
                                      "seleccionadores de tu empresa", "crecimiento profesional en tu empresa"},
                        .NoFill = true};
    m["internal_mobility"] = {0, "/in/%s/", "hide", mobility};
    return m;
  }();
  return r;
}

json::Value strings(const std::vector<std::string>& v) {
  json::Value a = json::Value::array();
  for (const auto& s : v) a.push_back(s);
  return a;
}

json::Value buttonsJSON(const std::vector<buttonSpec>& bs) {
  json::Value a = json::Value::array();
  for (const auto& b : bs) {
    a.push_back({{"name", b.Name}, {"selectors", strings(b.Selectors)}, {"labels", strings(b.Labels)},
                 {"scopes", strings(b.Scopes)}});
  }
  return a;
}

std::string recruiterMessage() {
  return i18n::IsPT() ? "o recrutador precisa de um endereço de perfil " + Domain() + "/in/…"
                      : "the recruiter needs a " + Domain() + "/in/… profile address";
}

}  // namespace

json::Value specJSON(const dialogSpec& s) {
  json::Value blocks = json::Value::array();
  for (const auto& b : s.Blocks) {
    blocks.push_back({{"kind", b.Kind}, {"paths", strings(b.Paths)}, {"tails", strings(b.Tails)},
                      {"titles", strings(b.Titles)}, {"selectors", strings(b.Selectors)},
                      {"texts", strings(b.Texts)}, {"scopes", strings(b.Scopes)}});
  }
  json::Value extra = json::Value::object();
  for (const auto& [k, v] : s.Extra) extra[k] = strings(v);
  return {{"dialogs", strings(s.Dialogs)},   {"messaging", strings(s.Messaging)},
          {"fields", strings(s.Fields)},     {"fieldLabels", strings(s.FieldLabels)},
          {"match", strings(s.Match)},       {"submit", buttonsJSON(s.Submit)},
          {"openers", buttonsJSON(s.Openers)}, {"toasts", strings(s.Toasts)},
          {"success", strings(s.Success)},   {"already", strings(s.Already)},
          {"alreadyScopes", strings(s.AlreadyScopes)}, {"textScopes", strings(s.TextScopes)},
          {"blocks", blocks},                {"weekly", strings(s.Weekly)},
          {"singleLine", s.SingleLine},      {"extra", extra},
          {"choose", buttonsJSON(s.Choose)}, {"cardTexts", strings(s.CardTexts)},
          {"noFill", s.NoFill},              {"hosts", strings(s.Hosts)},
          {"quota", strings(s.Quota)},       {"chat", s.Chat},
          {"bare", s.Bare}};
}

std::optional<int64_t> kindLimit(const TaskKind& kind) {
  auto it = rows().find(kind);
  if (it == rows().end()) return std::nullopt;
  return it->second.limit;
}

std::string kindPath(const TaskKind& kind) {
  auto it = rows().find(kind);
  return it == rows().end() ? std::string() : it->second.path;
}

const dialogSpec* kindSpec(const TaskKind& kind) {
  auto it = rows().find(kind);
  return it == rows().end() ? nullptr : &it->second.spec;
}

std::string kindWord(const TaskKind& kind) {
  auto it = rows().find(kind);
  return it == rows().end() ? std::string() : it->second.word;
}

dialogSpec stepSpec(const TaskKind& kind, const std::vector<std::string>& hosts) {
  dialogSpec s;
  if (const dialogSpec* k = kindSpec(kind)) s = *k;
  if (kind == "message") {
    s.Dialogs = {".msg-overlay-conversation-bubble",
                 ".msg-convo-wrapper",
                 ".msg-thread",
                 ".msg__detail",
                 "[data-view-name=\"message-overlay-conversation-bubble\"]",
                 "[data-view-name=\"messaging-thread\"]",
                 "section[aria-label*=\"conversation\" i]",
                 "section[aria-label*=\"conversa\" i]",
                 "section[aria-label*=\"conversación\" i]"};
  } else {
    s.Dialogs = dialogSelectors();
  }
  s.Messaging = {"#msg-overlay",
                 ".msg-overlay-conversation-bubble",
                 ".msg-overlay-list-bubble",
                 ".msg-form",
                 ".msg-form__contenteditable",
                 "button[aria-label=\"Open send options\"]",
                 "button[aria-label=\"Open GIF Keyboard\"]",
                 "button[aria-label=\"Open Emoji Keyboard\"]",
                 "button[aria-label=\"Maximize compose field\"]",
                 "[contenteditable=\"true\"][aria-label^=\"Write a message\" i]",
                 "[contenteditable=\"true\"][aria-label^=\"Escreva uma mensagem\" i]",
                 "[contenteditable=\"true\"][aria-label^=\"Escribe un mensaje\" i]"};
  s.Toasts = {".artdeco-toast-item", "[data-test-artdeco-toast-item-type]", "[role=\"alert\"]",
              ".artdeco-toasts_toasts li"};
  s.TextScopes = warningScopes();
  s.Weekly = {"weekly", "next week", "semanal", "proxima semana", "semana que vem", "la proxima semana"};
  s.Blocks = blockTable();
  s.Hosts = hosts;
  return s;
}

base::Status CheckTask(const Task& t) {
  auto limit = kindLimit(t.Kind);
  if (!limit) return base::Fail(base::Errorf("unknown LinkedIn step %q", t.Kind));
  const dialogSpec* spec = kindSpec(t.Kind);
  if (t.Save) {
    bool ok = spec && t.Kind != "invite" && t.Kind != "invite_bare" && t.Kind != "message" && !spec->NoFill &&
              spec->Choose.empty() && spec->Submit.size() == 1 && spec->Submit[0].Name == "save" && t.Hint.empty();
    if (!ok) {
      return base::Fail(i18n::Errorf(
          "this step needs your own choice on LinkedIn, so fill it in and click Save yourself",
          "este passo precisa de uma escolha sua no LinkedIn: preencha e clique em Save você mesmo"));
    }
  }
  auto slugOK = [&] {
    std::string slug = SlugFromURL(t.ProfileURL);
    return !slug.empty() && slug != "me";
  };
  if (t.Kind == "invite_bare") {
    if (!slugOK()) return base::Fail(base::Error::New(recruiterMessage()));
    return base::Ok();
  }
  if (spec && spec->NoFill) return base::Ok();
  // Boxes in name order, so the same task always reports the same offender.
  for (const auto& [name, text] : t.Extra) {
    if (!spec || !spec->Extra.count(name)) return base::Fail(base::Errorf("unknown box %q", name));
    int64_t n = static_cast<int64_t>(base::RuneCount(base::TrimSpace(text)));
    if (n > 2000) {
      return base::Fail(i18n::Errorf("the %s is %d characters; LinkedIn allows at most 2000 here",
                                     "o campo %s tem %d caracteres; o LinkedIn permite no máximo 2000 aqui", name, n));
    }
  }
  std::string text = base::TrimSpace(t.Text);
  if (text.empty()) return base::Fail(i18n::Errorf("there is no text to fill in", "não há texto para preencher"));
  int64_t n = static_cast<int64_t>(base::RuneCount(text));
  if (n > *limit) {
    return base::Fail(i18n::Errorf(
        "the text is %d characters; LinkedIn allows at most %d here, so shorten it first",
        "o texto tem %d caracteres; o LinkedIn permite no máximo %d aqui, então encurte antes", n, *limit));
  }
  if (t.Kind == "experience" && base::TrimSpace(t.Company).empty()) {
    return base::Fail(i18n::Errorf("the position has no company, so it can't be found on LinkedIn",
                                   "a experiência não tem empresa, então não dá para encontrá-la no LinkedIn"));
  }
  if ((t.Kind == "invite" || t.Kind == "message") && !slugOK()) {
    return base::Fail(base::Error::New(recruiterMessage()));
  }
  return base::Ok();
}

std::string linkedInWord(const std::string& lang, const std::string& word) {
  static const std::map<std::string, std::pair<std::string, std::string>> table = {
      {"Save", {"Salvar", "Guardar"}},
      {"Send", {"Enviar", "Enviar"}},
      {"hide", {"ocultar", "ocultar"}},
      {"Add a note", {"Adicionar nota", "Añadir una nota"}},
      {"Connect", {"Conectar", "Conectar"}},
      {"More", {"Mais", "Más"}},
      {"Message", {"Mensagem", "Mensaje"}},
      {"Send without a note", {"Enviar sem nota", "Enviar sin nota"}}};
  auto it = table.find(word);
  if (it == table.end()) return word;
  std::string l = base::ToLower(base::TrimSpace(lang));
  if (l.starts_with("pt")) return it->second.first;
  if (l.starts_with("es")) return it->second.second;
  return word;
}

const std::vector<std::string>& assistWords() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> w = {
        "save",     "salvar",   "guardar",  "cancel",     "cancelar",    "dismiss",      "fechar",
        "cerrar",   "close",    "edit",     "editar",     "add",         "adicionar",    "anadir",
        "next",     "proximo",  "siguiente", "done",      "concluir",    "concluido",    "listo",
        "back",     "voltar",   "volver",   "delete",     "excluir",     "eliminar",     "headline",
        "titulo",   "about",    "sobre",    "acerca de",  "description", "descricao",    "descripcion",
        "skill",    "skills",   "competencia", "competencias", "aptitud", "aptitudes",  "edit intro",
        "editar introducao", "editar introduccion"};
    for (const auto& [kind, row] : rows()) {
      for (const auto* list : {&row.spec.Submit, &row.spec.Openers, &row.spec.Choose}) {
        for (const auto& b : *list) {
          for (const auto& l : b.Labels) w.push_back(foldLabel(l));
        }
      }
    }
    return w;
  }();
  return words;
}

std::string assistURL(const std::string& base, const TaskKind& kind, const std::string& slug) {
  std::string escaped = kind == "invite" || kind == "invite_bare" ? base::url::QueryEscape(slug)
                                                                  : base::url::PathEscape(slug);
  std::string path = kindPath(kind);
  auto at = path.find("%s");
  if (at != std::string::npos) path.replace(at, 2, escaped);
  return base + path;
}

std::string newSuccess(const std::vector<std::string>& now, const std::vector<std::string>& at_fill,
                       const std::vector<std::string>& success) {
  for (const auto& toast : now) {
    if (std::find(at_fill.begin(), at_fill.end(), toast) != at_fill.end()) continue;
    std::string folded = foldLabel(toast);
    for (const auto& s : success) {
      if (base::Contains(folded, foldLabel(s))) return toast;
    }
  }
  return {};
}

bool posted(const std::string& tail, const std::string& text) {
  std::string folded = foldLabel(text);
  if (folded.empty()) return false;
  auto runes = base::ToRunes(folded);
  if (runes.size() > 80) runes.resize(80);
  return base::Contains(foldLabel(tail), base::FromRunes(runes));
}

std::vector<std::string> inviteAnchors(const std::string& slug) {
  auto esc = [](const std::string& s) {
    std::string out;
    for (char c : s) {
      if (c == '\\' || c == '"') out += '\\';
      out += c;
    }
    return out;
  };
  std::vector<std::string> forms = {slug};
  std::string q = base::url::QueryEscape(slug);
  if (q != slug) forms.push_back(q);
  std::vector<std::string> out;
  for (const auto& f : forms) {
    std::string v = esc("/preload/custom-invite/?vanityName=" + f);
    out.push_back("a[href$=\"" + v + "\" i]");
    out.push_back("a[href*=\"" + v + "&\" i]");
  }
  return out;
}

std::vector<buttonSpec> withInviteAnchor(std::vector<buttonSpec> openers, const std::string& slug) {
  buttonSpec own{.Name = "connect", .Selectors = inviteAnchors(slug)};
  auto it = std::find_if(openers.begin(), openers.end(), [](const buttonSpec& b) { return b.Name == "add_note"; });
  if (it == openers.end()) {
    openers.insert(openers.begin(), own);
  } else {
    openers.insert(it + 1, own);
  }
  return openers;
}

}  // namespace kestrova::linkedin
