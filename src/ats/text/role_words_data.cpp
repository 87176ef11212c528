/*
 * Constant word tables behind canonicalRole, handed out as spans. Keys have to be spelled as
 * normText leaves words, because they are compared with its output. Compounds are joined before
 * synonyms are read: "dev ops" becomes devops, while a lone "dev" becomes engineer.
 */
#include "ats/text/role_tokens.h"

namespace kestrova::ats {

// {two words, the token they join into}.
constexpr TextPair kRoleCompounds[] = {
    {"front end", "frontend"}, {"back end", "backend"}, {"full stack", "fullstack"},
    {"dev ops", "devops"}, {"machine learning", "ml"}, {"site reliability", "sre"},
    {"artificial intelligence", "ai"}, {"quality assurance", "qa"}, {"user experience", "ux"},
};

// {word, its tokens}.
constexpr TextPair kRoleSynonyms[] = {
    {"developer", "engineer"}, {"dev", "engineer"}, {"programmer", "engineer"},
    {"engineering", "engineer"}, {"eng", "engineer"}, {"desenvolvedor", "engineer"},
    {"desenvolvedora", "engineer"}, {"programador", "engineer"}, {"programadora", "engineer"},
    {"engenheiro", "engineer"}, {"engenheira", "engineer"}, {"desarrollador", "engineer"},
    {"desarrolladora", "engineer"}, {"ingeniero", "engineer"}, {"ingeniera", "engineer"},
    {"entwickler", "engineer"}, {"ingenieur", "engineer"},
    {"swe", "software engineer"}, {"sde", "software engineer"},
    {"sdet", "software engineer test"},
    {"testing", "test"}, {"tester", "test"},
    {"qe", "quality engineer"},
    {"tech", "technical"},
    {"techlead", "technical lead"}, {"tl", "technical lead"},
    {"fe", "frontend"}, {"ui", "frontend"},
    {"infra", "infrastructure"},
    {"mgr", "manager"}, {"gerente", "manager"},
    {"pm", "product manager"},
    {"js", "javascript"},
    {"ts", "typescript"},
    {"golang", "go"},
    {"mlops", "ml ops"},
    {"analista", "analyst"},
    {"cientista", "scientist"}, {"cientifico", "scientist"},
    {"researcher", "research scientist"},
    {"dados", "data"}, {"datos", "data"},
    {"arquiteto", "architect"}, {"arquitecto", "architect"},
    {"lider", "lead"},
    {"sistemas", "software"},
    {"rn", "registered nurse"},
};

// The span points at a static array, so it stays valid for the whole program.
std::span<const TextPair> roleCompounds() { return kRoleCompounds; }
// Values are final tokens, since canonicalRole does not look them up again; "sdet" therefore
// spells out "software engineer test". The "rn" row applies just where no engineering word stands
// beside it.
std::span<const TextPair> roleSynonyms() { return kRoleSynonyms; }

}  // namespace kestrova::ats
