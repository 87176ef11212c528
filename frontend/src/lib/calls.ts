// The two ways the page calls the program.
//
// call(): any failure becomes a BindingError whose message is the binding's
// error text. callWithFailure(): also decodes a public failure record and a
// LinkedIn browser code, kept beside the text (for tailoring, translation,
// résumé preparation and other backend-heavy calls).
import { getBackend } from "./backend";
import { LinkedInCode, linkedInCodeOf, parsePublicFailure, PublicFailure } from "./failure";

export class BindingError extends Error {
  readonly method: string;
  constructor(method: string, message: string) {
    super(message);
    this.name = "BindingError";
    this.method = method;
  }
}

export class FailureError extends BindingError {
  readonly failure: PublicFailure | null;
  readonly linkedIn: LinkedInCode | null;
  constructor(method: string, message: string) {
    super(method, message);
    this.failure = parsePublicFailure(message);
    this.linkedIn = linkedInCodeOf(message);
  }
  get category() {
    return this.failure?.category ?? null;
  }
  get retryAt() {
    return this.failure?.retryAt;
  }
}

function textOf(failure: unknown): string {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return failure.message;
  try {
    return JSON.stringify(failure) ?? String(failure);
  } catch {
    return String(failure);
  }
}

export async function call<T = unknown>(name: string, ...args: unknown[]): Promise<T> {
  const b = await getBackend();
  try {
    return (await b.call(name, args)) as T;
  } catch (e) {
    throw new BindingError(name, textOf(e));
  }
}

export async function callWithFailure<T = unknown>(name: string, ...args: unknown[]): Promise<T> {
  const b = await getBackend();
  try {
    return (await b.call(name, args)) as T;
  } catch (e) {
    throw new FailureError(name, textOf(e));
  }
}
