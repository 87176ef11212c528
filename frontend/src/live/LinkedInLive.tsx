// The in-app LinkedIn view: while the program shows a LinkedIn page (a
// sign-in, a read, the assistant's window), its live picture over the
// screen, in the view's own live hub ("linkedin-live:" events), with the
// way out to LinkedIn's own browser window.
import { useCallback, useEffect, useState } from "react";
import { onEvent } from "../lib/backend";
import { call } from "../lib/calls";
import { errorSentence, type Lang } from "../lib/errors";
import { LiveView } from "./LiveView";
import { LinkedInLive } from "./source";
import type { Session } from "./types";
import type { Surface } from "./wire";

export interface LinkedInLiveState {
  open: boolean;
  kind: string;
  window: boolean;
}

export const linkedInLiveTexts: Record<
  Lang,
  { kinds: Record<string, string>; other: string; close: string; ownWindow: string; ownWindowHint: string }
> = {
  en: {
    kinds: {
      sign_in: "Sign in to LinkedIn here",
      read: "Reading LinkedIn",
      view: "Your LinkedIn window",
      assist: "LinkedIn step in progress",
    },
    other: "LinkedIn",
    close: "Close",
    ownWindow: "Use LinkedIn's own window",
    ownWindowHint: "LinkedIn opens in a browser window of its own until the app restarts.",
  },
  "pt-BR": {
    kinds: {
      sign_in: "Entre no LinkedIn aqui",
      read: "Lendo o LinkedIn",
      view: "Sua janela do LinkedIn",
      assist: "Passo do LinkedIn em andamento",
    },
    other: "LinkedIn",
    close: "Fechar",
    ownWindow: "Usar a janela própria do LinkedIn",
    ownWindowHint: "O LinkedIn abre numa janela de navegador própria até o app reiniciar.",
  },
};

const connect = (s: Surface) => call<Session>("LinkedInLiveConnect", s.width, s.height, s.ratio);

export function linkedInLiveState(v: unknown): LinkedInLiveState {
  const o = (v && typeof v === "object" ? v : {}) as Record<string, unknown>;
  return { open: o.open === true, kind: typeof o.kind === "string" ? o.kind : "", window: o.window === true };
}

export function LinkedInLivePanel({ lang }: { lang: Lang }) {
  const t = linkedInLiveTexts[lang];
  const [state, setState] = useState<LinkedInLiveState>({ open: false, kind: "", window: true });
  const [error, setError] = useState("");

  useEffect(() => {
    let live = true;
    const off = onEvent("linkedin:live", (p) => {
      if (live) setState(linkedInLiveState(p));
    });
    call<LinkedInLiveState>("GetLinkedInLive").then(
      (s) => live && setState(linkedInLiveState(s)),
      () => undefined, // before start-up there is no view to show
    );
    return () => {
      live = false;
      off();
    };
  }, []);

  // A refusal shows as the page's sentence for it, never as raw text.
  const act = useCallback(
    (name: string) => {
      setError("");
      call(name).then(
        () => undefined,
        (e: unknown) => setError(errorSentence(e, lang) ?? ""),
      );
    },
    [lang],
  );

  if (!state.open) return null;
  return (
    <section className="linkedin-live" data-screen="linkedin-live" data-kind={state.kind} aria-label={t.other}>
      <header className="linkedin-live-bar">
        <h2>{t.kinds[state.kind] ?? t.other}</h2>
        <button type="button" data-action="linkedin-use-window" title={t.ownWindowHint} onClick={() => act("LinkedInUseWindow")}>
          {t.ownWindow}
        </button>
        <button type="button" data-action="linkedin-live-close" onClick={() => act("LinkedInLiveClose")}>
          {t.close}
        </button>
      </header>
      {error && (
        <p className="inline-error" role="alert">
          {error}
        </p>
      )}
      <LiveView lang={lang} connect={connect} channel={LinkedInLive} />
    </section>
  );
}
