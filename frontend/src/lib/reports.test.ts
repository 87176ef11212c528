import { describe, expect, it } from "vitest";
import { fromErrorEvent, fromRejection, MaxMessage, MaxReports, MaxStack, ReportLimiter, sourceOf, type FrontendError } from "./reports";

describe("front-end error reports", () => {
  it("cuts and fills the members", () => {
    const err = new Error("m".repeat(MaxMessage + 10));
    err.stack = "s".repeat(MaxStack + 10);
    const r = fromErrorEvent({ error: err, message: "", filename: "kestrova://app/assets/index.js?v=2#x" })!;
    expect(r.kind).toBe("error");
    expect(r.message).toHaveLength(MaxMessage);
    expect(r.stack).toHaveLength(MaxStack);
    expect(r.source).toBe("kestrova://app/assets/index.js");
    expect(fromErrorEvent({ error: {}, message: "" })!.message).toBe("Script error");
    expect(fromErrorEvent({ message: "Script error." })!.message).toBe("Script error.");
    expect(fromErrorEvent({ message: "" })).toBeNull();
    expect(fromRejection(undefined, "http://127.0.0.1:5/index.html?mock=1").message).toBe("Unhandled promise rejection");
    expect(fromRejection("plain", "").message).toBe("plain");
    expect(fromRejection(new Error("e"), "http://h/p?q").source).toBe("http://h/p");
    expect(sourceOf("not a url?x")).toBe("not a url");
  });

  it("reports at most ten per page load, ignoring failures of the report itself", () => {
    const sent: FrontendError[] = [];
    const limiter = new ReportLimiter(async (r) => {
      sent.push(r);
      throw new Error("report failed");
    });
    for (let i = 0; i < MaxReports + 1; i++) limiter.report(fromRejection(`e${i}`, ""));
    expect(sent).toHaveLength(MaxReports);
    expect(sent.at(-1)!.message).toBe("e9");
  });
});
