// The way back to the live tabs from wherever the user is: while tabs still
// run or wait for the user and their panel is not on screen (another
// screen, a job's page), a line says how many and shows them on Jobs.
import { useEffect, useState } from "react";
import { onEvent } from "../lib/backend";
import { call } from "../lib/calls";
import type { Lang } from "../lib/errors";
import { openTabs } from "./batch-data";
import { usePanelOnScreen } from "./presence";

export const liveReturnTexts: Record<Lang, { open: (n: number) => string; show: string }> = {
  en: {
    open: (n) => (n === 1 ? "1 live tab is still open." : `${n} live tabs are still open.`),
    show: "Show the live tabs",
  },
  "pt-BR": {
    open: (n) => (n === 1 ? "1 aba ao vivo continua aberta." : `${n} abas ao vivo continuam abertas.`),
    show: "Mostrar as abas ao vivo",
  },
};

type Tabs = { tabs?: { phase: string }[] } | null | undefined;

export function LiveReturn({ lang, onShow }: { lang: Lang; onShow: () => void }) {
  const t = liveReturnTexts[lang];
  const [count, setCount] = useState(0);
  const onScreen = usePanelOnScreen();
  useEffect(() => {
    let live = true;
    // The program's own read, at once and on every change of the tabs: it
    // counts only the tabs of the live batch (one job shown on its page is
    // not one), and covers tabs opened before this window listened.
    const read = () =>
      call<{ tabs?: Tabs }>("LiveTabs").then(
        (st) => {
          if (live) setCount(openTabs(st?.tabs?.tabs ?? []));
        },
        () => {},
      );
    const off = onEvent("live:tabs", () => void read());
    void read();
    return () => {
      live = false;
      off();
    };
  }, []);
  if (count === 0 || onScreen) return null;
  return (
    <div className="notice live-return" role="status" data-live-return={count}>
      <span className="notice-text">{t.open(count)}</span>
      <button type="button" className="link" data-action="live-return" onClick={onShow}>
        {t.show}
      </button>
    </div>
  );
}
