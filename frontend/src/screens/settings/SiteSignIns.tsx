// Settings → App: signing in to the job sites the form fillers work in
// (Google, Gupy, Sólides) in a plain browser window, the Google
// connection, and whether the app's LinkedIn browser holds a sign-in.
import { useEffect, useState } from "react";
import { call } from "../../lib/calls";
import type { Lang } from "../../lib/errors";
import { SiteSignIn } from "../shared/SiteSignIn";
import { signInTexts } from "../shared/signin-texts";

const linkedInWords = {
  en: { yes: "Signed in to LinkedIn in the app's browser.", no: "Not signed in to LinkedIn in the app's browser yet." },
  "pt-BR": { yes: "Conectado ao LinkedIn no navegador do app.", no: "Ainda não conectado ao LinkedIn no navegador do app." },
};

export function SiteSignIns({ lang }: { lang: Lang }) {
  const [linkedIn, setLinkedIn] = useState<boolean | null>(null);
  useEffect(() => {
    call<boolean>("LinkedInSignedIn").then(
      (x) => setLinkedIn(x === true),
      () => setLinkedIn(null),
    );
  }, []);
  return (
    <section className="site-signins" data-site-signins="">
      <h4>{signInTexts[lang].legend}</h4>
      <SiteSignIn lang={lang} kinds={["google", "gupy", "solides"]} google />
      {linkedIn !== null && (
        <p className="muted" data-linkedin-signed-in={String(linkedIn)}>
          {linkedIn ? linkedInWords[lang].yes : linkedInWords[lang].no}
        </p>
      )}
    </section>
  );
}
