#include "apply/engine/generic.h"

#include "apply/engine/errors.h"
#include "ats/boards/google_jobs.h"
#include "ats/boards/solides.h"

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

bool Generic::Match(const base::url::URL& address) const {
  return address.Scheme == "http" || address.Scheme == "https";
}

std::vector<std::string> Generic::FillEndpoints() const {
  return {
      R"(^https://api\.quickin\.io/public/([0-9]+|[0-9a-f]{24})/media/multipart$)",
      R"(^https://api\.inhire\.app/files/public/signature/$)",
  };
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

}  // namespace kestrova::apply
