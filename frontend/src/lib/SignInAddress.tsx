// A browser sign-in that found no browser to open: the address to open by
// hand, with a copy button, while the program keeps waiting for the browser
// to come back.
import { useState } from "react";
import { call } from "./calls";
import { errorSentence, Lang } from "./errors";

const words = {
  en: {
    noBrowser: "No browser could be opened. Open this address in a browser to sign in; Kestrova keeps waiting until you finish there.",
    address: "Sign-in address",
    copy: "Copy address",
    copied: "Copied.",
  },
  "pt-BR": {
    noBrowser: "Não foi possível abrir um navegador. Abra este endereço num navegador para entrar; a Kestrova continua esperando até você concluir lá.",
    address: "Endereço de login",
    copy: "Copiar endereço",
    copied: "Copiado.",
  },
};

export function SignInAddress({ lang, url }: { lang: Lang; url: string }) {
  const w = words[lang];
  const [note, setNote] = useState("");
  if (!url) return null;
  const copy = () =>
    call("CopySignInAddress").then(
      () => setNote(w.copied),
      (e) => setNote(errorSentence(e, lang) ?? ""),
    );
  return (
    <div className="sign-in-address" data-sign-in-address>
      <p>{w.noBrowser}</p>
      <label>
        {w.address}
        <input type="text" readOnly value={url} onFocus={(e) => e.target.select()} />
      </label>{" "}
      <button type="button" className="secondary" data-action="copy-sign-in-address" onClick={copy}>
        {w.copy}
      </button>{" "}
      {note && <span role="status">{note}</span>}
    </div>
  );
}
