import { describe, expect, it } from "vitest";
import { applyOutcomeCues, runFoundNew } from "./sound-cues";

describe("sound cues", () => {
  it("blooms for a submit that sent and shrugs once per failed job", () => {
    const runs = [
      { jobId: "a", submitted: true, error: "" },
      { jobId: "b", submitted: false, error: "the posting is closed" },
      { jobId: "b", submitted: false, error: "again" },
      { jobId: "c", submitted: false, error: "cancelled" },
    ];
    expect(applyOutcomeCues("submit", runs)).toEqual([{ clip: "bloom" }, { clip: "shrug", key: "b" }]);
    expect(applyOutcomeCues("dry_run", runs)).toEqual([{ clip: "shrug", key: "b" }]);
    expect(applyOutcomeCues("submit", [{ jobId: "a", submitted: false, error: "" }])).toEqual([]);
  });

  it("pings only when new jobs passed the filters and the triage", () => {
    expect(runFoundNew({ newJobs: 3, filtered: 1, aiFiltered: 1 })).toBe(true);
    expect(runFoundNew({ newJobs: 3, filtered: 2, aiFiltered: 1 })).toBe(false);
    expect(runFoundNew(null)).toBe(false);
  });
});
