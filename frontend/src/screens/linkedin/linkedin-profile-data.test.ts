import { describe, expect, it } from "vitest";
import { validSuggestionKey } from "../../mock/linkedin/linkedin-profile";
import { assistOf } from "./linkedin-data";
import { baselineOf, changesSince, editKey, fillHold, nextSkill, noteKey, roleLine, saveHold, suggestionsOf } from "./linkedin-profile-data";

const baseline = (hash: string, roles: [string, string][]) =>
  baselineOf({ hash, readAt: "2026-12-01T10:00:00Z", profile: { experience: roles.map(([company, title]) => ({ company, title })) } });

describe("LinkedIn profile suggestions", () => {
  it("decodes what the program sends, with missing members empty", () => {
    const s = suggestionsOf({
      headline: "Staff Engineer",
      skillsToAdd: ["Kafka", 3],
      experienceEdits: [{ index: 1, company: "Acme", title: "Lead", description: "Led", explanation: { why: "Shows scope" } }, {}],
      baselineHash: "0123456789abcdef",
      baseline: { positions: ["Acme · Lead"] },
    });
    expect(s?.skillsToAdd).toEqual(["Kafka"]);
    expect(s?.experienceEdits[0].explanation?.why).toBe("Shows scope");
    expect(s?.experienceEdits[1].index).toBe(-1);
    expect(s?.notes).toEqual([]);
    expect(s?.positions).toEqual(["Acme · Lead"]);
    expect(suggestionsOf(null)).toBeNull();
    expect(baselineOf("x")).toBeNull();
  });

  it("writes role lines as the program does", () => {
    expect(roleLine(" Acme ", "")).toBe("Acme · ");
    expect(baseline("h", [["Nova", " Analyst "]])?.positions).toEqual(["Nova · Analyst"]);
  });

  it.each([
    { name: "same hash", hash: "a", now: [["Acme", "Lead"]], changed: false, added: [], removed: [] },
    { name: "a role added on top", hash: "b", now: [["Orbit", "CTO"], ["Acme", "Lead"]], changed: true, added: ["Orbit · CTO"], removed: [] },
    { name: "a role gone", hash: "b", now: [], changed: true, added: [], removed: ["Acme · Lead"] },
    { name: "only the text changed", hash: "b", now: [["Acme", "Lead"]], changed: true, added: [], removed: [] },
    { name: "a second role with the same line", hash: "b", now: [["Acme", "Lead"], ["Acme", "Lead"]], changed: true, added: ["Acme · Lead"], removed: [] },
  ] as { name: string; hash: string; now: [string, string][]; changed: boolean; added: string[]; removed: string[] }[])(
    "changes since the set: $name",
    ({ hash, now, changed, added, removed }) => {
      const set = suggestionsOf({ baselineHash: "a", baseline: { positions: ["Acme · Lead"] } })!;
      expect(changesSince(set, baseline(hash, now))).toEqual({ changed, added, removed });
    },
  );

  it("says nothing for a set without a baseline or without a LinkedIn profile now", () => {
    const old = suggestionsOf({ headline: "x" })!;
    expect(changesSince(old, baseline("b", [])).changed).toBe(false);
    const set = suggestionsOf({ baselineHash: "a" })!;
    expect(changesSince(set, null).changed).toBe(false);
    expect(changesSince(set, baseline("b", [["Acme", "Lead"]]))).toEqual({ changed: true, added: [], removed: [] });
  });
});

describe("filling LinkedIn suggestions", () => {
  const id = "a".repeat(64);
  const set = suggestionsOf({
    headline: "Staff Engineer",
    about: "  ",
    skillsToAdd: ["Negotiation", " ", "Budgeting"],
    experienceEdits: [
      { experienceId: id, index: 0, company: "Acme", description: "Led" },
      { experienceId: "b".repeat(64), index: -1, company: "Gone", description: "x" },
      { index: 1, company: "Nova", description: "y" },
    ],
    notes: ["Add a photo"],
  })!;
  const now = Date.parse("2026-12-16T12:00:00Z");
  const read = baseline("h", [["Acme", "Lead"]]);
  const pause = (acknowledged: boolean, holdUntil: string | null) => ({ kind: "restricted", message: "w", at: "2026-12-16T10:00:00Z", until: null, holdUntil, resumeAt: null, acknowledged });
  const state = (over: Record<string, unknown> = {}) => assistOf({ applied: [], saveAllowed: true, ...over });

  it("names suggestions by the keys the program uses", () => {
    expect(set.experienceEdits.map(editKey)).toEqual([`exp:${id}`, `exp:${"b".repeat(64)}`, "exp-2"]);
    expect(noteKey(0)).toBe("note-0");
    expect(nextSkill(set.skillsToAdd, [])).toBe("Negotiation");
    expect(nextSkill(set.skillsToAdd, ["skill:Negotiation"])).toBe("Budgeting");
    expect(nextSkill(set.skillsToAdd, ["skill:Negotiation", "skill:Budgeting"])).toBeNull();
  });

  it.each([
    { name: "headline", key: "headline", over: {}, fill: null, save: null },
    { name: "an empty about", key: "about", over: {}, fill: "empty", save: "empty" },
    { name: "a step open", key: "headline", over: { step: { kind: "outreach", active: true } }, fill: "step", save: "step" },
    { name: "an open pause", key: "headline", over: { blocked: pause(false, null) }, fill: "paused", save: "paused" },
    { name: "an acknowledged pause in its hold", key: "headline", over: { blocked: pause(true, "2026-12-17T10:00:00Z") }, fill: null, save: "held" },
    { name: "an acknowledged pause past its hold", key: "headline", over: { blocked: pause(true, "2026-12-16T11:00:00Z") }, fill: null, save: null },
    { name: "no consent", key: "headline", over: { saveAllowed: false, blocked: pause(false, null) }, fill: "paused", save: "consent" },
    { name: "every skill added", key: "skills", over: { applied: ["skill:Negotiation", "skill:Budgeting"] }, fill: "done", save: "done" },
    { name: "a bound position", key: `exp:${id}`, over: {}, fill: null, save: null },
    { name: "a position gone", key: `exp:${"b".repeat(64)}`, over: {}, fill: "gone", save: "gone" },
    { name: "an edit bound to nothing", key: "exp-2", over: {}, fill: "gone", save: "gone" },
  ])("holds: $name", ({ key, over, fill, save }) => {
    const c = { assist: state(over), baseline: read, nowMs: now };
    expect(fillHold(set, key, c)).toBe(fill);
    expect(saveHold(set, key, c)).toBe(save);
  });

  it("needs the LinkedIn profile read only for positions", () => {
    const c = { assist: state(), baseline: null, nowMs: now };
    expect(fillHold(set, `exp:${id}`, c)).toBe("unread");
    expect(fillHold(set, "headline", c)).toBeNull();
  });

  it("keeps the mock's keys as the program checks them", () => {
    const valid = ["headline", "about", "skills", "skill:Go", `exp:${id}`, "exp-0", "exp-10", "note-7", "note-0"];
    const invalid = ["note-07", "exp-", "skill: ", `exp:${id}a`, "Headline", "note--1", ""];
    for (const k of valid) expect(validSuggestionKey(k), k).toBe(true);
    for (const k of invalid) expect(validSuggestionKey(k), k).toBe(false);
  });
});
