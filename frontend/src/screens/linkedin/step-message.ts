// What the assist step's own message says on the screen. A step that ended
// on an error carries the program's error text, which is often the
// browser's ("open https://…: cdp: navigation failed:
// net::ERR_NAME_NOT_RESOLVED"): the page says what happened in its own
// language instead, and keeps only sentences meant for the user.
import { errorSentence, type Lang } from "../../lib/errors";

const texts = {
  en: {
    unreachable: "LinkedIn couldn't be reached. Check your internet connection, then try again.",
    notLoaded: "The LinkedIn page didn't load. Try again in a moment.",
  },
  "pt-BR": {
    unreachable: "Não foi possível acessar o LinkedIn. Confira sua conexão com a internet e tente de novo.",
    notLoaded: "A página do LinkedIn não carregou. Tente de novo daqui a pouco.",
  },
};

// The browser's network errors that mean the site could not be reached at
// all (no name, no route, no connection), as opposed to a page that failed.
const unreachable =
  /net::ERR_(?:NAME_NOT_RESOLVED|NAME_RESOLUTION_FAILED|INTERNET_DISCONNECTED|ADDRESS_UNREACHABLE|NETWORK_CHANGED|NETWORK_ACCESS_DENIED|PROXY_CONNECTION_FAILED|CONNECTION_(?:REFUSED|RESET|CLOSED|TIMED_OUT|FAILED|ABORTED)|TIMED_OUT|DNS_[A-Z_]+)\b/;
const engine = /\bcdp:|net::ERR_[A-Z_]+|\bnavigation failed\b/;

export function stepMessage(phase: string, message: string, lang: Lang): string | null {
  if (!message) return null;
  if (phase !== "error") return message;
  if (unreachable.test(message)) return texts[lang].unreachable;
  if (engine.test(message)) return texts[lang].notLoaded;
  return errorSentence(message, lang);
}
