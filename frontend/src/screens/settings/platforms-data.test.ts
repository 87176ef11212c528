import { describe, expect, it } from "vitest";
import { noticeLine, platformsView, waitingForApproval } from "./platforms-data";

describe("platform integrations", () => {
  it("reads the view and lists the updates waiting for approval", () => {
    const v = platformsView({
      enabled: true,
      notice: "",
      integrations: [
        { id: "firstparty.gupy", name: "Gupy", availableVersion: "1.2.0", availableDigest: "ab", requiresApproval: true, hosts: ["gupy.io", 3] },
        { id: "firstparty.lever", requiresApproval: true, availableVersion: "", availableDigest: "" },
        { id: "firstparty.workday", availableVersion: "2.0.0", availableDigest: "cd" },
      ],
    });
    expect(v.integrations[0].hosts).toEqual(["gupy.io"]);
    expect(v.integrations[1].name).toBe("firstparty.lever");
    expect(waitingForApproval(v).map((i) => i.id)).toEqual(["firstparty.gupy"]);
    expect(platformsView(null).integrations).toEqual([]);
  });

  it("words the notices in both languages", () => {
    const v = platformsView({ notice: "reset_needed", canReset: true });
    expect(noticeLine(v, "en")).toMatch(/Reset it to go on/);
    expect(noticeLine(v, "pt-BR")).toMatch(/Redefina-os/);
    expect(noticeLine(platformsView({ notice: "" }), "en")).toBe("");
  });
});
