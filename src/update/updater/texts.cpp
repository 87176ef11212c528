// The updater's fixed texts in Brazilian Portuguese. The state keeps them in
// English; every copy handed out is translated by exact lookup.
#include <array>
#include <utility>

#include "update/updater/updater.h"

namespace kestrova::update {

namespace {

// The English side has to equal, byte for byte, the constant in updater.cpp that goes into the
// state, because localizeText compares whole strings. If one side is changed alone, the English
// text comes through untranslated. The element count is part of the type, so a new pair needs the
// 12 raised too.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTexts{{
    {"This build has no update key, so it can't verify updates.",
     "Esta versão não tem chave de atualização, então não consegue verificar atualizações."},
    {"The update address must be an https URL.", "O endereço de atualização precisa ser uma URL https."},
    {"No update information is published yet.", "Ainda não há informações de atualização publicadas."},
    {"This release has no package that can update this installation.",
     "Esta versão não tem um pacote que atualize esta instalação."},
    {"Download the new version from the release page.", "Baixe a nova versão na página de lançamento."},
    {"There is no folder to download the installer to.", "Não há uma pasta para baixar o instalador."},
    {"The folder the app is in is not writable: download the new version from the release page.",
     "Não é possível gravar na pasta do app: baixe a nova versão na página de lançamento."},
    {"The AppImage's folder is not writable, so it can't be replaced: download the new version from the "
     "release page.",
     "Não é possível gravar na pasta do AppImage, então ele não pode ser substituído: baixe a nova versão na "
     "página de lançamento."},
    {"This copy was installed from the tarball: download the new version from the release page and run "
     "install.sh again.",
     "Esta cópia foi instalada pelo tarball: baixe a nova versão na página de lançamento e rode o install.sh "
     "de novo."},
    {"This is the portable zip: download the new version from the release page and replace zenta-vori.exe.",
     "Esta é a versão portátil (zip): baixe a nova versão na página de lançamento e substitua o "
     "zenta-vori.exe."},
    {"This copy can't update itself in place. Run the update in Terminal to install the latest version.",
     "Esta cópia não pode se atualizar sozinha. Execute a atualização no Terminal para instalar a versão mais "
     "recente."},
    {"The folder the app is in is not writable. Run the update in Terminal to install the latest version.",
     "Não é possível gravar na pasta do app. Execute a atualização no Terminal para instalar a versão mais "
     "recente."},
}};

// The text for a development build has the running version between these two parts, so a lookup of
// the whole string can't find it. Both parts must match the pieces that the Updater constructor
// joins.
constexpr std::string_view kDevStart = "This is a development build (";
constexpr std::string_view kDevEnd = "): it does not update itself.";

}  // namespace

std::string localizeText(std::string_view text, std::string_view lang) {
  // An empty text is how the state says that it has no note, error or reason, so it skips the
  // search.
  if (lang != "pt-BR" || text.empty()) return std::string(text);
  for (const auto& [en, pt] : kTexts) {
    if (text == en) return std::string(pt);
  }
  // The length test keeps the two parts from overlapping in a short text, and the subtraction
  // below from wrapping round. With the version "dev", the text is the start, three bytes and the
  // end.
  if (text.size() >= kDevStart.size() + kDevEnd.size() && text.starts_with(kDevStart) &&
      text.ends_with(kDevEnd)) {
    std::string_view middle =
        text.substr(kDevStart.size(), text.size() - kDevStart.size() - kDevEnd.size());
    return "Esta é uma versão de desenvolvimento (" + std::string(middle) + "): ela não se atualiza sozinha.";
  }
  // Messages made elsewhere, such as "GET ...: HTTP 500", end here.
  return std::string(text);
}

// Works on a copy, so the caller's English original can be translated again after a change of
// language. Status and Action are codes for the program and stay as they are, and Notes keeps the
// text of the manifest.
State localizeState(State st, std::string_view lang) {
  st.DisabledReason = localizeText(st.DisabledReason, lang);
  st.Note = localizeText(st.Note, lang);
  st.Error = localizeText(st.Error, lang);
  return st;
}

}  // namespace kestrova::update
