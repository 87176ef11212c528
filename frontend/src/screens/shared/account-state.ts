// The account as the page last saw it, shared by the screens that depend on
// the sign-in: a sign-in or sign-out in one place (Settings → Account, the
// setup, the guide) reaches the others at once.
import { useEffect, useState } from "react";
import { onEvent } from "../../lib/backend";
import { call } from "../../lib/calls";
import { AccountView, accountView } from "../settings/settings-data";

// How the signed-in user is named: "Name (e-mail)", or whichever is known.
export function whoIs(a: AccountView): string {
  return a.name && a.email ? `${a.name} (${a.email})` : a.email || a.name;
}

type Listener = (a: AccountView) => void;
const listeners = new Set<Listener>();
let last: AccountView | null = null;

export function accountChanged(a: AccountView): void {
  last = a;
  listeners.forEach((fn) => fn(a));
}

export function onAccountChanged(fn: Listener): () => void {
  listeners.add(fn);
  return () => listeners.delete(fn);
}

// Reads the account from the program and tells every listener.
export function readAccount(): Promise<AccountView> {
  return call<unknown>("GetAccount").then((v) => {
    const a = accountView(v);
    accountChanged(a);
    return a;
  });
}

// The browser sign-in, the same one Settings → Account starts; it answers
// once the user finished (or cancelled) in the browser.
export function signInWithBrowser(): Promise<AccountView> {
  return call<unknown>("SignIn").then((v) => {
    const a = accountView(v);
    accountChanged(a);
    return a;
  });
}

// The account for a component: the last one seen at once, then the
// program's answer, then every change. A failed read leaves it null and
// hands the error to onError.
export function useAccount(onError?: (e: unknown) => void): AccountView | null {
  const [a, setA] = useState<AccountView | null>(last);
  useEffect(() => {
    let live = true;
    const off = onAccountChanged((v) => live && setA(v));
    readAccount().catch((e) => live && onError?.(e));
    return () => {
      live = false;
      off();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return a;
}

// The address of a waiting sign-in that found no browser to open, for the
// user to open by hand; "" otherwise. The program announces it with
// "account:signin" (the account view) and drops it when the sign-in ends.
export function useSignInAddress(waiting: boolean): string {
  const [url, setUrl] = useState(last?.signingIn ? last.signInUrl : "");
  useEffect(() => {
    const offEvent = onEvent("account:signin", (p) => accountChanged(accountView(p)));
    const off = onAccountChanged((a) => setUrl(a.signingIn ? a.signInUrl : ""));
    return () => {
      offEvent();
      off();
    };
  }, []);
  return waiting ? url : "";
}
