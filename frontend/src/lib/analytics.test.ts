import { afterEach, describe, expect, it } from "vitest";
import {
  Analytics,
  analyticsOfEvent,
  countBucket,
  cyrb53,
  durationBucket,
  HoldMax,
  isSalt,
  jobKey,
  jobKeyWith,
  newSalt,
  scoreBucket,
  scrubText,
  trackAppOpened,
  validateEvent,
  type SentEvent,
} from "./analytics";
import { Keys, read, useStore } from "./storage";

function memoryStore(init: Record<string, string> = {}) {
  const m = new Map(Object.entries(init));
  return {
    getItem: (k: string) => m.get(k) ?? null,
    setItem: (k: string, v: string) => void m.set(k, v),
    removeItem: (k: string) => void m.delete(k),
  };
}

afterEach(() => useStore(null));

describe("catalogue", () => {
  it("drops events outside it and properties that do not fit", () => {
    expect(validateEvent("made_up", {})).toBeNull();
    expect(validateEvent("toString", {})).toBeNull();
    expect(validateEvent("screen_viewed", { screen: "jobs", tab: "matches", extra: 1 })).toEqual({
      name: "screen_viewed",
      props: { screen: "jobs", tab: "matches" },
    });
    expect(validateEvent("screen_viewed", { screen: "elsewhere", tab: "a/b" })).toEqual({ name: "screen_viewed", props: {} });
  });

  it("checks each kind", () => {
    const ok = validateEvent("application_answers_saved", { job: "0123456789abcdef", count: 3 });
    expect(ok?.props).toEqual({ job: "0123456789abcdef", count: 3 });
    for (const bad of [{ job: "0123456789ABCDEF" }, { job: "123" }, { count: -1 }, { count: Infinity }, { count: "3" }]) {
      expect(validateEvent("application_answers_saved", bad)?.props).toEqual({});
    }
    expect(validateEvent("zoom_changed", { zoom: NaN })?.props).toEqual({});
    expect(validateEvent("zoom_changed", { zoom: -1.5 })?.props).toEqual({ zoom: -1.5 });
    expect(validateEvent("form_breakage", { ats: "x".repeat(48) })?.props).toEqual({ ats: "x".repeat(48) });
    expect(validateEvent("form_breakage", { ats: "x".repeat(49) })?.props).toEqual({});
    expect(validateEvent("form_breakage", { ats: "greenhouse.io", step: "fill:2+x-y_z" })?.props).toEqual({
      ats: "greenhouse.io",
      step: "fill:2+x-y_z",
    });
    expect(validateEvent("app_opened", { first_open: "true" })?.props).toEqual({});
  });

  it("scrubs texts", () => {
    expect(scrubText("see https://x.example/p?token=abc#frag now")).toBe("see https://x.example/p now");
    expect(scrubText("mail me@example.org")).toBe("mail [email]");
    expect(scrubText("Bearer abc.def-ghi")).toBe("[token]");
    expect(scrubText("key sk-abcdef1234567890")).toBe("key [key]");
    expect(scrubText("id 0123456789abcdef0123456789abcdef")).toBe("id [token]");
    expect(scrubText("plain words stay")).toBe("plain words stay");
  });
});

describe("job keys", () => {
  it("uses cyrb53", () => {
    expect(cyrb53("a")).toBe(7929297801672961);
    expect(cyrb53("")).toBe(cyrb53("", 0));
    expect(cyrb53("a", 1)).not.toBe(cyrb53("a", 2));
  });

  it("is two hashes of salt|job with seeds 1 and 2, the last 8 of 14 hex digits each", () => {
    const salt = "00112233445566778899aabbccddeeff";
    const s = salt + "|greenhouse:acme:123";
    const part = (n: number) => n.toString(16).padStart(14, "0").slice(-8);
    const key = jobKeyWith(salt, "greenhouse:acme:123");
    expect(key).toBe(part(cyrb53(s, 1)) + part(cyrb53(s, 2)));
    expect(key).toMatch(/^[0-9a-f]{16}$/);
    expect(jobKeyWith("ffeeddccbbaa99887766554433221100", "greenhouse:acme:123")).not.toBe(key);
  });

  it("makes the salt once and replaces a malformed one", () => {
    const store = memoryStore({ [Keys.analyticsJobSalt]: "not-a-salt" });
    useStore(store);
    const k1 = jobKey("job-1");
    const salt = read(Keys.analyticsJobSalt);
    expect(isSalt(salt)).toBe(true);
    expect(jobKey("job-1")).toBe(k1);
    expect(read(Keys.analyticsJobSalt)).toBe(salt);
    expect(newSalt((b) => b.fill(171))).toBe("ab".repeat(16));
  });
});

describe("sending", () => {
  it("holds the first 10 s, at most 200, with their own times", () => {
    const sent: SentEvent[][] = [];
    let now = 1000;
    let release: () => void = () => {};
    const a = new Analytics(
      async (e) => void sent.push(e),
      () => now,
      (fn) => (release = fn),
    );
    for (let i = 0; i < HoldMax + 5; i++) {
      now++;
      a.track("app_activity");
    }
    a.track("not_in_catalogue");
    expect(sent).toEqual([]);
    release();
    expect(sent).toHaveLength(1);
    expect(sent[0]).toHaveLength(HoldMax);
    expect(sent[0][0]).toEqual({ name: "app_activity", props: {}, at: 1001 });
    now = 99999;
    a.track("theme_changed", { theme: "dark" });
    expect(sent[1]).toEqual([{ name: "theme_changed", props: { theme: "dark" }, at: 99999 }]);
  });

  it("sends nothing without a configured service", () => {
    let release: () => void = () => {};
    const a = new Analytics(null, () => 0, (fn) => (release = fn));
    expect(a.track("app_activity")).toBe(true);
    expect(() => release()).not.toThrow();
  });

  it("sends app_opened at start and again only on a later day", () => {
    useStore(memoryStore());
    const sent: SentEvent[] = [];
    const a = new Analytics(async (e) => void sent.push(...e), () => 0, (fn) => fn());
    const day1 = new Date(2026, 11, 15, 9);
    expect(trackAppOpened(a, {}, true, day1)).toBe(true);
    expect(trackAppOpened(a, {}, false, new Date(2026, 11, 15, 18))).toBe(false);
    expect(trackAppOpened(a, {}, false, new Date(2026, 11, 16, 8))).toBe(true);
    expect(sent.map((e) => e.props)).toEqual([{ first_open: true }, { first_open: false }]);
    expect(read(Keys.analyticsOpenedDay)).toBe("2026-12-16");
  });
});

describe("program events for analytics", () => {
  it("maps breakage, outcomes, adapter updates and live tracks", () => {
    expect(analyticsOfEvent("apply:breakage", { ats: "lever.co", adapter: "lever", step: "2", what: "upload", fallback: "skip", outline: "<secret>" })).toEqual({
      name: "form_breakage",
      props: { ats: "lever.co", adapter: "lever", step: "2", what: "upload", fallback: "skip" },
    });
    expect(analyticsOfEvent("apply:adapter-update", { adapter: "x", outcome: "no_update" })?.name).toBe("adapter_update_retry");
    expect(analyticsOfEvent("apply:adapter-update", { adapter: "x", outcome: "later" })).toBeNull();
    expect(analyticsOfEvent("live:track", { name: "batch_send_saved", props: { count: 2 } })).toEqual({
      name: "batch_send_saved",
      props: { count: 2 },
    });
    expect(analyticsOfEvent("live:track", { name: "screen_viewed", props: {} })).toBeNull();
    expect(analyticsOfEvent("apply:outcome", { submitted: true, duration_s: 90 })?.props.duration).toBe("1-5m");
  });

  it("buckets", () => {
    expect([0, 9.9, 10, 59, 60, 299, 300, 899, 900, 3599, 3600].map(durationBucket)).toEqual([
      "<10s", "<10s", "10-30s", "30-60s", "1-5m", "1-5m", "5-15m", "5-15m", "15-60m", "15-60m", "1h+",
    ]);
    expect([0, 1, 2, 3, 4, 6, 7, 10, 11].map(countBucket)).toEqual(["0", "1", "2-3", "2-3", "4-6", "4-6", "7-10", "7-10", "11+"]);
    expect([null, 10, 50, 69, 70, 84, 85].map((s) => scoreBucket(s))).toEqual(["none", "<50", "50-69", "50-69", "70-84", "70-84", "85+"]);
  });
});
