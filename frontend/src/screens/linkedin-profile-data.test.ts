import { describe, expect, it } from "vitest";
import { baselineOf, changesSince, roleLine, suggestionsOf } from "./linkedin-profile-data";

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
