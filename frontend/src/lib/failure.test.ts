import { describe, expect, it } from "vitest";
import { FailureError } from "./calls";
import { FailureMaxLength, FailurePrefix, MaxRetryAt, parsePublicFailure } from "./failure";

const wrap = (body: string) => FailurePrefix + body;

describe("public failure records", () => {
  it("reads the members", () => {
    expect(parsePublicFailure(wrap('{"category":"timeout","retryAt":1700000000000,"notDelivered":true,"replayable":false}'))).toEqual({
      category: "timeout",
      retryAt: 1700000000000,
      notDelivered: true,
      replayable: false,
    });
    expect(parsePublicFailure("backend error (500)")).toBeNull();
  });

  it("holds at exactly 1024 characters and refuses one more", () => {
    const base = '{"category":"offline","pad":"';
    const fill = (n: number) => wrap(base + "x".repeat(n - FailurePrefix.length - base.length - 2) + '"}');
    const exact = fill(FailureMaxLength);
    expect(exact.length).toBe(FailureMaxLength);
    expect(parsePublicFailure(exact)).toEqual({ category: "offline" });
    expect(parsePublicFailure(fill(FailureMaxLength + 1))).toBeNull();
  });

  it.each([
    ["not json", "{"],
    ["not an object", "[1]"],
    ["unknown category", '{"category":"weird"}'],
    ["no category", "{}"],
    ["retryAt below zero", '{"category":"temporary","retryAt":-1}'],
    ["retryAt above the limit", `{"category":"temporary","retryAt":${MaxRetryAt + 1}}`],
    ["retryAt with a fraction", '{"category":"temporary","retryAt":1.5}'],
    ["retryAt as text", '{"category":"temporary","retryAt":"1"}'],
    ["flag as text", '{"category":"temporary","replayable":"yes"}'],
  ])("counts a malformed record as unknown: %s", (_why, body) => {
    expect(parsePublicFailure(wrap(body))).toEqual({ category: "unknown" });
  });

  it("accepts retryAt at both ends of its range", () => {
    expect(parsePublicFailure(wrap('{"category":"temporary","retryAt":0}'))?.retryAt).toBe(0);
    expect(parsePublicFailure(wrap(`{"category":"temporary","retryAt":${MaxRetryAt}}`))?.retryAt).toBe(MaxRetryAt);
  });

  it("keeps the category and LinkedIn codes beside the text", () => {
    const e = new FailureError("Tailor", wrap('{"category":"sign_in"}'));
    expect(e.message).toBe(wrap('{"category":"sign_in"}'));
    expect(e.category).toBe("sign_in");
    expect(new FailureError("Open", "linkedin_window_closed").linkedIn).toBe("linkedin_window_closed");
    expect(new FailureError("Open", "linkedin_window_closed!").linkedIn).toBeNull();
  });
});
