// The banner's sentence for the step's phase, in the interface language,
// with LinkedIn's button words in the page's language.
#include "base/format.h"
#include "i18n/i18n.h"
#include "linkedin/assist.h"

namespace kestrova::linkedin {

std::string Assistant::banner(const Phase& phase, const std::string& opener, const std::string& word,
                              const std::string& lang, const Task& t) const {
  auto w = [&](const char* english) { return linkedInWord(lang, english); };
  auto q = [&](const char* english) { return "\"" + w(english) + "\""; };
  if (phase == "saving") {
    return i18n::Sprintf("Kestrova clicked %s. Waiting for LinkedIn to confirm.",
                         "A Kestrova clicou em %s. Aguardando a confirmação do LinkedIn.", word);
  }
  if (phase == "waiting") {
    if (t.Save) {
      return i18n::Sprintf(
          "Kestrova filled this in and saves it in a moment. To change the text first, edit it here and click %s "
          "yourself.",
          "A Kestrova preencheu isto e salva em instantes. Para mudar o texto antes, edite aqui e clique em %s você "
          "mesmo.",
          word);
    }
    if (t.Kind == "invite_bare") {
      return i18n::Sprintf(
          "Click \"%s\" yourself to send the invitation. Kestrova never clicks it. Your message about the job is kept "
          "for when they accept.",
          "Clique você mesmo em \"%s\" para enviar o convite. A Kestrova nunca clica nesse botão. Sua mensagem sobre a "
          "vaga fica guardada para quando a pessoa aceitar.",
          word);
    }
    const dialogSpec* spec = kindSpec(t.Kind);
    if (spec && spec->NoFill) {
      return std::string(i18n::T(
          "Kestrova outlined this card. To hide it, click its hide (×) button yourself.",
          "A Kestrova destacou este card. Para ocultá-lo, clique você mesmo no botão de ocultar (×)."));
    }
    std::string s = i18n::Sprintf("Kestrova filled this in. Check it, then click %s yourself. Kestrova never clicks it.",
                                  "A Kestrova preencheu isto. Confira e clique em %s você mesmo. A Kestrova nunca "
                                  "clica nesse botão.",
                                  word);
    if (!t.Hint.empty()) s += " " + t.Hint;
    return s;
  }
  if (phase == "fallback") {
    return i18n::Sprintf(
        "Kestrova couldn't find the box on this page. Your text is on the clipboard: paste it in, then click %s "
        "yourself.",
        "A Kestrova não encontrou a caixa nesta página. Seu texto está na área de transferência: cole e clique em %s "
        "você mesmo.",
        word);
  }
  if (phase == "needs_open") {
    std::string send = w("Send");
    if (t.Kind == "message") {
      return i18n::Sprintf("Click %s to open your conversation. Kestrova types your message there; you click %s.",
                           "Clique em %s para abrir a conversa. A Kestrova escreve sua mensagem ali; você clica em %s.",
                           q("Message"), send);
    }
    if (t.Kind == "invite_bare") {
      return i18n::Sprintf("Click %s (it may be under %s), then %s. Kestrova never clicks them.",
                           "Clique em %s (pode estar em %s) e depois em %s. A Kestrova nunca clica nesses botões.",
                           q("Connect"), q("More"), q("Send without a note"));
    }
    if (opener == "add_note") {
      return i18n::Sprintf(
          "Click %s to open the note box. Kestrova pastes your note there; you click %s.",
          "Clique em %s para abrir a caixa da nota. A Kestrova cola sua nota ali; você clica em %s.",
          q("Add a note"), send);
    }
    return i18n::Sprintf(
        "Click %s (it may be under %s), then %s, to open the note box. Kestrova pastes your note there; you click %s.",
        "Clique em %s (pode estar em %s) e depois em %s para abrir a caixa da nota. A Kestrova cola sua nota ali; "
        "você clica em %s.",
        q("Connect"), q("More"), q("Add a note"), send);
  }
  return {};
}

}  // namespace kestrova::linkedin
