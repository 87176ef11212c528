import { useState } from "react";
import { call } from "../../lib/calls";
import { errorSentence, Lang } from "../../lib/errors";
import { InlineError } from "../shared/InlineError";
import { testedAs } from "./settings-data";

const words = {
  en: {
    test: "Test",
    testHint: "Ask the backend who it takes this program for.",
    testedAs: (who: string, status: string) =>
      who ? `The backend knows this program as ${who}${status ? ` (${status})` : ""}.` : "The backend knows this program.",
    statuses: { active: "active", suspended: "suspended" } as Record<string, string>,
  },
  "pt-BR": {
    test: "Testar",
    testHint: "Perguntar ao servidor como ele reconhece este programa.",
    testedAs: (who: string, status: string) =>
      who ? `O servidor reconhece este programa como ${who}${status ? ` (${status})` : ""}.` : "O servidor reconhece este programa.",
    statuses: { active: "ativa", suspended: "suspensa" } as Record<string, string>,
  },
};

// Tests the credentials in use, wherever they come from: the browser
// sign-in, a token in the environment or a development build's key.
export function AccountTest({ lang }: { lang: Lang }) {
  const w = words[lang];
  const [tested, setTested] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  return (
    <div className="account-test-row">
      <p>
        <button
          type="button"
          className="secondary"
          data-action="test-account"
          title={w.testHint}
          disabled={busy}
          onClick={() => {
            setError(null);
            setTested(null);
            setBusy(true);
            call<unknown>("TestAccount").then(
              (v) => {
                setBusy(false);
                const t = testedAs(v);
                setTested(w.testedAs(t.who, w.statuses[t.status] ?? t.status));
              },
              (e: unknown) => {
                setBusy(false);
                setError(errorSentence(e, lang));
              },
            );
          }}
        >
          {w.test}
        </button>{" "}
        {tested && (
          <span role="status" className="account-test">
            {tested}
          </span>
        )}
      </p>
      <InlineError text={error} />
    </div>
  );
}
