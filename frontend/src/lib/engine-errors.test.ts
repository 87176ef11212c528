import { describe, expect, it } from "vitest";
import knownErrors from "../../../src/adapterfault/known_errors.h?raw";
import pageErrors from "../../../src/apply/page/errors.h?raw";
import pipelineApply from "../../../src/pipeline/apply.h?raw";
import pipelineService from "../../../src/pipeline/service.h?raw";
import applyOutcome from "../../../src/pipeline/apply_outcome.cpp?raw";
import applyOne from "../../../src/pipeline/apply_one.cpp?raw";
import { heldNotSent, runErrorSentence, runStopOf, runStopSentence } from "./engine-errors";
import type { Lang } from "./errors";

// The texts of the fixed errors a header defines, as the program prints
// them: a plain error's text, a wrapping one's with its cause's text in
// place of "%w" (or before ": " and the detail), both languages of a
// bilingual one.
function errorTexts(headers: string[]): Map<string, string[]> {
  const texts = new Map<string, string[]>();
  const literals = (s: string) => [...s.matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((m) => m[1].replace(/\\u00ea/g, "ê").replace(/\\u00e1/g, "á"));
  const cause = (name: string) => texts.get(name.replace(/^\w+::/, ""))?.[0] ?? "";
  const numbers = new Map<string, string>();
  for (const h of headers) for (const m of h.matchAll(/constexpr int (\w+) = (\d+);/g)) numbers.set(m[1], m[2]);
  for (const h of headers) {
    for (const m of h.matchAll(/inline const base::Error (\w+) =\s*([\s\S]*?);\n/g)) {
      const [, name, expr] = m;
      const bilingual = /BilingualWrapNode>\(\s*([\w:]+),([\s\S]*)\)\)$/.exec(expr);
      const around = /around\(([\w:]+),\s*"(.*)"\)$/.exec(expr);
      const wraps = /Errorf\(([\s\S]*),\s*([\w:]+)\)$/.exec(expr);
      const sprintf = /Sprintf\("(.*)",\s*(\w+)\)/.exec(expr);
      if (bilingual) {
        texts.set(name, literals(bilingual[2]).map((l) => `${cause(bilingual[1])}: ${l}`));
      } else if (around) {
        texts.set(name, [`${cause(around[1])}: ${around[2]}`]);
      } else if (wraps) {
        texts.set(name, [literals(wraps[1]).join("").replace("%w", cause(wraps[2]))]);
      } else if (sprintf) {
        texts.set(name, [sprintf[1].replace("%d", numbers.get(sprintf[2]) ?? "")]);
      } else {
        texts.set(name, [literals(expr).join("")]);
      }
    }
  }
  return texts;
}

const langs: Lang[] = ["en", "pt-BR"];
const all = errorTexts([knownErrors, pageErrors, pipelineApply]);
// Errors that never end a run the user sees: the account set-up's own
// success, a recipe install's refusals, a send whose review changed (its
// message names the fields and is shown as it is), a filler update's staging.
const notARunsEnd = new Set(["ErrAccountReady", "ErrRecipeVersionExists", "ErrRecipeNotAuthorized", "ErrReviewChanged", "ErrNoApplier", "ErrNoNewerAdapter", "ErrAdapterNeedsApproval"]);

describe("the form filler's errors", () => {
  it("reads every header it checks", () => {
    for (const name of ["ErrSignInWall", "ErrFormNotFound", "ErrWorkdayAlreadyApplied", "ErrGupySignIn", "ErrSolidesSteps", "ErrApplyInProgress"]) {
      expect(all.get(name)?.[0] ?? "", name).not.toBe("");
    }
    expect(all.get("ErrSignInWall")).toEqual(["apply: application form not found: the site asks to sign in first"]);
    expect(all.get("ErrGupySignIn")).toEqual(["apply: application form not found: the site asks to sign in first: sign in to Gupy once in the app's browser"]);
    expect(all.get("ErrWorkdayAlreadyApplied")?.length).toBe(2);
  });

  it("never reaches the window as the filler wrote it, in either language", () => {
    for (const [name, texts] of all) {
      for (const text of texts) {
        for (const lang of langs) {
          const shown = runErrorSentence(text, lang) ?? "";
          expect(shown, `${name} (${lang})`).not.toBe("");
          expect(shown, `${name} (${lang})`).not.toContain(text);
          expect(shown, `${name} (${lang})`).not.toMatch(/\b(?:apply|workday|pipeline|snapshot_mismatch):/);
          if (!notARunsEnd.has(name)) expect(runStopOf(text), `${name}: ${text}`).not.toBe("engine");
        }
      }
    }
  });

  it("tells a sign-in wall apart however the run wrapped it", () => {
    const cases = [
      all.get("ErrSignInWall")![0],
      all.get("ErrGupySignIn")![0],
      all.get("ErrSolidesSignIn")![0],
      `job acme-1: ${all.get("ErrSignInWall")![0]}; store: database is locked`,
    ];
    for (const text of cases) expect(runStopOf(text), text).toBe("sign_in");
    expect(runErrorSentence(cases[0], "pt-BR")).toBe("O site pede para você entrar primeiro.");
    expect(runErrorSentence(cases[0], "en")).toBe("The site asks you to sign in first.");
    // A captcha is no sign-in, though both are "application form not found".
    expect(runStopOf(all.get("ErrCaptchaWall")![0])).toBe("captcha");
    expect(runStopOf(all.get("ErrFormNotFound")![0])).toBe("form_not_found");
  });

  it("leaves the program's own sentences as every screen shows them", () => {
    const plain = "submit needs a successful dry run of this job (of its current tailoring, in the last 7 days) — run a dry run and review it first";
    expect(runStopOf(plain)).toBeNull();
    expect(runErrorSentence(plain, "en")).toBe(plain);
    expect(runErrorSentence("the app is shutting down", "en")).toBe("the app is shutting down");
    // An unknown text of the filler still says nothing of the filler.
    const unknown = "apply: click the next button: cdp: target closed";
    expect(runStopOf(unknown)).toBe("engine");
    for (const lang of langs) expect(runErrorSentence(unknown, lang)).toBe(runStopSentence("engine", lang));
  });

  it("has every sentence in both languages, and they differ", () => {
    for (const name of ["sign_in", "engine", "closed", "busy"] as const) {
      expect(runStopSentence(name, "en")).not.toBe(runStopSentence(name, "pt-BR"));
    }
  });
});

// The reason a clicked send that was not confirmed is stored with, as the
// program writes it, and the wrap it puts around whatever stopped the send
// after its click.
const mayHaveBeenSent = /kMayHaveBeenSent =\s*"([^"]+)";/.exec(pipelineService)?.[1] ?? "";
const sentBefore = [...pipelineApply.matchAll(/kSentBefore =\s*((?:"[^"]*"\s*)+);/g)].map((m) => [...m[1].matchAll(/"([^"]*)"/g)].map((l) => l[1]).join(""))[0] ?? "";
const wrapFormat = /Sprintf\("([^"]*)", kMayHaveBeenSent,/.exec(applyOutcome)?.[1] ?? "";
const noCause = /std::string\("([^"]+)"\) : run\.Error/.exec(applyOutcome)?.[1] ?? "";

describe("a send that may have gone out", () => {
  it("reads the program's own texts", () => {
    expect(mayHaveBeenSent).toMatch(/^May have been sent/);
    expect(sentBefore).toMatch(/^may have been sent already/);
    expect(wrapFormat).toBe("%s (%s)");
    expect(noCause).not.toBe("");
  });

  it("is said so whatever stopped it after the click, in either language", () => {
    const wrap = (cause: string) => wrapFormat.replace("%s", mayHaveBeenSent).replace("%s", cause);
    // Every known error of the filler, one the screens have no words for,
    // the program's own plain sentences, and no cause at all.
    const causes = [
      ...[...all.values()].flat(),
      "apply: click the next button: cdp: target closed",
      "the app is shutting down",
      "cancelled",
      noCause,
    ];
    const texts = [mayHaveBeenSent, sentBefore, `pipeline: job acme-1 ${sentBefore}`, ...causes.map(wrap), ...causes.map((c) => `job acme-1: ${wrap(c)}`)];
    for (const text of texts) {
      expect(runStopOf(text), text).toBe("may_have_been_sent");
      for (const lang of langs) expect(runErrorSentence(text, lang), `${text} (${lang})`).toBe(runStopSentence("may_have_been_sent", lang));
    }
  });

  it("says it may have gone out and never asks for another run", () => {
    const en = runStopSentence("may_have_been_sent", "en");
    const pt = runStopSentence("may_have_been_sent", "pt-BR");
    expect(en).toMatch(/may have been sent: check your e-mail or the site/);
    expect(pt).toMatch(/pode ter sido enviada: confira o seu e-mail ou o site/);
    for (const s of [en, pt]) expect(s).not.toMatch(/Run it again|Try again in a moment|Rode de novo|Tente de novo daqui/i);
  });
});

// The program's words for a send the guard held as the page changed a
// field on the button's press (C++ "\u00e1" escapes read back).
const unescaped = (t: string) => t.replace(/\\u([0-9a-f]{4})/gi, (_, h: string) => String.fromCharCode(parseInt(h, 16)));
const heldFormats = [/kHeldNotSentEN = "([^"]+)";/, /kHeldNotSentPT =\s*"([^"]+)";/].map((re) => unescaped(re.exec(pipelineService)?.[1] ?? ""));
const otherLeft = [...applyOne.matchAll(/i18n::Sprintf\("(the page changed %s as Send was pressed, [^"]+)",\s*((?:"[^"]*"\s*)+),/g)].map((m) => [
  m[1],
  unescaped([...m[2].matchAll(/"([^"]*)"/g)].map((l) => l[1]).join("")),
])[0] ?? ["", ""];

describe("a send the guard held", () => {
  const fields = "\u201cFirst name\u201d, \u201cEmail\u201d";
  it("reads the program's own texts", () => {
    expect(heldFormats[0]).toBe("the page changed %s as Send was pressed; nothing was sent");
    expect(heldFormats[1]).toBe("a página mudou %s quando Enviar foi pressionado; nada foi enviado");
    expect(otherLeft[0]).toMatch(/another request of the page left after the click$/);
    expect(otherLeft[1]).toMatch(/^a página mudou %s quando Enviar foi pressionado, /);
  });

  it("with nothing else gone is said as not sent, with the fields the page changed", () => {
    for (const format of heldFormats) {
      const text = format.replace("%s", fields);
      expect(heldNotSent(text)).toBe(true);
      expect(runStopOf(text)).toBeNull();
      for (const lang of langs) expect(runErrorSentence(text, lang)).toBe(text);
    }
    expect(heldNotSent(`${mayHaveBeenSent} (no confirmation seen)`)).toBe(false);
  });

  it("with something else gone may have been sent, the reason beside it", () => {
    const cases: [string, Lang, string][] = [
      [otherLeft[0], "en", "The page changed \u201cFirst name\u201d, \u201cEmail\u201d as Send was pressed, and another request of the page left after the click."],
      [otherLeft[1], "pt-BR", "A página mudou \u201cFirst name\u201d, \u201cEmail\u201d quando Enviar foi pressionado, e outro pedido da página saiu depois do clique."],
    ];
    for (const [format, lang, why] of cases) {
      const text = wrapFormat.replace("%s", mayHaveBeenSent).replace("%s", format.replace("%s", fields));
      expect(runStopOf(text)).toBe("may_have_been_sent");
      expect(heldNotSent(text)).toBe(false);
      expect(runErrorSentence(text, lang)).toBe(`${runStopSentence("may_have_been_sent", lang)} ${why}`);
    }
  });
});
