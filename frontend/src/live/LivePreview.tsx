// The live view on its own, for the page opened outside the window with
// "?live" (the mock back end's demonstration and the page tests). In the
// window the live view sits on the Jobs screen.
import { useEffect, useState } from "react";
import { call } from "../lib/calls";
import type { Lang } from "../lib/errors";
import { startLanguage } from "../lib/language";
import { LiveView } from "./LiveView";
import type { Session } from "./types";
import type { Surface } from "./wire";

const connect = (s: Surface) => call<Session>("LiveConnect", s.width, s.height, s.ratio);

export function LivePreview() {
  const [lang, setLang] = useState<Lang | null>(null);
  useEffect(() => {
    startLanguage(call, navigator.language).then(setLang, () => setLang("en"));
  }, []);
  if (!lang) return null;
  return (
    <main data-screen="live" className="live-preview" lang={lang}>
      <LiveView lang={lang} connect={connect} />
    </main>
  );
}
