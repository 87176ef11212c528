import { describe, expect, it } from "vitest";
import { noticeLine, platformsView, programText, programTexts, waitingForApproval } from "./platforms-data";
import managerHeader from "../../../../src/integrations/manager.h?raw";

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

describe("the program's integration texts", () => {
  it("are known word for word as the program writes them, in both languages", () => {
    // Adjacent C++ string literals are one text.
    const joined = managerHeader.replace(/"\s*\n\s*"/g, "");
    for (const [text, langs] of Object.entries(programTexts)) {
      expect(joined.includes(`"${text}"`), text).toBe(true);
      expect(langs.en).not.toBe("");
      expect(langs["pt-BR"]).not.toBe(langs.en);
    }
  });

  it("shows a known text in the page's language and hands any other to the fallback", () => {
    const reason = Object.keys(programTexts)[0];
    expect(programText(reason, "pt-BR", () => "x")).toMatch(/^Esta cópia não baixa/);
    expect(programText("something else", "pt-BR", (t) => `<${t}>`)).toBe("<something else>");
  });
});
