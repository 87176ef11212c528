/*
 * Defines the shared refusals once, each with its English text first and its Portuguese text
 * second, so a change of wording has to be made in both. Including the header matters beyond the
 * types: its extern declarations give these const objects external linkage, without which other
 * source files couldn't link to them.
 */
#include "linkedin/reader_errors.h"

#include "i18n/i18n.h"

namespace kestrova::linkedin {

const base::Error ErrDifferentPage =
    i18n::E("the LinkedIn window shows a different page",
            "a janela do LinkedIn está mostrando outra página");
const base::Error ErrWindowNotOpen =
    i18n::E("the LinkedIn window isn't open: click “Open LinkedIn” above",
            "a janela do LinkedIn não está aberta: clique em “Abrir o LinkedIn”, acima");
const base::Error ErrCompanyIDNotFound =
    i18n::E("couldn't find this company's LinkedIn id on the page",
            "não encontramos o id da empresa no LinkedIn nesta página");
const base::Error ErrResultsLoading = i18n::E(
    "LinkedIn is still loading the search results: wait a moment, then read the page again",
    "o LinkedIn ainda está carregando os resultados da busca: aguarde um instante e leia a "
    "página de novo");
// Unlike ErrResultsLoading, which asks for a wait, this one asks the user to scroll the list
// before reading again.
const base::Error ErrPeopleUnreadable = i18n::E(
    "the search results are open, but Kestrova couldn't read the people in them: scroll the "
    "list once and read the page again",
    "os resultados da busca estão abertos, mas a Kestrova não conseguiu ler as pessoas: role a "
    "lista uma vez e leia a página de novo");

}  // namespace kestrova::linkedin
