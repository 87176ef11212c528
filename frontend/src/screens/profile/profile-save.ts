import { useState } from "react";
import { call } from "../../lib/calls";
import { errorSentence, Lang } from "../../lib/errors";
import { OnboardingState, onboardingState, Rec } from "./profile-data";

// Saves the edited profile whole and hands back the new state.
export function useSave(lang: Lang, onSaved: (s: OnboardingState) => void) {
  const [busy, setBusy] = useState(false);
  const [saved, setSaved] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const save = (p: Rec) => {
    setBusy(true);
    setSaved(false);
    setError(null);
    call<unknown>("SaveProfile", p).then(
      (v) => {
        setBusy(false);
        setSaved(true);
        onSaved(onboardingState(v));
      },
      (e) => {
        setBusy(false);
        setError(errorSentence(e, lang));
      },
    );
  };
  return { busy, saved, error, save, touch: () => setSaved(false) };
}
