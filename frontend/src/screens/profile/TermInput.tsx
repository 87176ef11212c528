// A text input that completes what the user types from the backend's
// vocabulary of titles, skills and certifications. In a list (terms
// separated by commas) the term being typed is completed and the earlier
// ones are kept.
import { useEffect, useId, useRef, useState } from "react";
import { call } from "../../lib/calls";
import { list, text } from "../../lib/normalize";
import { completions, currentTerm } from "./terms-data";

export type TermKind = "title" | "skill" | "certification";

// How long typing pauses before a completion is asked for.
const PauseMs = 250;

export function TermInput({
  kind,
  name,
  value,
  listMode = false,
  onChange,
}: {
  kind: TermKind;
  name: string;
  value: string;
  listMode?: boolean;
  onChange: (v: string) => void;
}) {
  const id = useId();
  const [options, setOptions] = useState<string[]>([]);
  const latest = useRef(0);
  // Completions follow what the user types, not what the field opened with.
  const [typed, setTyped] = useState(false);
  const term = listMode ? currentTerm(value) : value.trim();
  useEffect(() => {
    const n = ++latest.current;
    // The program answers nothing for fewer than two characters.
    if (!typed || [...term].length < 2) {
      setOptions([]);
      return;
    }
    const t = setTimeout(() => {
      call<unknown>("SuggestTerms", kind, term).then(
        (v) => n === latest.current && setOptions(completions(value, list(v, text), listMode)),
        () => n === latest.current && setOptions([]),
      );
    }, PauseMs);
    return () => clearTimeout(t);
    // The options are for the term; the rest of the value only shapes them.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [kind, term, typed]);
  return (
    <>
      <input name={name} value={value} list={`${id}-terms`} autoComplete="off" onChange={(e) => {
          setTyped(true);
          onChange(e.target.value);
        }}
      />
      <datalist id={`${id}-terms`} data-terms={name}>
        {options.map((o) => (
          <option key={o} value={o} />
        ))}
      </datalist>
    </>
  );
}
