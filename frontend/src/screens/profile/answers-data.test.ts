import { describe, expect, it } from "vitest";
import {
  CommonQuestion,
  commonQuestions,
  latestDryRunFields,
  learnedAnswers,
  questionInbox,
  skippedText,
  skippedWording,
  withCommonAnswer,
} from "./answers-data";

const question = (over: Partial<CommonQuestion>): CommonQuestion => ({
  key: "k",
  question: "Q?",
  input: "text",
  options: [],
  bind: "",
  language: "",
  currency: "",
  value: "",
  suggested: "",
  offer: "",
  offerId: "",
  ...over,
});

describe("the inbox as read", () => {
  it("fills what is missing and keeps the scope", () => {
    const inbox = questionInbox({
      questions: [{ id: "a", label: "Authorized in Portugal?", options: null, country: "pt", required: true, forms: [{ label: "x" }], jobIds: ["j1", 7] }],
    });
    expect(inbox.jobs).toEqual([]);
    expect(inbox.questions[0]).toMatchObject({ id: "a", options: [], country: "pt", required: true, draft: false, forms: [{ label: "x", fieldType: "" }], jobIds: ["j1", ""] });
  });

  it("makes the answer SaveFieldAnswers takes, scope only when there is one", () => {
    const [q] = questionInbox({
      questions: [{ id: "a", label: "Salary (EUR)", fieldType: "text", intent: "salary", currency: "EUR", jobIds: ["j1", "j2"] }],
    }).questions;
    // Once for every job that asked it, so each saved form gets its draft.
    const one = { label: "Salary (EUR)", fieldType: "text", intent: "salary", value: "90k", remember: true, currency: "EUR" };
    expect(learnedAnswers(q, " 90k ")).toEqual([{ ...one, jobId: "j1" }, { ...one, jobId: "j2" }]);
    expect(learnedAnswers({ ...q, jobIds: ["j1", "", "j1"] }, "90k")).toEqual([{ ...one, jobId: "j1" }]);
    expect(learnedAnswers({ ...q, currency: "", jobIds: [] }, "x")).toEqual([{ label: "Salary (EUR)", fieldType: "text", intent: "salary", value: "x", remember: true }]);
  });

  it.each([
    ["  Why Us?  ", "q:why us?"],
    ["Tell us: MORE", "q:tell us: more"],
  ])("wording key of %j", (label, key) => {
    expect(skippedWording(label)).toBe(key);
  });

  it.each([
    ["q:why us?", "why us?"],
    ["work_authorization|work_authorization:pt|pt||\u0000Authorized in Portugal?", "Authorized in Portugal?"],
    ["plain", "plain"],
  ])("skip entry %j shows as %j", (entry, shown) => {
    expect(skippedText(entry)).toBe(shown);
  });
});

describe("a common question answered", () => {
  const base = {
    basics: { name: "Ana", location: "Old" },
    preferences: { salaryMin: 9000, salaryCurrency: "USD", noticePeriod: "" },
    languages: [{ name: "Inglês", level: "C1" }],
    answers: [{ key: "willing_to_relocate", question: "Relocate?", answer: "No", optional: true, derived: true }],
  };

  it.each([
    ["location", question({ bind: "location" }), " São Paulo ", (p: any) => expect(p.basics).toEqual({ name: "Ana", location: "São Paulo" })],
    ["notice", question({ bind: "noticePeriod" }), "2 weeks", (p: any) => expect(p.preferences.noticePeriod).toBe("2 weeks")],
    ["salary", question({ bind: "salary", input: "amount", currency: "BRL" }), "R$ 12.000", (p: any) => expect(p.preferences).toMatchObject({ salaryMin: 12000, salaryCurrency: "BRL" })],
    ["known language", question({ bind: "language", language: "Inglês", input: "choice" }), "Fluent", (p: any) => expect(p.languages).toEqual([{ name: "Inglês", level: "Fluent" }])],
    ["new language", question({ bind: "language", language: "Spanish", input: "choice" }), "Basic", (p: any) => expect(p.languages).toHaveLength(2)],
    ["saved answer replaced in place", question({ key: "willing_to_relocate" }), "Yes", (p: any) => expect(p.answers).toEqual([{ key: "willing_to_relocate", question: "Relocate?", answer: "Yes", optional: true, derived: false }])],
    ["new saved answer", question({ key: "work_authorization:pt", question: "Authorized to work in Portugal?" }), "Yes", (p: any) => expect(p.answers[1]).toEqual({ key: "work_authorization:pt", question: "Authorized to work in Portugal?", answer: "Yes", optional: false, derived: false })],
    ["amount in another currency", question({ key: "desired_salary:eur", input: "amount", currency: "EUR" }), "8.500", (p: any) => expect(p.answers[1].answer).toBe("8500 EUR")],
    ["amount without a number", question({ key: "desired_salary:eur", input: "amount", currency: "EUR" }), "lots", (p: any) => expect(p.answers[1].answer).toBe("")],
  ])("%s", (_name, q, value, check) => {
    const before = JSON.stringify(base);
    check(withCommonAnswer(base, q, value));
    expect(JSON.stringify(base)).toBe(before);
  });

  it("reads an unknown input as text", () => {
    expect(commonQuestions({ questions: [{ key: "x", input: "slider" }], left: 1 })).toEqual({
      questions: [question({ key: "x", question: "" })],
      left: 1,
    });
  });
});

describe("the newest dry run's fields", () => {
  it("takes the first dry run, filled fields then unfilled ones not among them", () => {
    const d = {
      applyRuns: [
        { mode: "submit", fields: [{ label: "Sent" }] },
        { mode: "dry_run", fields: [{ label: "Name", fieldType: "text", value: "Ana" }, { label: "CPF", fieldType: "text", value: "" }], unfilled: [{ label: "CPF", fieldType: "text" }, { label: "Portfolio", fieldType: "text" }] },
        { mode: "dry_run", fields: [{ label: "Older" }] },
      ],
    };
    expect(latestDryRunFields(d)?.map((f) => f.label)).toEqual(["Name", "CPF", "Portfolio"]);
    expect(latestDryRunFields({ applyRuns: [{ mode: "submit" }] })).toBeNull();
  });
});
