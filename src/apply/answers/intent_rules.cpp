// The classification rules and the attestation phrases, as data. Phrases
// are in normalized form; their order and the order of the rules matter.
#include "apply/answers/intents.h"

#include "profile/levels.h"

namespace kestrova::apply {
namespace {

std::vector<std::string> withAttestation(std::vector<std::string> none) {
  // The span only borrows the strings of the static vector inside attestationPhrases, which
  // outlives this call, so nothing is copied until the insert below. The function is defined
  // further down, so this call depends on its declaration coming from an included header. If
  // nobody has asked for the phrases yet, this call is also what builds them.
  std::span<const std::string> att = attestationPhrases();
  // Appending keeps the rule's own phrases first and the shared ones after them, each group in its
  // written order. Nothing is deduplicated: rule 1 already lists "certify", "declaro" and "true
  // and correct", which the shared list has as well, so the merged list holds them twice. A
  // repeated exclusion changes neither what is excluded nor the other entries, but the length of
  // the result is the plain sum of both lists and must not be read as a count of distinct phrases.
  // The copied strings belong to the rule, which keeps no link to the shared vector.
  none.insert(none.end(), att.begin(), att.end());
  // `none` is a by-value parameter, so returning it moves the vector out instead of copying its
  // strings. The caller's braced list, the argument and the finished member are therefore one
  // growing list, handed on from step to step.
  return none;
}

}  // namespace

// Gives the wording by which a form asks the applicant to vouch that the answers are true, or
// warns about false ones, in English, Portuguese and Spanish. Unlike the helper above, it sits
// outside the unnamed namespace, so code beyond this file can use the same list that rule 1
// excludes; a change here therefore affects that rule and each other caller. The span is read-only
// and points into a static vector, so it can be kept without copying for as long as the program
// runs normally. It is never empty.
std::span<const std::string> attestationPhrases() {
  // Entries are lower case, without accents or punctuation of their own: "declaracao falsa", not
  // "declaração falsa". An entry typed with accents would not equal text that has been folded. The
  // '+' in entries such as "confirmo+corretas" is part of the list's notation and must be kept.
  // Each inflection has its own entry, as with "verdadeiro", "verdadeira" and "verdadeiras", or
  // the Portuguese "corretas" beside the Spanish "correctas", so a new word needs its gender and
  // number forms too. Bare "confirm" and "declare" are left out; they appear only paired with a
  // word such as "true", because alone they also occur in ordinary questions.
  static const std::vector<std::string> phrases = {
             "certify", "certifico", "certifica", "declaro", "attest", "attests", "declare+true",
             "declare+correct", "declare+accurate", "declare+complete", "declare+truthful",
             "true and correct", "true and complete", "true accurate", "accurate and complete",
             "true complete", "complete and accurate", "correct and complete", "true and accurate",
             "verdadeiras", "verdadeiro", "verdadeira", "veridicas", "verdaderas", "verdadera",
             "verdadero", "verdaderos", "confirm+true", "confirm+correct", "confirm+accurate",
             "confirm+truthful", "confirmo+corretas", "confirmo+correta", "confirmo+corretos",
             "confirmo+correto", "confirmo+exatas", "confirmo+exata", "confirmo+correctas",
             "confirmo+correcta", "confirmo+correctos", "confirmo+correcto", "confirmo+exactas",
             "confirmo+exacta", "false statement", "false statements", "false information",
             "misrepresentation", "misrepresentations", "falsification", "declaracao falsa",
             "declaracoes falsas", "informacao falsa", "informacoes falsas", "declaracion falsa",
             "declaraciones falsas", "informacion falsa"};
  // The vector converts to a span over its whole length. That is sound only because the vector is
  // static and const: a local one would leave the span dangling, and a later insertion could move
  // the strings away from under spans already handed out.
  return phrases;
}

// Hands out the table that ties the wording and kind of a form field to an intent name. The table
// only holds data and does no matching itself. An intent name is not a unique key: "ignore"
// belongs to rules 2 and 3, and "years_experience" to rules 30 and 31, where the second adds short
// exact-looking labels such as "=related experience" for choice fields only. Code that looks up a
// rule by intent must therefore expect more than one. The returned reference is to one shared
// table, so taking it costs nothing after the first call.
const std::vector<intentRule>& intentRules() {
  // The lambda is called on the spot and runs once, when intentRules is first called; the language
  // guarantees that threads arriving at the same time wait for it to finish. Building on first use
  // also settles the order of setup: the table needs attestationPhrases and
  // profile::LanguageWords, and the former is itself a function-local static, so it is ready
  // whenever rule 1 asks for it. Turning this table into a namespace-scope variable would run the
  // same calls before main, where the order between source files is not fixed. If building throws,
  // the next call tries again.
  static const std::vector<intentRule> rules = [] {
    // Rule 27, language_level, is the one rule whose `any` list comes from the profile code
    // instead of being written out here, so the language names it looks for follow that source.
    // The lambda's deduced return type drops any reference, so the rule receives a value of its
    // own. It is read once, while the table is built; later calls of intentRules do not ask again.
    // Since a language name alone says little, the rule also lists level words such as "fluency"
    // and "nivel" under `also`, and excludes "programming", as in a question about programming
    // languages.
    auto languageWords = [] { return profile::LanguageWords(); };
    // Designated initializers must follow the order in which the members are declared, so a rule
    // is written as Intent, kinds, any, also, none; swapping two of them does not compile, while a
    // member left out takes its default. Narrow wording comes before the broad wording it
    // contains. Rule 2 has "importe seu curriculo" ahead of "curriculo" in rule 5, both for file
    // fields. Rule 7 has "without+sponsorship" ahead of "sponsorship" in rule 8, since the two
    // questions call for opposite answers. Rule 19 has "last salary" ahead of "salary" in rule 20,
    // and excludes "expected" and "desired" to leave those questions to rule 20.
    return std::vector<intentRule>{
      // 1
      {.Intent = "recruitment_data_consent",
       .kinds = {
         "checkbox", "radio", "select", "combobox", "buttons"},
       .any = {
         "consent", "consents", "consenting", "agree", "agreed", "accept", "acknowledge",
         "have read", "concordo", "autorizo", "aceito", "consinto", "consentimento",
         "estou ciente", "li e", "acepto", "consiento", "consentimiento", "de acuerdo", "he leido",
         "you agree", "concorda", "acepta", "aceptas"},
       .also = {
         "privacy policy", "privacy notice", "privacy statement", "data protection",
         "personal data", "personal information", "data processing", "processing of my",
         "processing my", "process my", "store my", "storing my", "gdpr", "lgpd", "recruitment",
         "recruiting", "selection process", "politica de privacidade", "aviso de privacidade",
         "dados pessoais", "meus dados", "tratamento de dados", "tratamento dos meus dados",
         "protecao de dados", "recrutamento", "processo seletivo", "processo de selecao",
         "politica de privacidad", "aviso de privacidad", "datos personales", "mis datos",
         "tratamiento de datos", "tratamiento de mis datos", "proteccion de datos",
         "reclutamiento", "proceso de seleccion"},
       .none = withAttestation({
         "marketing", "newsletter", "newsletters", "promotional", "promotions", "promocoes",
         "promociones", "offers", "ofertas", "news", "novidades", "noticias", "advertising",
         "publicidade", "publicidad", "commercial", "comerciais", "comerciales", "cookies",
         "background check", "background checks", "background screening", "antecedentes",
         "criminal", "credit check", "drug", "certify", "certifico", "certifica", "declaro",
         "attest", "true and correct", "true and complete", "accurate", "verdadeiras",
         "verdadeiro", "veridicas", "verdaderas", "verdadera", "talent pool", "talent community",
         "talent network", "banco de talentos", "future opportunities", "future openings",
         "future positions", "other positions", "other roles", "other opportunities",
         "futuras oportunidades", "outras vagas", "otras vacantes", "futuras vacantes", "sms",
         "text message", "text messages", "whatsapp", "terms of service", "terms of use",
         "terms and conditions", "termos de uso", "termos e condicoes", "terminos y condiciones",
         "notetaker", "notetakers", "recording", "recorded", "transcribe"}),
      },
      // 2
      {.Intent = "ignore",
       .kinds = {
         "file"},
       .any = {
         "autofill", "auto fill", "autocomplete", "preenchimento automatico",
         "aproveitar um curriculo", "importe o seu curriculo", "importe seu curriculo"},
      },
      // 3
      {.Intent = "ignore",
       .kinds = {
         "text", "textarea"},
       .any = {
         "who referred", "referred you", "referred by", "referrer", "referrers", "referral name",
         "name of referral", "referring employee", "employee who referred", "person who referred",
         "their name", "their email", "their full name", "quem indicou", "quem te indicou",
         "quem o indicou", "indicado por", "indicada por", "nome de quem indicou",
         "nome do indicador", "quien te refirio", "quien lo refirio", "referido por",
         "referida por"},
      },
      // 4
      {.Intent = "cover_letter_file",
       .kinds = {
         "file"},
       .any = {
         "cover letter", "covering letter", "motivation letter", "motivational letter"},
      },
      // 5
      {.Intent = "resume",
       .kinds = {
         "file"},
       .any = {
         "resume", "cv", "curriculum vitae", "curriculo", "curriculum", "hoja de vida"},
      },
      // 6
      {.Intent = "cover_letter_text",
       .kinds = {
         "textarea"},
       .any = {
         "cover letter", "covering letter", "motivation letter", "additional information"},
      },
      // 7
      {.Intent = "authorized_without_sponsorship",
       .any = {
         "without+sponsorship", "without+sponsor", "without+visa", "sem+patrocinio",
         "sin+patrocinio"},
      },
      // 8
      {.Intent = "sponsorship",
       .any = {
         "sponsorship", "sponsor", "visa+require", "visa+requires", "visa+need", "patrocinio",
         "precisa de visto", "necessita de visto", "precisara de visto", "necesita visa",
         "necesitas visa", "necesitara visa", "requiere visa", "requieres visa"},
      },
      // 9
      {.Intent = "work_authorization",
       .any = {
         "authorized to work", "authorised to work", "authorization to work",
         "authorisation to work", "work authorization", "work authorisation", "right to work",
         "eligible to work", "eligibility to work", "legally authorized", "legally authorised",
         "legally eligible", "work permit", "autorizacao de trabalho",
         "autorizacao para trabalhar", "autorizado a trabalhar", "autorizada a trabalhar",
         "permissao de trabalho", "permissao para trabalhar", "direito de trabalhar",
         "autorizado para trabajar", "autorizada para trabajar", "permiso de trabajo",
         "permiso para trabajar", "derecho a trabajar", "autorizacion para trabajar",
         "autorizacion de trabajo"},
      },
      // 10
      {.Intent = "cpf",
       .kinds = {
         "text", "textarea", "select", "combobox", "radio", "buttons"},
       .any = {
         "cpf", "cadastro de pessoa fisica", "cadastro de pessoas fisicas"},
      },
      // 11
      {.Intent = "date_of_birth",
       .kinds = {
         "text", "textarea", "select", "combobox", "radio", "buttons"},
       .any = {
         "date of birth", "birth date", "birthdate", "=dob", "data de nascimento",
         "data nascimento", "fecha de nacimiento"},
       .none = {
         "city", "place", "country", "cidade", "local", "pais", "estado", "ciudad", "lugar"},
      },
      // 12
      {.Intent = "over_18",
       .any = {
         "18 years", "18 or older", "18 or over", "over 18", "older than 18", "at least 18",
         "age of 18", "legal age", "maior de 18", "maior de idade", "18 anos", "mayor de 18",
         "mayor de edad"},
      },
      // 13
      {.Intent = "linkedin",
       .any = {
         "linkedin", "linked in"},
      },
      // 14
      {.Intent = "github",
       .any = {
         "github", "git hub"},
      },
      // 15
      {.Intent = "portfolio",
       .any = {
         "portfolio", "website", "personal site", "personal url", "homepage", "home page", "blog",
         "=url", "personal link"},
       .none = {
         "company website", "our website"},
      },
      // 16
      {.Intent = "related_to_employee",
       .any = {
         "related to+employee", "related to+employees", "relative+work", "relatives+work",
         "relative+employed", "relatives+employed", "family member+work", "family members+work",
         "family+employed", "familiar+trabalha", "familiares+trabalham", "parente+trabalha",
         "parentes+trabalham", "parentesco", "familiar+trabaja", "familiares+trabajan",
         "pariente+trabaja", "parientes+trabajan", "relationship+current employee"},
      },
      // 17
      {.Intent = "previously_worked_here",
       .any = {
         "previously worked", "previously been employed", "previously employed",
         "worked for+before", "worked at+before", "worked here", "ever worked",
         "ever been employed", "former employee", "formerly employed", "been employed by",
         "ja trabalhou", "trabalhou anteriormente", "trabalhou+antes", "ex funcionario",
         "ex colaborador", "ha trabajado", "trabajado anteriormente", "trabajado+antes",
         "ex empleado", "ex colaborador"},
       .none = {
         "related", "relative", "family", "referred", "familiar", "parente", "pariente"},
      },
      // 18
      {.Intent = "referral_source",
       .any = {
         "how did you hear", "how you heard", "heard about", "hear about", "how did you find",
         "where did you find", "where did you hear", "referral source", "source of application",
         "how did you learn", "como ficou sabendo", "como soube", "onde soube", "como conheceu",
         "como nos conheceu", "como chegou ate", "como se entero", "como te enteraste",
         "donde te enteraste", "donde se entero", "como nos encontraste", "como nos conociste",
         "onde encontrou", "encontrou essa vaga", "encontrou esta vaga", "onde viu",
         "donde encontraste"},
      },
      // 19
      {.Intent = "current_salary",
       .any = {
         "current+salary", "current+compensation", "current base", "last salary",
         "most recent salary", "present salary", "current ctc", "salario+atual", "salario+actual",
         "ultimo salario", "remuneracao atual", "remuneracion actual"},
       .none = {
         "expectation", "expectations", "expected", "desired", "pretensao", "pretension",
         "pretendido", "pretendida", "expectativa", "aspiracion", "esperado"},
      },
      // 20
      {.Intent = "salary",
       .any = {
         "salary", "compensation expectation", "compensation expectations",
         "expected compensation", "desired compensation", "compensation requirements",
         "pay expectations", "expected pay", "desired pay", "rate expectations",
         "pretensao salarial", "expectativa salarial", "expectativa de salario",
         "salario desejado", "salario pretendido", "remuneracao pretendida", "pretension salarial",
         "aspiracion salarial", "salario esperado", "expectativa de remuneracao"},
      },
      // 21
      {.Intent = "notice_period",
       .any = {
         "notice period", "start date", "earliest+start", "when+can+start", "available+start",
         "availability+start", "date+available", "when+can+join", "how soon+start", "aviso previo",
         "periodo de aviso", "data de inicio", "quando+pode+comecar", "quando+poderia+comecar",
         "disponibilidade para comecar", "disponibilidade para inicio",
         "disponibilidade de inicio", "fecha de inicio", "cuando+puedes+empezar",
         "cuando+podrias+empezar", "cuando+podria+empezar", "disponibilidad para empezar",
         "fecha de incorporacion", "disponibilidad de incorporacion", "preaviso"},
       .none = {
         "hours per week", "hours a week", "horas por semana", "horas semanais",
         "=start date month", "=start date year", "=start month", "=start year", "=mes de inicio",
         "=ano de inicio"},
      },
      // 22
      {.Intent = "relocation",
       .any = {
         "relocate", "relocation", "relocating", "realocacao", "relocacao", "mudar de cidade",
         "mudar de pais", "se mudar", "mudanca de cidade", "reubicacion", "reubicarse",
         "reubicarte", "trasladarse", "trasladarte", "mudarse", "mudarte", "cambiar de residencia"},
      },
      // 23
      {.Intent = "travel",
       .any = {
         "willing to travel", "able to travel", "available to travel", "availability to travel",
         "travel+percent", "travel+time", "travel+required", "travel+comfortable", "open+travel",
         "travel for work", "travel requirements", "business travel",
         "disponibilidade para viajar", "disponibilidade+viagens", "disponibilidad para viajar",
         "disponibilidad+viajar", "viajar"},
       .none = {
         "expenses", "reimburse", "reimbursement", "reimbursed", "passport", "passaporte",
         "pasaporte"},
      },
      // 24
      {.Intent = "hybrid_ok",
       .any = {
         "hybrid", "hibrido", "hibrida"},
       .none = {
         "which office", "preferred office", "where"},
      },
      // 25
      {.Intent = "onsite_ok",
       .any = {
         "on site", "onsite", "in office", "in the office", "from the office", "from our office",
         "in person", "commute", "presencial", "presencialmente", "office+days", "office+week",
         "office+times"},
       .none = {
         "which office", "preferred office", "where", "interview", "interviews", "entrevista",
         "entrevistas"},
      },
      // 26
      {.Intent = "remote_ok",
       .any = {
         "work remotely", "working remotely", "remote work", "remote working", "remote position",
         "remote role", "fully remote", "remote basis", "trabalho remoto", "trabalhar remotamente",
         "trabalhar de forma remota", "trabajo remoto", "trabajar en remoto",
         "trabajar remotamente", "trabajar de forma remota", "home office"},
       .none = {
         "where", "which country", "from which", "location", "city", "onde", "donde", "de onde",
         "desde donde"},
      },
      // 27
      {.Intent = "language_level",
       .any = languageWords(),
       .also = {
         "level", "nivel", "proficiency", "proficient", "fluency", "fluent", "fluente", "fluido",
         "fluidez", "confianca", "confidence", "how well", "dominio", "grau", "conhecimento",
         "conocimiento"},
       .none = {
         "programming", "programacao", "programacion"},
      },
      // 28
      {.Intent = "education_level",
       .any = {
         "highest level of education", "level of education", "education level",
         "highest education", "highest degree", "highest qualification", "degree level",
         "level of study", "escolaridade", "grau de instrucao", "nivel de instrucao",
         "formacao academica", "nivel educativo", "nivel de estudios", "nivel academico",
         "maximo nivel de estudios", "formacion academica"},
      },
      // 29
      {.Intent = "drivers_license",
       .any = {
         "drivers license", "driver license", "driving licence", "driving license",
         "drivers licence", "carteira de motorista", "cnh", "habilitacao", "licencia de conducir",
         "carnet de conducir", "licencia de manejo"},
      },
      // 30
      {.Intent = "years_experience",
       .any = {
         "years of experience", "years experience", "years of professional experience",
         "years of relevant experience", "years of work experience", "how many years", "yoe",
         "anos de experiencia", "quantos anos", "cuantos anos", "tempo de experiencia"},
      },
      // 31
      {.Intent = "years_experience",
       .kinds = {
         "radio", "select", "combobox", "buttons"},
       .any = {
         "=role related experience", "=related experience", "=relevant experience",
         "=total experience", "=experiencia relevante", "=experiencia total"},
      },
      // 32
      {.Intent = "eeo_veteran",
       .any = {
         "veteran", "military service", "armed forces", "veterano", "veterana"},
      },
      // 33
      {.Intent = "eeo_disability",
       .any = {
         "disability", "disabled", "handicap", "deficiencia", "pcd", "discapacidad",
         "discapacitado", "discapacitada"},
      },
      // 34
      {.Intent = "pronouns",
       .any = {
         "pronoun", "pronouns", "pronome", "pronomes", "pronombre", "pronombres"},
      },
      // 35
      {.Intent = "eeo_gender",
       .any = {
         "gender", "=sex", "sex", "genero", "sexo"},
       .none = {
         "pronoun", "pronouns", "orientacao", "orientacion", "pronome", "pronomes"},
      },
      // 36
      {.Intent = "eeo_race",
       .any = {
         "race", "ethnicity", "ethnic", "racial", "hispanic", "latino", "latinx", "latina", "raca",
         "cor raca", "cor ou raca", "etnia", "raza", "etnico", "etnica"},
      },
      // 37
      {.Intent = "personal_data",
       .kinds = {
         "text", "textarea", "select", "combobox", "radio", "buttons"},
       .any = {
         "=rg", "qual seu rg", "numero do rg", "identity card", "id card number", "national id",
         "carteira de identidade", "documento de identidade", "numero do documento",
         "passport number", "numero do passaporte", "=pis", "pis pasep", "ctps",
         "titulo de eleitor", "nome social", "nome da mae", "nome do pai", "mothers name",
         "fathers name", "=cep", "cep+codigo", "codigo postal", "zip code", "=zip", "postal code",
         "postcode", "=address", "street address", "home address", "residential address",
         "mailing address", "address line", "=endereco", "endereco residencial",
         "endereco completo", "seu endereco", "logradouro", "=rua", "=bairro", "=complemento",
         "=numero", "=num", "numero da residencia", "=direccion", "estado civil", "marital status",
         "orientacao sexual", "sexual orientation", "orientacion sexual"},
       .none = {
         "email", "e mail", "nome completo"},
      },
      // 38
      {.Intent = "first_name",
       .any = {
         "first name", "given name", "forename", "preferred name", "preferred first name",
         "=first", "primeiro nome", "=nome proprio", "=nombre", "=primer nombre"},
       .none = {
         "pronounce", "pronunciation", "last"},
      },
      // 39
      {.Intent = "last_name",
       .any = {
         "last name", "surname", "family name", "=last", "sobrenome", "ultimo nome", "apellido",
         "apellidos"},
      },
      // 40
      {.Intent = "full_name",
       .any = {
         "=name", "full name", "legal name", "your name", "candidate name", "applicant name",
         "=signature", "=nome", "nome completo", "seu nome", "nombre completo", "tu nombre"},
       .none = {
         "pronounce", "pronunciation", "spell", "company", "school", "university", "manager",
         "reference", "referrer", "emergency", "employer", "recruiter", "hiring", "referred",
         "referrers", "managers", "empresa", "escola", "faculdade", "universidade", "gestor",
         "lider", "indicou", "indicacao", "emergencia", "recrutador"},
      },
      // 41
      {.Intent = "email",
       .kinds = {
         "text", "textarea", "select", "combobox", "radio", "buttons"},
       .any = {
         "email", "e mail", "email address"},
       .none = {
         "referrer", "referrers", "reference", "manager", "managers", "recruiter", "indicou",
         "gestor", "lider", "corporativo"},
      },
      // 42
      {.Intent = "phone",
       .kinds = {
         "text", "textarea", "select", "combobox", "radio", "buttons"},
       .any = {
         "phone", "mobile", "telephone", "cell", "contact number", "telefone", "celular",
         "numero de celular", "telemovel", "telefono", "movil"},
       .none = {
         "referrer", "referrers", "reference", "manager", "managers", "indicou", "gestor",
         "emergencia"},
      },
      // 43
      {.Intent = "current_company",
       .any = {
         "current company", "current employer", "most recent employer", "most recent company",
         "=company", "=employer", "=organization", "=organisation", "=current organization",
         "empresa atual", "=empresa", "empresa actual"},
      },
      // 44
      {.Intent = "current_title",
       .any = {
         "current title", "current job title", "current role", "current position",
         "most recent title", "=title", "=job title", "=position", "cargo atual", "=cargo",
         "cargo actual"},
      },
      // 45
      {.Intent = "country",
       .any = {
         "=country", "country of residence", "current country", "which country", "=country region",
         "country+live", "country+reside", "country+based", "=pais", "pais de residencia",
         "pais onde mora"},
      },
      // 46
      {.Intent = "city",
       .any = {
         "=city", "current city", "city of residence", "=town", "city+live", "=cidade",
         "cidade onde mora", "cidade de residencia", "cidade atual", "=ciudad"},
      },
      // 47
      {.Intent = "location",
       .any = {
         "location", "located", "where do you live", "where are you based", "based in",
         "working from", "where+reside", "city+reside", "cidade+reside", "ciudad+reside",
         "city+country", "cidade+pais", "ciudad+pais"},
       .none = {
         "preferred", "prefer", "which office", "willing", "birth", "nascimento", "nacimiento"},
      },
    };
  }();
  // The table never changes after this point, so references to single rules stay valid too. Before
  // adding a rule, compare its phrases with the rules on both sides of it. The personal details
  // near the end depend on what precedes them: "their name" and "referral name" in rule 3 concern
  // another person and come well before the applicant's own name in rules 38 to 40, and "nome da
  // mae" in rule 37 comes before "=nome" in rule 40. Exclusions do the same work: rule 11 excludes
  // "city" and "place", and rule 47 excludes "birth", so a question about the city of birth fits
  // neither.
  return rules;
}

}  // namespace kestrova::apply
