// A failure shown where it happened; nothing when there is none (a
// cancelled call leaves no text).
export function InlineError({ text }: { text: string | null }) {
  return text ? (
    <p className="inline-error" role="alert">
      {text}
    </p>
  ) : null;
}
