import { describe, expect, it } from "vitest";
import { stepMessage } from "./step-message";

describe("stepMessage", () => {
  const cases: [string, string, string, string | null][] = [
    // The browser's words for a site it cannot reach, in both languages.
    [
      "error",
      "open https://www.linkedin.com/in/me/: cdp: navigation failed: net::ERR_NAME_NOT_RESOLVED",
      "en",
      "LinkedIn couldn't be reached. Check your internet connection, then try again.",
    ],
    [
      "error",
      "open https://www.linkedin.com/in/me/: cdp: navigation failed: net::ERR_INTERNET_DISCONNECTED",
      "pt-BR",
      "Não foi possível acessar o LinkedIn. Confira sua conexão com a internet e tente de novo.",
    ],
    // Another browser failure still never shows the browser's words.
    ["error", "open https://www.linkedin.com/feed/: cdp: navigation failed: net::ERR_ABORTED", "en", "The LinkedIn page didn't load. Try again in a moment."],
    ["error", "cdp: the browser went away", "pt-BR", "A página do LinkedIn não carregou. Tente de novo daqui a pouco."],
    // A sentence of the program's own stays as it is.
    ["error", "o Kestrova ainda está iniciando; tente de novo em instantes", "pt-BR", "o Kestrova ainda está iniciando; tente de novo em instantes"],
    // Other phases carry the site's own text, shown as it is.
    ["blocked", "You've reached the weekly invitation limit", "en", "You've reached the weekly invitation limit"],
    ["error", "", "en", null],
  ];
  it.each(cases)("%s %j (%s)", (phase, message, lang, want) => {
    expect(stepMessage(phase, message, lang as "en" | "pt-BR")).toBe(want);
  });
});
