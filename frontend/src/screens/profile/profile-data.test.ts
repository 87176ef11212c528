import { describe, expect, it } from "vitest";
import {
  basicsOf,
  Change,
  gaps,
  profileSuggestions,
  Rec,
  withSuggestion,
  change,
  cleanRoles,
  decisionsOf,
  flowStep,
  keepVerdicts,
  onboardingState,
  resumeReview,
  splitList,
  withAnswer,
  withBasics,
  withBoards,
  withItem,
  withNewItem,
  withoutBlankRows,
  withoutItem,
  withRole,
  withTargetRoles,
} from "./profile-data";

describe("onboarding state", () => {
  it("reads a missing or odd answer as a first start", () => {
    const s = onboardingState({ step: "account", catchUp: "yes", dismissedGaps: null, prefilled: { "basics.email": "resume", x: 3 } });
    expect(s).toMatchObject({ step: "linkedin", completed: false, catchUp: null, dismissedGaps: [], prefilled: { "basics.email": "resume" } });
    expect(onboardingState({ catchUp: { linkedIn: true } }).catchUp).toEqual({ linkedIn: true, resume: false });
  });

  it.each([
    [{ step: "linkedin" }, "linkedin"],
    [{ step: "about" }, "about"],
    // Steps this interface does not walk resume at the last one it does.
    [{ step: "answers" }, "review"],
    [{ step: "automation" }, "review"],
    [{ step: "done" }, "review"],
    [{ step: "resume", completed: true }, "done"],
  ])("%j resumes at %s", (v, want) => {
    expect(flowStep(onboardingState(v))).toBe(want);
  });
});

describe("editing the profile", () => {
  const profile = {
    version: 3,
    basics: { name: "Ana", links: [{ label: "Site", url: "https://a.example" }] },
    experience: [{ id: "r1", companyId: "c9", company: "Acme", title: "Dev", skills: ["Go"], highlights: [" one ", "", "two"] }],
    answers: [
      { key: "a", answer: "x", derived: true },
      { key: "b", answer: "y" },
    ],
    automation: { mode: "companion" },
  };

  it("keeps the members a screen does not show", () => {
    const p = withBasics(profile, { name: "Ana Souza" });
    expect(p.basics).toEqual({ name: "Ana Souza", links: profile.basics.links });
    expect(p.automation).toBe(profile.automation);
    const r = withRole(profile, 0, { title: "Senior Dev" });
    expect(r.experience).toEqual([{ ...profile.experience[0], title: "Senior Dev" }]);
    const a = withAnswer(profile, "a", "z");
    expect(a.answers).toEqual([{ key: "a", answer: "z", derived: true }, { key: "b", answer: "y" }]);
    expect(withTargetRoles({ preferences: { workMode: "remote" } }, ["SRE"]).preferences).toEqual({ workMode: "remote", targetRoles: ["SRE"] });
    expect(profile.basics.name).toBe("Ana");
  });

  it("adds, changes and removes rows of the other lists, and drops rows left blank", () => {
    let p: Rec = withNewItem(withNewItem(profile, "education"), "languages");
    p = withItem(p, "education", 0, { school: "USP" });
    p = withNewItem(p, "experience");
    expect(withoutItem(p, "experience", 0).experience).toHaveLength(1);
    const saved = withoutBlankRows(p);
    expect(saved.education).toEqual([{ school: "USP", degree: "", field: "", start: "", end: "" }]);
    expect(saved.languages).toEqual([]);
    expect(saved.experience).toEqual(profile.experience);
    // A row with only a tick or a list in it is not blank.
    expect(withoutBlankRows({ experience: [{ company: "", current: true }, { title: " ", highlights: ["x"] }] }).experience).toHaveLength(2);
  });

  it("cleans typed highlights and lists on save", () => {
    expect((cleanRoles(profile).experience as { highlights: string[] }[])[0].highlights).toEqual(["one", "two"]);
    expect(splitList(" Go, go ,Kafka\n\n, SQL ,")).toEqual(["Go", "Kafka", "SQL"]);
  });
});

describe("résumé review", () => {
  const changes: Change[] = [
    change({ id: "a", section: "basics", field: "headline", kind: "changed", old: "x", new: "y", editable: true }),
    change({ id: "b", section: "skills", field: "skill", kind: "added", new: "Go", editable: false }),
    change({ id: "c", section: "basics", field: "summary", kind: "whatever", new: "s", editable: true }),
  ];

  it("normalises an answer", () => {
    expect(changes[2].kind).toBe("changed");
    expect(resumeReview({ outcome: "review", changes: null })).toMatchObject({ changes: [], hidden: 0, token: "" });
    expect(resumeReview({ outcome: "??" }).outcome).toBe("cancelled");
  });

  it("sends one decision per change, never an empty or forbidden edit", () => {
    expect(decisionsOf(changes, {})).toEqual([
      { id: "a", action: "accept" },
      { id: "b", action: "accept" },
      { id: "c", action: "accept" },
    ]);
    expect(
      decisionsOf(changes, {
        a: { action: "edit", value: "  Staff engineer " },
        b: { action: "edit", value: "Rust" },
        c: { action: "edit", value: "   " },
      }),
    ).toEqual([
      { id: "a", action: "edit", value: "Staff engineer" },
      { id: "b", action: "accept" },
      { id: "c", action: "accept" },
    ]);
    expect(decisionsOf(changes, { b: { action: "reject" } })[1]).toEqual({ id: "b", action: "reject" });
  });

  it("keeps verdicts only for changes still offered", () => {
    expect(keepVerdicts([changes[1]], { a: { action: "reject" }, b: { action: "reject" } })).toEqual({ b: { action: "reject" } });
  });
});

describe("boards chosen during setup", () => {
  it("adds new boards enabled, leaves known ones and other settings alone", () => {
    const settings = { autoRun: true, boards: [{ source: "greenhouse", slug: "Acme", company: "Acme", enabled: false, picked: true }] };
    const out = withBoards(settings, [
      { source: "greenhouse", slug: "acme", company: "Acme", industry: "" },
      { source: "lever", slug: "globex", company: "", industry: "x" },
      { source: "lever", slug: "globex", company: "Globex", industry: "" },
      { source: "lever", slug: "", company: "None", industry: "" },
    ]);
    expect(out.autoRun).toBe(true);
    expect(out.boards).toEqual([
      settings.boards[0],
      { source: "lever", slug: "globex", company: "globex", enabled: true },
    ]);
  });
});

describe("profile suggestions", () => {
  const base = { basics: { headline: "", summary: "Mine", email: "" }, skills: ["Go", "SQL"], preferences: { seniority: [] } };
  const s = (field: string, value = "", values: string[] = []) => profileSuggestions([{ id: `${field}:1`, field, value, values }])[0];

  it("drops suggestions of unknown fields or without an id", () => {
    expect(profileSuggestions([{ id: "x", field: "basics.phone" }, { field: "skills" }, { id: "s", field: "skills", values: null }])).toEqual([
      { id: "s", field: "skills", value: "", values: [], from: "" },
    ]);
  });

  it("fills only what is still empty and never repeats a skill", () => {
    expect(basicsOf(withSuggestion(base, s("basics.headline", "Backend engineer"))).headline).toBe("Backend engineer");
    expect(withSuggestion(base, s("basics.summary", "Theirs"))).toBe(base);
    expect(withSuggestion(base, s("skills", "", ["go", "Kafka", " SQL "])).skills).toEqual(["Go", "SQL", "Kafka"]);
    expect((withSuggestion(base, s("preferences.seniority", "", ["senior"])).preferences as Rec).seniority).toEqual(["senior"]);
    const email = s("basics.email", "", ["a@x.example", "b@x.example"]);
    expect(basicsOf(withSuggestion(base, email, "b@x.example")).email).toBe("b@x.example");
    // A pick outside the candidates changes nothing.
    expect(withSuggestion(base, email, "c@x.example")).toBe(base);
  });

  it("leaves dismissed gaps out", () => {
    expect(gaps([{ id: "g1", issue: "No phone" }, { id: "g2", issue: "Short summary" }, { id: "g3", issue: "" }], ["g1"]).map((g) => g.id)).toEqual(["g2"]);
  });
});
