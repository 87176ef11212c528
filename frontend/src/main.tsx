import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { hasBoundObject } from "./lib/backend";
import { LivePreview } from "./live/LivePreview";
import { call } from "./lib/calls";
import { installErrorReporting } from "./lib/reports";
import { followSystemTheme } from "./lib/theme";
import { followRunSounds } from "./lib/sound-cues";
import { sounds } from "./services";
import "./styles.css";

installErrorReporting(window, (r) => call("ReportFrontendError", r));
followSystemTheme(document);
sounds.attach(window);
followRunSounds((clip) => sounds.play(clip));

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    {!hasBoundObject() && new URLSearchParams(location.search).has("live") ? <LivePreview /> : <App />}
  </StrictMode>,
);
