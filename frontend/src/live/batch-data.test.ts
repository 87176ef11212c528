import { describe, expect, it } from "vitest";
import {
  addCarried,
  admissionOf,
  Carried,
  carriedOf,
  dropTabCarried,
  gateOf,
  notInBatch,
  reasonOf,
  openTabs,
  tabActions,
  tabCounts,
  undoCarried,
  updateCarried,
} from "./batch-data";
import { batchTexts } from "./batch-texts";

const ev = (over: Partial<Carried>): Carried => ({
  batch: "b1",
  from: "job-a",
  fromCompany: "Acme",
  label: "Notice period",
  fills: [],
  pending: [],
  updatable: [],
  ...over,
});

describe("admissionOf", () => {
  it("reads the three lists and turns null or missing ones into empty lists", () => {
    expect(admissionOf({ started: ["a", "b"], queued: null, refused: [{ jobId: "x", message: "store: not found" }] })).toEqual({
      started: ["a", "b"],
      queued: [],
      refused: [{ jobId: "x", message: "store: not found" }],
    });
    expect(admissionOf(null)).toEqual({ started: [], queued: [], refused: [] });
    // Junk entries are dropped rather than shown as blank rows.
    expect(admissionOf({ started: ["a", 3, ""], refused: [{ message: "no id" }, "x"] })).toEqual({ started: ["a"], queued: [], refused: [] });
  });
});

describe("carriedOf", () => {
  it("needs a batch id and keeps only entries that name their tab and field", () => {
    expect(carriedOf({ fills: [] })).toBeNull();
    const c = carriedOf({
      batch: "0a1b2c3d4e5f",
      from: "job-a",
      fromCompany: "Acme",
      label: "Salary",
      fills: [{ jobId: "job-b", ref: "4", company: "Globex", value: "5000" }, { jobId: "job-c" }],
      pending: [{ jobId: "job-d", company: "Initech" }, {}],
      updatable: null,
    });
    expect(c).toEqual({
      batch: "0a1b2c3d4e5f",
      from: "job-a",
      fromCompany: "Acme",
      label: "Salary",
      fills: [{ jobId: "job-b", ref: "4", company: "Globex", value: "5000" }],
      pending: [{ jobId: "job-d", company: "Initech" }],
      updatable: [],
    });
  });
});

describe("addCarried", () => {
  it("puts a new batch first and merges a second report of the same batch in place", () => {
    const first = ev({ pending: [{ jobId: "job-c", company: "Initech" }], fills: [{ jobId: "job-b", ref: "2", company: "Globex", value: "30 days" }] });
    const other = ev({ batch: "b0", label: "Salary" });
    let list = addCarried([other], first);
    expect(list.map((c) => c.batch)).toEqual(["b1", "b0"]);

    // The waiting tab finished and got the answer: it waits no more, and the
    // earlier fill stays.
    list = addCarried(list, ev({ fills: [{ jobId: "job-c", ref: "7", company: "Initech", value: "30 days" }] }));
    expect(list.map((c) => c.batch)).toEqual(["b1", "b0"]);
    expect(list[0].pending).toEqual([]);
    expect(list[0].fills.map((f) => `${f.jobId}:${f.ref}`)).toEqual(["job-b:2", "job-c:7"]);

    // The same field reported twice is listed once, with the newer value.
    list = addCarried(list, ev({ fills: [{ jobId: "job-b", ref: "2", company: "Globex", value: "2 weeks" }] }));
    expect(list[0].fills.filter((f) => f.jobId === "job-b")).toEqual([{ jobId: "job-b", ref: "2", company: "Globex", value: "2 weeks" }]);
  });

  it("keeps a tab waiting when the later report planned other tabs only", () => {
    const list = addCarried(
      [ev({ pending: [{ jobId: "job-c", company: "Initech" }] })],
      ev({ fills: [{ jobId: "job-b", ref: "1", company: "Globex", value: "x" }] }),
    );
    expect(list[0].pending).toEqual([{ jobId: "job-c", company: "Initech" }]);
  });
});

describe("undoCarried", () => {
  const list = [
    ev({
      fills: [
        { jobId: "job-b", ref: "1", company: "Globex", value: "x" },
        { jobId: "job-b", ref: "2", company: "Globex", value: "y" },
        { jobId: "job-c", ref: "1", company: "Initech", value: "x" },
      ],
      pending: [{ jobId: "job-d", company: "Hooli" }],
    }),
    ev({ batch: "b2", fills: [{ jobId: "job-b", ref: "1", company: "Globex", value: "z" }] }),
  ];

  it.each([
    ["one field", "job-b", "1", ["job-b:2", "job-c:1"], 1],
    ["one tab", "job-b", "", ["job-c:1"], 1],
  ])("%s leaves the rest of the batch and its waiting tabs", (_, job, ref, left, pending) => {
    const out = undoCarried(list, "b1", job, ref);
    expect(out[0].fills.map((f) => `${f.jobId}:${f.ref}`)).toEqual(left);
    expect(out[0].pending.length).toBe(pending);
    // Another batch on the same field is not touched.
    expect(out[1]).toEqual(list[1]);
  });

  it("the whole batch drops its fills and waiting tabs, and leaves the list", () => {
    const out = undoCarried(list, "b1");
    expect(out.map((c) => c.batch)).toEqual(["b2"]);
  });
});

describe("updateCarried and dropTabCarried", () => {
  it("turns the updatable fields into fills of the batch", () => {
    const out = updateCarried([ev({ updatable: [{ jobId: "job-b", ref: "3", company: "Globex" }] })], "b1");
    expect(out[0].updatable).toEqual([]);
    expect(out[0].fills.map((f) => `${f.jobId}:${f.ref}`)).toEqual(["job-b:3"]);
  });

  it("a closed tab's entries go, and an emptied batch with them", () => {
    const out = dropTabCarried(
      [ev({ fills: [{ jobId: "job-b", ref: "1", company: "G", value: "v" }] }), ev({ batch: "b2", pending: [{ jobId: "job-c", company: "I" }] })],
      "job-b",
    );
    expect(out.map((c) => c.batch)).toEqual(["b2"]);
  });
});

describe("tabActions", () => {
  it.each([
    ["ready", { send: true, save: true, rerun: true, refill: false }],
    ["needs_you", { send: true, save: true, rerun: true, refill: false }],
    ["takeover", { send: false, save: true, rerun: true, refill: false }],
    ["wall", { send: false, save: true, rerun: true, refill: false }],
    ["filling", { send: false, save: false, rerun: false, refill: false }],
    ["launching", { send: false, save: false, rerun: false, refill: false }],
    ["sending", { send: false, save: false, rerun: false, refill: false }],
    ["sent", { send: false, save: false, rerun: false, refill: false }],
    ["saved", { send: false, save: false, rerun: true, refill: false }],
    ["error", { send: false, save: false, rerun: true, refill: false }],
    // The view ended under the tab: no rerun in it, a fill in a new view.
    ["closed", { send: false, save: false, rerun: false, refill: true }],
    ["popped_out", { send: false, save: false, rerun: false, refill: false }],
    ["", { send: false, save: false, rerun: false, refill: false }],
  ])("%s", (phase, want) => {
    expect(tabActions(phase)).toEqual(want);
  });
});

describe("tab counts", () => {
  const queue = (...ids: string[]) => ids.map((jobId) => ({ jobId }));
  const tabs = (...list: [string, string][]) => list.map(([jobId, phase]) => ({ jobId, phase }));
  it("follow the tabs as they stand, whoever opened them", () => {
    expect(tabCounts(tabs(["a", "filling"], ["b", "needs_you"], ["c", "ready"]), queue("d"))).toEqual({ started: 3, queued: 1 });
    // A tab closed by the user, or by a sign-in that ended the view, no
    // longer counts; a job taken out of the queue counts for neither.
    expect(tabCounts(tabs(["b", "sent"], ["c", "closed"]), queue())).toEqual({ started: 1, queued: 0 });
    expect(tabCounts(tabs(["b", "closed"], ["c", "popped_out"]), queue())).toEqual({ started: 0, queued: 0 });
    // A job the queue still lists while its tab opens counts once.
    expect(tabCounts(tabs(["a", "launching"]), queue("a", "e"))).toEqual({ started: 1, queued: 1 });
  });
  it("a view with a tab still open is worth coming back to", () => {
    expect(openTabs(tabs(["a", "sent"], ["b", "closed"]))).toBe(1);
    expect(openTabs(tabs(["a", "closed"], ["b", "popped_out"]))).toBe(0);
    expect(openTabs([])).toBe(0);
  });
});

describe("reasons", () => {
  it("every gate code has words in both languages; an unknown code reads as busy", () => {
    for (const code of ["busy", "may_have_been_sent", "cap", "needs_fill", "fields_left", "answer_not_shown", "site_not_cleared"]) {
      expect(reasonOf(code)).toBe(code);
      for (const lang of ["en", "pt-BR"] as const) expect(batchTexts[lang].reasons[reasonOf(code)]).toMatch(/\S/);
    }
    expect(batchTexts.en.reasons.site_not_cleared).not.toBe(batchTexts["pt-BR"].reasons.site_not_cleared);
    expect(reasonOf("something_new")).toBe("busy");
    expect(reasonOf(undefined)).toBe("busy");
  });
});

describe("notInBatch", () => {
  it("leaves out the jobs that have a tab or wait for one", () => {
    expect(notInBatch(["a", "b", "c", "d"], [{ jobId: "a" }], [{ jobId: "c" }])).toEqual(["b", "d"]);
  });
});

describe("gateOf", () => {
  it("reads the changes in the page and the digest the send carries; lists sent as null are empty", () => {
    const g = gateOf({
      allowed: true,
      reason: "",
      open: null,
      unshown: null,
      changed: [{ ref: "3", label: "Why us?", value: "Short", filled: "Longer words", added: false }, { ref: "9", label: "Visa", value: "D7", added: true }, "junk"],
      shown: "ab12",
    });
    expect(g.allowed).toBe(true);
    expect(g.open).toEqual([]);
    expect(g.changed).toEqual([
      { ref: "3", label: "Why us?", value: "Short", filled: "Longer words", added: false },
      { ref: "9", label: "Visa", value: "D7", filled: "", added: true },
    ]);
    expect(g.shown).toBe("ab12");
    expect(gateOf({ allowed: false, reason: "busy", changed: null })).toMatchObject({ changed: [], shown: "", answers: [] });
    expect(gateOf({ reason: "answer_not_shown", answers: [{ ref: "3", label: "Why us?", value: "Short", answer: "Mine" }, { label: "no ref" }] }).answers).toEqual([
      { ref: "3", label: "Why us?", value: "Short", answer: "Mine" },
    ]);
  });
});
