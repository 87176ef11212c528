import type { Lang } from "../../lib/errors";

// The interface language, offered wherever the user may need it.
export function LanguageSelect({ label, lang, onLanguage }: { label: string; lang: Lang; onLanguage: (l: Lang) => void }) {
  return (
    <label>
      {label}
      <select name="language" value={lang} onChange={(e) => onLanguage(e.target.value as Lang)}>
        <option value="en">English</option>
        <option value="pt-BR">Português (Brasil)</option>
      </select>
    </label>
  );
}
