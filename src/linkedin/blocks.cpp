// What LinkedIn can show instead of the page asked for, and the two errors
// through which reads and steps say that it stopped them.
#include "linkedin/linkedin.h"

namespace kestrova::linkedin {

std::string NeedsYouError::Message() const {
  if (Kind == "captcha") return "LinkedIn showed a captcha: sign in to LinkedIn again";
  if (Kind == "checkpoint") return "LinkedIn wants to confirm it's you: sign in to LinkedIn again";
  return "you're signed out of LinkedIn: sign in to LinkedIn again";
}

std::string BlockedError::Message() const { return "LinkedIn showed a warning (" + Kind + ")"; }

base::Error blockError(const std::string& kind, const std::string& detail) {
  if (kind == "captcha" || kind == "checkpoint" || kind == "signed_out") {
    NeedsYouError e{kind, detail};
    std::string msg = e.Message();
    return base::Error::Typed(std::move(e), std::move(msg));
  }
  BlockedError e{kind, detail};
  std::string msg = e.Message();
  return base::Error::Typed(std::move(e), std::move(msg));
}

bool IsNeedsYou(const base::Error& err) { return base::As<NeedsYouError>(err) != nullptr; }

const std::vector<std::string>& warningScopes() {
  static const std::vector<std::string> s = {
      "[role=\"dialog\"]", "[role=\"alertdialog\"]", "dialog[open]", ".artdeco-modal",
      "[role=\"alert\"]",  ".artdeco-toast-item",    ".artdeco-inline-feedback--error"};
  return s;
}

const std::vector<blockSpec>& blockTable() {
  static const std::vector<blockSpec> table = [] {
    std::vector<blockSpec> t;
    t.push_back({.Kind = "restricted", .Tails = {"login/login-restriction"}});
    t.push_back({.Kind = "signed_out",
                 .Paths = signedOutPaths(),
                 .Titles = {"linkedin login", "sign in | linkedin", "entrar | linkedin", "login do linkedin",
                            "entre no linkedin", "iniciar sesion | linkedin", "inicio de sesion de linkedin",
                            "inicia sesion | linkedin"},
                 .Selectors = {"#rememberme-div"}});
    t.push_back({.Kind = "checkpoint",
                 .Paths = checkpointPaths(),
                 .Texts = {"let's do a quick security check", "security verification", "verify your identity",
                           "vamos fazer uma verificação de segurança", "verificação de segurança",
                           "verifique sua identidade", "confirme sua identidade",
                           "hagamos una comprobación de seguridad", "verificación de seguridad",
                           "verifica tu identidad", "confirma tu identidad"}});
    t.push_back({.Kind = "captcha",
                 .Selectors = {"iframe[src*=\"captcha\" i]", "iframe[title*=\"captcha\" i]", "#captcha-internal",
                               "[id^=\"captcha\" i]", "iframe[src*=\"arkoselabs\" i]"},
                 .Texts = {"are you a human", "verify you're a human", "i'm not a robot", "você é humano",
                           "verifique se você é humano", "não sou um robô", "eres humano",
                           "verifica que eres humano", "no soy un robot"}});
    t.push_back({.Kind = "restricted",
                 .Texts = {"your account has been restricted", "account has been temporarily restricted",
                           "we've restricted your account", "your account is restricted", "unusual activity",
                           "sua conta foi restringida", "sua conta foi temporariamente restringida",
                           "restringimos sua conta", "sua conta está restrita", "atividade incomum",
                           "atividade suspeita", "viola os termos", "tu cuenta ha sido restringida",
                           "hemos restringido tu cuenta", "tu cuenta está restringida", "actividad inusual"}});
    t.push_back({.Kind = "limit",
                 .Texts = {"weekly invitation limit", "invitation limit", "you're out of invitations",
                           "too many invitations", "too many requests", "slow down", "limite semanal de convites",
                           "limite de convites", "seus convites acabaram", "você atingiu o limite",
                           "muitos convites", "muitas solicitações", "límite semanal de invitaciones",
                           "límite de invitaciones", "te has quedado sin invitaciones", "demasiadas invitaciones",
                           "demasiadas solicitudes"}});
    t.push_back({.Kind = "email",
                 .Texts = {"enter their email", "to verify this member knows you", "email address to connect",
                           "insira o e-mail", "digite o e-mail", "para verificar se este membro conhece você",
                           "endereço de e-mail para se conectar", "introduce su dirección de correo",
                           "para verificar que este miembro te conoce", "correo electrónico para conectar"}});
    blockSpec unavailable{.Kind = "unavailable",
                          .Texts = {"this page doesn't exist", "profile is not available",
                                    "this profile is not available", "esta página não existe",
                                    "este perfil não está disponível", "perfil não está disponível",
                                    "esta página no existe", "este perfil no está disponible",
                                    "perfil no está disponible"}};
    unavailable.Scopes = {"h1", "h2"};
    for (const auto& s : warningScopes()) unavailable.Scopes.push_back(s);
    t.push_back(std::move(unavailable));
    return t;
  }();
  return table;
}

}  // namespace kestrova::linkedin
