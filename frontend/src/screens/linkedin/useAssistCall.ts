// The LinkedIn sections' calls that start or change an assist step.
import { useState } from "react";
import { call } from "../../lib/calls";
import { errorSentence, type Lang } from "../../lib/errors";
import { assistOf, type LinkedInAssist } from "./linkedin-data";

// One assist call at a time: its payload replaces the assist state, its
// failure is kept to be shown where it was asked.
export function useAssistCall(lang: Lang, setAssist: (a: LinkedInAssist) => void): [boolean, string | null, (name: string, ...args: unknown[]) => void] {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const run = (name: string, ...args: unknown[]) => {
    setBusy(true);
    setError(null);
    call<unknown>(name, ...args).then(
      (v) => {
        setBusy(false);
        setAssist(assistOf(v));
      },
      (e) => {
        setBusy(false);
        setError(errorSentence(e, lang));
      },
    );
  };
  return [busy, error, run];
}
