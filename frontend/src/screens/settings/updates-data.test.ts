import { describe, expect, it } from "vitest";
import { lastCheckedLine, updateOffers, updateSummary, updateView } from "./updates-data";

const state = (over: Record<string, unknown>) => updateView({ currentVersion: "1.3.4", enabled: true, autoCheck: true, status: "idle", latestVersion: "1.4.0", ...over });

describe("update state", () => {
  it("falls back to a state that offers nothing", () => {
    const u = updateView({ status: "exploded", progress: 7, action: "rm -rf" });
    expect(u.status).toBe("disabled");
    expect(u.action).toBe("");
    expect(u.progress).toBe(1);
    expect(updateOffers(u)).toEqual({ check: false, restart: false, releasePage: false, progress: null });
    expect(updateView(null).enabled).toBe(false);
  });

  it.each([
    ["idle", {}, { check: true, restart: false, releasePage: false, progress: null }],
    ["checking", {}, { check: false, restart: false, releasePage: false, progress: null }],
    ["downloading", { progress: 0.4 }, { check: false, restart: false, releasePage: false, progress: 0.4 }],
    ["waiting", { progress: 1 }, { check: false, restart: false, releasePage: false, progress: 1 }],
    ["ready", { action: "restart" }, { check: true, restart: true, releasePage: false, progress: null }],
    ["available", { action: "download" }, { check: true, restart: false, releasePage: true, progress: null }],
    // A terminal update is never offered by this program.
    ["available", { action: "terminal" }, { check: true, restart: false, releasePage: false, progress: null }],
    ["error", {}, { check: true, restart: false, releasePage: false, progress: null }],
    ["disabled", { enabled: false }, { check: false, restart: false, releasePage: false, progress: null }],
  ])("%s %j offers", (status, over, want) => {
    expect(updateOffers(state({ status, ...over }))).toEqual(want);
  });

  it("says where it stands in both languages", () => {
    expect(updateSummary(state({ status: "downloading", progress: 0.405 }), "en")).toBe("Downloading version 1.4.0: 40%");
    expect(updateSummary(state({ status: "downloading", progress: 0.405 }), "pt-BR")).toBe("Baixando a versão 1.4.0: 40%");
    expect(updateSummary(state({ status: "ready" }), "en")).toBe("Version 1.4.0 is ready. Restart Kestrova to finish installing it.");
    expect(updateSummary(state({ status: "waiting" }), "pt-BR")).toBe(
      "A versão 1.4.0 foi baixada. Ela é instalada quando terminarem as candidaturas em envio.",
    );
    expect(updateSummary(state({ status: "up_to_date" }), "pt-BR")).toBe("O Kestrova está atualizado.");
  });

  it("shows the last check only when there was one", () => {
    expect(lastCheckedLine(state({}), "en")).toBe("");
    expect(lastCheckedLine(state({ lastChecked: "not a time" }), "en")).toBe("");
    expect(lastCheckedLine(state({ lastChecked: "2026-12-16T09:30:00Z" }), "en")).toMatch(/^Last checked .*2026/);
    expect(lastCheckedLine(state({ lastChecked: "2026-12-16T09:30:00Z" }), "pt-BR")).toMatch(/^Última busca em .*2026/);
  });
});
