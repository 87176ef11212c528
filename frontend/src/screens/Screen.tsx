import { useEffect, useState } from "react";
import type { Lang } from "../lib/errors";
import { ScreenId, texts } from "../lib/i18n";
import { fieldSoundOn, Keys, soundsOn, ThemeChoice, themeChoice, write } from "../lib/storage";
import { applyTheme, saveTheme } from "../lib/theme";
import { ZoomLevels } from "../lib/zoom";
import { analytics } from "../services";
import { AccountSettings, CrashSettings } from "./settings/Account";
import { Bank } from "./profile/Bank";
import { Feedback } from "./settings/Feedback";
import { Jobs } from "./jobs/Jobs";
import { LanguageSelect } from "./shared/LanguageSelect";
import { LinkedInBackground } from "./linkedin/LinkedInBackground";
import { LinkedIn } from "./linkedin/LinkedIn";
import { Profile, ProfileTab } from "./profile/Profile";
import { SearchSettings } from "./settings/SearchSettings";
import { UpdateSettings } from "./settings/Updates";
import { PlatformSettings } from "./settings/Platforms";
import { Tracker } from "./tracker/Tracker";

const profileTabs: readonly string[] = ["about", "experience", "answers", "automation", "sources"] satisfies ProfileTab[];

interface Props {
  id: ScreenId;
  // The tab to open on (the first one when absent or unknown).
  initialTab?: string;
  // Counts the presses of this screen's rail item while it is shown.
  again?: number;
  lang: Lang;
  zoom: number;
  onZoom: (z: number) => void;
  onLanguage: (l: Lang) => void;
  onReopenOnboarding: () => void;
}

// One of the six screens. Screens whose content arrives with its bindings
// say plainly what they will hold.
export function Screen({ id, initialTab, again = 0, lang, zoom, onZoom, onLanguage, onReopenOnboarding }: Props) {
  const t = texts[lang];
  const s = t.screens[id];
  const tabs = s.tabs ? Object.keys(s.tabs) : [];
  const [tab, setTab] = useState(initialTab && tabs.includes(initialTab) ? initialTab : (tabs[0] ?? ""));

  useEffect(() => {
    analytics.track("screen_viewed", { screen: id, ...(tab ? { tab } : {}) });
    if (id === "settings") analytics.track("settings_opened", { tab });
  }, [id, tab]);

  const current = s.tabs && tab ? s.tabs[tab] : null;
  if (id === "tracker") {
    return (
      <section className="screen" aria-labelledby="screen-title">
        <h1 id="screen-title">{s.title}</h1>
        <Tracker lang={lang} />
      </section>
    );
  }
  if (id === "jobs") {
    return (
      <section className="screen" aria-labelledby="screen-title">
        <h1 id="screen-title">{s.title}</h1>
        <Jobs lang={lang} again={again} />
      </section>
    );
  }
  return (
    <section className="screen" aria-labelledby="screen-title">
      <h1 id="screen-title">{s.title}</h1>
      {tabs.length > 0 && (
        <div className="tabs" role="tablist">
          {tabs.map((k) => (
            <button
              key={k}
              type="button"
              role="tab"
              aria-selected={k === tab}
              data-tab={k}
              onClick={() => setTab(k)}
            >
              {s.tabs![k].label}
            </button>
          ))}
        </div>
      )}
      {id === "settings" && tab === "app" ? (
        <>
          <AppSettings lang={lang} zoom={zoom} onZoom={onZoom} onLanguage={onLanguage} />
          <UpdateSettings lang={lang} />
          <PlatformSettings lang={lang} />
          <CrashSettings lang={lang} />
        </>
      ) : id === "settings" && tab === "search" ? (
        <SearchSettings lang={lang} />
      ) : id === "settings" && tab === "account" ? (
        <AccountSettings lang={lang} />
      ) : id === "settings" && tab === "feedback" ? (
        <Feedback lang={lang} />
      ) : id === "profile" && profileTabs.includes(tab) ? (
        <Profile lang={lang} tab={tab as ProfileTab} onReopen={onReopenOnboarding} />
      ) : id === "bank" ? (
        <Bank lang={lang} />
      ) : id === "linkedin" ? (
        <LinkedIn lang={lang} tab={tab} />
      ) : (
        <div className="placeholder" data-placeholder={id}>
          <p>{current ? current.holds : s.holds}</p>
        </div>
      )}
      {id === "linkedin" && <LinkedInBackground lang={lang} />}
    </section>
  );
}

function AppSettings({ lang, zoom, onZoom, onLanguage }: Omit<Props, "id" | "onReopenOnboarding">) {
  const t = texts[lang].settingsApp;
  const [theme, setTheme] = useState<ThemeChoice>(themeChoice());
  const [sounds, setSounds] = useState(soundsOn());
  const [fields, setFields] = useState(fieldSoundOn());
  return (
    <form className="settings" onSubmit={(e) => e.preventDefault()}>
      <label>
        {t.theme}
        <select
          name="theme"
          value={theme}
          onChange={(e) => {
            const v = e.target.value as ThemeChoice;
            setTheme(v);
            saveTheme(v);
            applyTheme(document, v);
            analytics.track("theme_changed", { theme: v });
          }}
        >
          {(["system", "light", "dark"] as const).map((v) => (
            <option key={v} value={v}>
              {t.themes[v]}
            </option>
          ))}
        </select>
      </label>
      <label>
        {t.zoom}
        <select name="zoom" value={String(zoom)} onChange={(e) => onZoom(Number(e.target.value))}>
          {ZoomLevels.map((z) => (
            <option key={z} value={String(z)}>
              {Math.round(z * 100)}%
            </option>
          ))}
        </select>
      </label>
      <LanguageSelect label={t.language} lang={lang} onLanguage={onLanguage} />
      <label className="check">
        <input
          type="checkbox"
          name="sounds"
          checked={sounds}
          onChange={(e) => {
            setSounds(e.target.checked);
            write(Keys.sounds, e.target.checked ? null : "off");
            analytics.track("sounds_toggled", { on: e.target.checked, fields });
          }}
        />
        {t.sounds}
      </label>
      <label className="check">
        <input
          type="checkbox"
          name="fieldSound"
          checked={fields}
          disabled={!sounds}
          onChange={(e) => {
            setFields(e.target.checked);
            write(Keys.soundFields, e.target.checked ? "on" : null);
            analytics.track("sounds_toggled", { on: sounds, fields: e.target.checked });
          }}
        />
        {t.fieldSound}
      </label>
    </form>
  );
}
