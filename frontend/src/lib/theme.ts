// Colour theme: "system" follows the system's dark-mode setting and changes
// with it while the page is open; "light" and "dark" are fixed.
import { Keys, ThemeChoice, themeChoice, write } from "./storage";

export function resolveTheme(choice: ThemeChoice, systemDark: boolean): "light" | "dark" {
  if (choice === "system") return systemDark ? "dark" : "light";
  return choice;
}

function systemDark(): boolean {
  return typeof window !== "undefined" && !!window.matchMedia &&
    window.matchMedia("(prefers-color-scheme: dark)").matches;
}

export function applyTheme(doc: Document, choice: ThemeChoice): void {
  const t = resolveTheme(choice, systemDark());
  doc.documentElement.setAttribute("data-theme", t);
  doc.documentElement.style.colorScheme = t;
}

export function saveTheme(choice: ThemeChoice): void {
  write(Keys.theme, choice === "system" ? null : choice);
}

// Keeps a "system" theme in step with the system; returns the unsubscribe.
export function followSystemTheme(doc: Document): () => void {
  if (typeof window === "undefined" || !window.matchMedia) return () => {};
  const mq = window.matchMedia("(prefers-color-scheme: dark)");
  const onChange = () => {
    if (themeChoice() === "system") applyTheme(doc, "system");
  };
  mq.addEventListener("change", onChange);
  return () => mq.removeEventListener("change", onChange);
}
