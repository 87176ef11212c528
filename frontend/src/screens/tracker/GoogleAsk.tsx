// The one-time question whether to connect a Google account to the apply
// browser, so that employers' sites that sign in with Google can be filled.
// It is answered once ("zt.googleAsk.v1"): by connecting, or by "No
// thanks"; it is not asked when the apply browser holds a Google sign-in
// already. Settings → App → Platforms keeps the connection at hand later.
import { useEffect, useState } from "react";
import { onEvent } from "../../lib/backend";
import { call } from "../../lib/calls";
import type { Lang } from "../../lib/errors";
import { Keys, read, write } from "../../lib/storage";
import { googleConnectionOf, handoffOf } from "../shared/signin-data";
import { SiteSignIn } from "../shared/SiteSignIn";

const words = {
  en: {
    title: "Connect your Google account?",
    text: "Many employers' sites let you sign in with Google. Sign in to Google once in Kestrova's apply browser and applications on those sites can use it. You can do this later under Settings → App.",
    no: "No thanks",
    connected: "Your Google account is connected.",
  },
  "pt-BR": {
    title: "Conectar sua conta do Google?",
    text: "Muitos sites de empresas deixam você entrar com o Google. Entre no Google uma vez no navegador de candidaturas do Kestrova e as candidaturas nesses sites podem usá-lo. Você pode fazer isso depois em Configurações → App.",
    no: "Não, obrigado",
    connected: "Sua conta do Google está conectada.",
  },
};

export function GoogleAsk({ lang }: { lang: Lang }) {
  const w = words[lang];
  // null: not known yet whether to ask.
  const [ask, setAsk] = useState<boolean | null>(() => (read(Keys.googleAsk) === "1" ? false : null));
  const [connected, setConnected] = useState(false);
  useEffect(() => {
    if (ask === false) return;
    let live = true;
    // When the connection cannot be read the question waits for a later visit.
    call<unknown>("GoogleConnection").then(
      (v) => live && setAsk(!googleConnectionOf(v).connected),
      () => live && setAsk(false),
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  // A finished Google sign-in answers the question once the apply browser
  // reports the connection.
  useEffect(() => {
    if (!ask) return;
    return onEvent("google:handoff", (payload) => {
      const ev = handoffOf(payload);
      if (!ev || ev.profile !== "apply" || ev.phase !== "done" || ev.cancelled) return;
      call<unknown>("GoogleConnection").then(
        (v) => {
          if (!googleConnectionOf(v).connected) return;
          write(Keys.googleAsk, "1");
          setConnected(true);
        },
        () => undefined,
      );
    });
  }, [ask]);
  if (connected) {
    return (
      <p className="google-ask" role="status" data-google-ask="connected">
        {w.connected}
      </p>
    );
  }
  if (!ask) return null;
  return (
    <section className="google-ask" aria-label={w.title} data-google-ask="asking">
      <h2>{w.title}</h2>
      <p>{w.text}</p>
      <SiteSignIn lang={lang} kinds={["google"]} />
      <p>
        <button
          type="button"
          className="link"
          data-action="google-ask-no"
          onClick={() => {
            write(Keys.googleAsk, "1");
            setAsk(false);
          }}
        >
          {w.no}
        </button>
      </p>
    </section>
  );
}
