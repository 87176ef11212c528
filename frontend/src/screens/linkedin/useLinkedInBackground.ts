// The background LinkedIn session's state for any LinkedIn section: read
// once, then kept fresh by "linkedin:background".
import { useEffect, useState } from "react";
import { onEvent } from "../../lib/backend";
import { call } from "../../lib/calls";
import { errorSentence, type Lang } from "../../lib/errors";
import { type BackgroundView, backgroundView } from "./linkedin-background-data";

export function useLinkedInBackground(lang: Lang): [BackgroundView | null, (b: BackgroundView) => void, string | null] {
  const [b, setB] = useState<BackgroundView | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    call<unknown>("GetLinkedInBackground").then(
      (v) => live && setB(backgroundView(v)),
      (e) => live && setError(errorSentence(e, lang)),
    );
    const off = onEvent("linkedin:background", (v) => setB(backgroundView(v)));
    return () => {
      live = false;
      off();
    };
  }, [lang]);
  return [b, setB, error];
}
