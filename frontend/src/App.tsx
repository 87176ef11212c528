import { useCallback, useEffect, useRef, useState } from "react";
import { analyticsOfEvent } from "./lib/analytics";
import { sendAppOpened } from "./lib/usage";
import { getBackend, hasBoundObject, onEvent } from "./lib/backend";
import { call } from "./lib/calls";
import { errorSentence, Lang } from "./lib/errors";
import { chooseLanguage, startLanguage } from "./lib/language";
import { ScreenId, ScreenOrder, texts } from "./lib/i18n";
import { Keys, railCollapsed, write } from "./lib/storage";
import { applyZoom, saveZoom, storedZoom, zoomIn, zoomKeyOf, zoomOut } from "./lib/zoom";
import { analytics } from "./services";
import { autoOpen, opensByItself, Place, toggleGuide } from "./lib/guide";
import { useAccount } from "./screens/shared/account-state";
import { Guide, useGuide } from "./screens/guide/Guide";
import { Onboarding } from "./screens/onboarding/Onboarding";
import { OnboardingState, onboardingState } from "./screens/profile/profile-data";
import { Screen } from "./screens/Screen";
import { LinkedInLivePanel } from "./live/LinkedInLive";
import { LiveReturn } from "./live/LiveReturn";
import { OpenQuestionsBadge, useOpenQuestions } from "./screens/profile/OpenQuestions";

const isApple = typeof navigator !== "undefined" && /Mac|iPhone|iPad/.test(navigator.platform || navigator.userAgent);

const icons: Record<ScreenId, string> = {
  tracker: "▤",
  jobs: "◎",
  linkedin: "in",
  profile: "☺",
  bank: "★",
  settings: "⚙",
};

export function App() {
  const [screen, setScreen] = useState<ScreenId>("tracker");
  const openQuestions = useOpenQuestions();
  const [collapsed, setCollapsed] = useState(railCollapsed());
  // The toggle's tooltip is the page's own, not the browser's: a native one
  // keeps its old text after the click and stays over the screen. It stays
  // shut from a click until the pointer leaves the button.
  const [tipShut, setTipShut] = useState(false);
  const [lang, setLang] = useState<Lang>("en");
  const [notice, setNotice] = useState<string | null>(null);
  const [zoom, setZoom] = useState(storedZoom());
  const [mock, setMock] = useState(false);
  const [onb, setOnb] = useState<OnboardingState | null>(null);
  // A step of the guide may open a screen on one of its tabs; nav makes a
  // second visit of the same place open it afresh.
  const [tab, setTab] = useState<string | undefined>(undefined);
  const [nav, setNav] = useState(0);
  // How many times the shown screen's rail item was pressed again.
  const [again, setAgain] = useState(0);
  const account = useAccount();
  const { guide, ready: guideReady, update: updateGuide } = useGuide(account);
  const t = texts[lang];

  const showError = useCallback(
    (err: unknown) => {
      const sentence = errorSentence(err, lang);
      if (sentence) setNotice(sentence);
    },
    [lang],
  );

  // The interface language: the program's saved one, else the page's own,
  // which the program is told to use.
  useEffect(() => {
    let live = true;
    void getBackend().then((b) => live && setMock(b.kind === "mock"));
    startLanguage(call, navigator.language).then(
      (l) => live && setLang(l),
      (e) => live && showError(e),
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // A first start (onboarding not finished) opens on the setup instead of
  // the screens.
  const readState = useCallback(() => {
    call<unknown>("GetState").then((v) => setOnb(onboardingState(v)), showError);
  }, [showError]);
  useEffect(() => {
    readState();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    document.documentElement.lang = lang;
  }, [lang]);

  useEffect(() => {
    applyZoom(document, zoom);
  }, [zoom]);

  const toggleRail = useCallback(() => {
    setCollapsed((c) => {
      write(Keys.rail, c ? null : "collapsed");
      return !c;
    });
  }, []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const mod = isApple ? e.metaKey : e.ctrlKey;
      if (mod && !e.altKey && !e.shiftKey && (e.key === "b" || e.key === "B")) {
        e.preventDefault();
        toggleRail();
        return;
      }
      const action = zoomKeyOf(e, isApple);
      if (!action) return;
      e.preventDefault();
      setZoom((z) => {
        const next = action === "in" ? zoomIn(z) : action === "out" ? zoomOut(z) : 1;
        if (next !== z) {
          saveZoom(next);
          analytics.track("zoom_changed", { zoom: next });
        }
        return next;
      });
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [toggleRail]);

  // "app_opened" at start and when the window comes back on a later day.
  useEffect(() => {
    void sendAppOpened(analytics, call, true);
    const again = () => {
      if (document.visibilityState === "visible") void sendAppOpened(analytics, call, false);
    };
    window.addEventListener("focus", again);
    document.addEventListener("visibilitychange", again);
    const offs = ["apply:breakage", "apply:outcome", "apply:adapter-update", "live:track"].map((name) =>
      onEvent(name, (payload) => {
        const e = analyticsOfEvent(name, payload);
        if (e) analytics.track(e.name, e.props);
      }),
    );
    return () => {
      window.removeEventListener("focus", again);
      document.removeEventListener("visibilitychange", again);
      offs.forEach((off) => off());
    };
  }, []);

  // The guide starts by itself once the setup is done, the first time; it
  // is looked at once per visit, so a later sign-in or sign-out (another
  // account's progress) does not pop it up in the middle of the work.
  const setupDone = onb?.completed ?? false;
  const guideLooked = useRef(false);
  useEffect(() => {
    if (!guideReady || !setupDone || guideLooked.current) return;
    guideLooked.current = true;
    if (!opensByItself(guide) || guide.opened) return;
    analytics.track("guide_auto_started", {});
    updateGuide(autoOpen);
  }, [guideReady, setupDone, guide, updateGuide]);

  const goTo = (p: Place) => {
    setScreen(p.screen);
    setTab(p.tab);
    setNav((n) => n + 1);
  };
  const go = (id: ScreenId) => {
    // The screen's own rail item, pressed again: the job list from a job's
    // page.
    if (id === screen) setAgain((n) => n + 1);
    setScreen(id);
    setTab(undefined);
    // Screens change the profile; the catch-up notice follows what it is now.
    if (onb?.catchUp) readState();
  };
  const changeLanguage = (l: Lang) => {
    void chooseLanguage(call, l).then(({ lang: now, error }) => {
      setLang(now);
      if (error) showError(error);
      else analytics.track("language_changed", { language: now });
    });
  };
  const onboarding = onb !== null && !onb.completed;
  // The rail waits while the first-run setup is open.
  const railItems = onboarding ? [] : ScreenOrder;

  return (
    <div className="shell" data-rail={collapsed ? "collapsed" : "expanded"} data-backend={hasBoundObject() ? "bound" : "mock"}>
      <nav className="rail" aria-label={t.navigation}>
        <button
          type="button"
          className="rail-toggle"
          onClick={() => {
            toggleRail();
            setTipShut(true);
          }}
          onPointerLeave={() => setTipShut(false)}
          aria-label={collapsed ? t.expand : t.collapse}
          data-tip={collapsed ? t.expand : t.collapse}
          data-tip-shut={tipShut ? "" : undefined}
        >
          {collapsed ? "»" : "«"}
        </button>
        <ul>
          {railItems.map((id) => (
            <li key={id}>
              <button
                type="button"
                className="rail-item"
                data-target={id}
                aria-current={screen === id ? "page" : undefined}
                onClick={() => go(id)}
                title={t.screens[id].label}
              >
                <span className="rail-icon" aria-hidden="true">
                  {icons[id]}
                </span>
                <span className="rail-label">{t.screens[id].label}</span>
                {id === "profile" && <OpenQuestionsBadge lang={lang} n={openQuestions} />}
              </button>
            </li>
          ))}
        </ul>
        {!onboarding && onb && (
          <button
            type="button"
            className="rail-guide"
            data-action="open-guide"
            aria-pressed={guide.opened}
            onClick={() => updateGuide(toggleGuide)}
            title={t.guide}
          >
            <span className="rail-icon" aria-hidden="true">
              ?
            </span>
            <span className="rail-label">{t.guide}</span>
          </button>
        )}
      </nav>
      <main className="content" data-screen={onboarding ? "onboarding" : screen}>
        {mock && <p className="mock-banner">{t.mockBanner}</p>}
        {notice && (
          <div className="notice" role="alert">
            <span className="notice-text">{notice}</span>
            <button type="button" onClick={() => setNotice(null)} aria-label={t.dismiss}>
              ×
            </button>
          </div>
        )}
        {!onboarding && <LiveReturn lang={lang} onShow={() => goTo({ screen: "jobs" })} />}
        {onb?.completed && onb.catchUp && (
          <div className="notice catch-up" role="status">
            <span className="notice-text">
              {[onb.catchUp.resume && t.catchUp.resume, onb.catchUp.linkedIn && t.catchUp.linkedIn].filter(Boolean).join(" ")}
            </span>
            <button
              type="button"
              data-action="dismiss-catch-up"
              onClick={() => call("DismissCatchUp").then(() => setOnb({ ...onb, catchUp: null }), showError)}
            >
              {t.catchUp.dismiss}
            </button>
          </div>
        )}
        {onb && onboarding ? (
          <Onboarding
            lang={lang}
            state={onb}
            onState={setOnb}
            onLanguage={changeLanguage}
            onDone={(s) => {
              setOnb(s);
              setScreen("jobs");
            }}
          />
        ) : (
        <Screen
          key={`${screen}:${tab ?? ""}:${nav}`}
          id={screen}
          initialTab={tab}
          again={again}
          lang={lang}
          zoom={zoom}
          onZoom={(z) => {
            saveZoom(z);
            setZoom(z);
            analytics.track("zoom_changed", { zoom: z });
          }}
          onLanguage={changeLanguage}
          onReopenOnboarding={readState}
        />
        )}
        {!onboarding && <Guide lang={lang} guide={guide} update={updateGuide} account={account} onGo={goTo} />}
        <LinkedInLivePanel lang={lang} />
      </main>
    </div>
  );
}
