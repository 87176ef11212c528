import { describe, expect, it } from "vitest";
import {
  assistOf,
  chars,
  draftOf,
  dueMessages,
  followUpOf,
  inviteHold,
  type LinkedInAssist,
  linkedInAddressOK,
  messageHold,
  pauseHolds,
  textProblem,
  waitSeconds,
} from "./linkedin-data";

const now = Date.parse("2026-05-10T12:00:00Z");
const at = (ms: number) => new Date(now + ms).toISOString();

function assist(over: Partial<LinkedInAssist> = {}): LinkedInAssist {
  return { ...assistOf({ dailyCap: 15, weekCap: 80, noteBudget: 5 }), ...over };
}

describe("reading the program's answers", () => {
  it("fills what is missing and keeps what is there", () => {
    const a = assistOf({ step: null, applied: null, sentToday: 3, nextOpenAt: "" });
    expect(a).toMatchObject({ step: null, applied: [], sentToday: 3, minGapSeconds: 45, nextOpenAt: null, blocked: null });
    const d = draftOf({ id: 4, recruiter: { name: "Bia" }, job: null, messagedAt: null });
    expect(d).toMatchObject({ id: 4, status: "drafted", recruiter: { name: "Bia", profileUrl: "" }, job: { jobId: "" }, messagedAt: null });
    const f = followUpOf({ jobId: "j", applied: false, appliedAt: null, poster: null, drafts: null });
    expect(f).toMatchObject({ jobId: "j", poster: null, drafts: [], appliedAt: null });
  });
});

describe("text limits count characters of the trimmed text", () => {
  it.each([
    ["", 300, "empty"],
    ["  \n ", 300, "empty"],
    ["ã".repeat(300), 300, null],
    [` ${"ã".repeat(300)} `, 300, null],
    ["ã".repeat(301), 300, "long"],
    ["😀".repeat(2000), 2000, null],
    ["m".repeat(2001), 2000, "long"],
  ] as const)("%#", (text, max, want) => {
    expect(textProblem(text, max)).toBe(want);
  });
  it("counts an emoji as one", () => expect(chars("a😀b")).toBe(3));
});

describe("the wait before the next recruiter", () => {
  it.each([
    [null, 0],
    [at(25_000), 25],
    [at(24_200), 25],
    [at(-1000), 0],
    // A clock moved back never makes a longer wait than the gap.
    [at(5 * 60_000), 45],
    ["not a time", 0],
  ] as const)("%s", (next, want) => expect(waitSeconds(next, now)).toBe(want));
});

describe("what holds an invitation back", () => {
  const pause = (over = {}) => ({ kind: "limit", message: "m", at: at(0), until: at(86_400_000), holdUntil: at(86_400_000), resumeAt: null, acknowledged: false, ...over });
  it.each([
    ["nothing", assist(), false, null],
    ["an open step first", assist({ step: { active: true } as LinkedInAssist["step"], sentToday: 15 }), false, "step"],
    ["a pause", assist({ blocked: pause() }), false, "paused"],
    ["the daily cap before the week", assist({ sentToday: 15, sentWeek: 80 }), false, "daily"],
    ["the week", assist({ sentToday: 3, sentWeek: 80 }), false, "weekly"],
    ["the gap", assist({ nextOpenAt: at(10_000) }), false, "gap"],
    ["used-up notes", assist({ notesUsedUp: true }), false, "notes"],
    ["used-up notes leave bare invitations", assist({ notesUsedUp: true }), true, null],
    ["an acknowledged note quota leaves bare invitations", assist({ blocked: pause({ kind: "note_quota", acknowledged: true, holdUntil: at(-1) }) }), true, null],
    ["but not notes", assist({ blocked: pause({ kind: "note_quota", acknowledged: true, holdUntil: at(-1) }) }), false, "paused"],
  ] as const)("%s", (_name, a, bare, want) => expect(inviteHold(a, now, bare)).toBe(want));

  it("an acknowledged pause that ran out holds nothing", () => {
    expect(pauseHolds(pause({ acknowledged: true, until: at(-1), holdUntil: at(-1) }), now)).toBe(false);
    expect(pauseHolds(pause({ acknowledged: false, until: at(-1), holdUntil: at(-1) }), now)).toBe(true);
  });
});

describe("follow-up messages", () => {
  const d = (over: object) => draftOf({ id: 1, recruiter: { name: "Bia", profileUrl: "https://www.linkedin.com/in/bia" }, status: "accepted", job: { jobId: "j" }, message: "Hi", ...over });
  it.each([
    [{}, null],
    [{ status: "sent" }, "not_accepted"],
    [{ status: "interviewing" }, null],
    [{ message: "  " }, "no_message"],
    [{ messagedAt: at(0) }, "sent"],
    [{ recruiter: { name: "Bia", profileUrl: "" } }, "no_address"],
  ] as const)("%j", (over, want) => expect(messageHold(d(over))).toBe(want));

  it("are due once accepted, linked to a job, written and unsent, in list order", () => {
    const list = [d({ id: 1 }), d({ id: 2, status: "sent" }), d({ id: 3, job: { jobId: "" } }), d({ id: 4, messagedAt: at(0) }), d({ id: 5, status: "replied" })];
    expect(dueMessages(list).map((x) => x.id)).toEqual([1, 5]);
  });
});

describe("a recruiter's LinkedIn address", () => {
  it.each([
    ["", true],
    ["https://www.linkedin.com/in/bia/", true],
    ["https://LinkedIn.com/in/bia", true],
    ["http://www.linkedin.com/in/bia", false],
    ["https://www.linkedin.com:443/in/bia", false],
    ["https://bia@www.linkedin.com/in/bia", false],
    ["https://br.linkedin.com/in/bia", false],
    ["https://www.linkedin.com/in/bia lima", false],
    ["https://www.linkedin.com/in/" + "é".repeat(240), false],
  ] as const)("%s", (address, ok) => expect(linkedInAddressOK(address)).toBe(ok));
});
