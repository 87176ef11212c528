import { describe, expect, it } from "vitest";
import { outcomeText } from "./ProfileSync";
import { syncResultView } from "./sync-data";

const inStep = { enabled: true, available: true, lastSyncedAt: "2026-03-01T10:00:00Z", conflict: null, other: null, undo: null, deletedElsewhere: false, error: "" };
const down = { ...inStep, available: false };

describe("a sync step's sentence", () => {
  it.each([
    // The line above already says sync is not available: the step says
    // only what it left undone, and a step of the program's own nothing.
    [down, "unavailable", "check", "Nothing was checked.", "Nada foi verificado."],
    [down, "unavailable", "send", "Nothing was sent.", "Nada foi enviado."],
    [down, "unavailable", "choice", "Nothing was changed.", "Nada foi mudado."],
    [down, "unavailable", "background", null, null],
    // A line that says something else (a failure left by an earlier step)
    // leaves the step to say that sync is not available.
    [{ ...down, error: "backend unreachable: no connection" }, "unavailable", "check", "Sync is not available right now.", "A sincronização não está disponível agora."],
    [inStep, "in_sync", "check", "Your profile is in step with your account.", "Seu perfil está igual ao da sua conta."],
    [inStep, "in_sync", "send", "There was nothing new on this computer to send.", "Não havia nada novo neste computador para enviar."],
  ] as const)("status %j, outcome %s of a %s step", (status, outcome, step, en, pt) => {
    const r = syncResultView({ outcome, name: "", status });
    expect(outcomeText(r, "en", step)).toBe(en);
    expect(outcomeText(r, "pt-BR", step)).toBe(pt);
  });
});
