import { describe, expect, it } from "vitest";
import { commonAnswerLabel, commonQuestionLabel } from "./common-labels";

const q = (key: string, question: string, language = "") => ({ key, question, language });

describe("common question labels", () => {
  // The questions the program writes in English that the page's mock list
  // leaves out, and the scopes the page cannot name.
  it.each([
    [q("current_salary", "Current salary"), "Salário atual"],
    [q("ok_remote", "Remote work OK?"), "Aceita trabalho remoto?"],
    [q("ok_hybrid", "Hybrid work OK?"), "Aceita trabalho híbrido?"],
    [q("ok_onsite", "On-site work OK?"), "Aceita trabalho presencial?"],
    [q("drivers_license", "Driver's license?"), "Tem carteira de motorista?"],
    [q("related_to_employee", "Related to someone at the company?"), "Tem parentes na empresa?"],
    [q("recruitment_data_consent", "Tick recruitment data-consent boxes?"), "Marcar as caixas de consentimento de dados do recrutamento?"],
    [q("needs_sponsorship:us", "Need visa sponsorship in United States?"), "Precisa de patrocínio de visto (Estados Unidos)?"],
    // A code no country has: shown as the program shows it, in capitals.
    [q("work_authorization:zz", "Authorized to work in ZZ?"), "Tem autorização para trabalhar (ZZ)?"],
    [q("work_authorization:qq", "Authorized to work in QQ?"), "Tem autorização para trabalhar (QQ)?"],
    [q("language_level:german", "German level", "Alemão"), "Nível de alemão"],
    // A language the page has no name for: the profile's own name for it.
    [q("language_level:russian", "Russian level", "Russo"), "Nível de Russo"],
    // A question the page does not know keeps the program's text.
    [q("new_question", "A new question?"), "A new question?"],
  ])("%o in Portuguese is %s", (question, want) => {
    expect(commonQuestionLabel(question, "pt-BR")).toBe(want);
    expect(commonQuestionLabel(question, "en")).toBe(question.question);
  });

  it("shows offered answers in the page's words and leaves others as they are", () => {
    expect(["Yes", "No", "Up to 25%", "Native", "Referral", "LinkedIn", "Brazil"].map((a) => commonAnswerLabel(a, "pt-BR"))).toEqual([
      "Sim",
      "Não",
      "Até 25%",
      "Nativo",
      "Indicação",
      "LinkedIn",
      "Brazil",
    ]);
    expect(commonAnswerLabel("Up to 25%", "en")).toBe("Up to 25%");
  });
});
