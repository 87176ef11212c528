// Copies a job's cover letter to paste into an application form, which
// tells the tracker the user may be applying by hand.
import { useState } from "react";
import type { Lang } from "../../lib/errors";
import { recordApplySignal } from "./apply-signals";

const words = {
  en: { copy: "Copy the letter", copied: "Copied" },
  "pt-BR": { copy: "Copiar a carta", copied: "Copiada" },
};

export function CopyLetterButton({ jobId, letter, lang }: { jobId: string; letter: string; lang: Lang }) {
  const [copied, setCopied] = useState(false);
  if (!letter) return null;
  const copy = () =>
    void navigator.clipboard?.writeText(letter).then(
      () => {
        setCopied(true);
        recordApplySignal(jobId, "copy_letter");
      },
      () => {},
    );
  return (
    <button type="button" data-action="copy-letter" onClick={copy}>
      {copied ? words[lang].copied : words[lang].copy}
    </button>
  );
}
