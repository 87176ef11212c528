// The mock's LinkedIn statistics, acceptance check and outreach funnel,
// over the outreach drafts of the mock's outreach bindings. The page
// address chooses where they start:
//   linkedinStats=none         no snapshot stored yet
//   linkedinStats=fresh        the newest snapshot is 2 hours old (no automatic read)
//   (default)                  snapshots 3 days, 40 days and 400 days old
//   linkedinRead=partial       a read finds only the followers and stops on a time-out
//   linkedinRead=nonumbers     a read finds nothing and saves a diagnostic
//   linkedinPage=sent          the acceptance check reads a page of sent invitations
//   linkedinListed=a,b         the profile names the check finds (default: every draft's recruiter)
import type { OutreachDraft } from "../../screens/linkedin/linkedin-data";

const Hour = 3_600_000;
const Day = 24 * Hour;
const Keys = ["profileViews", "searchAppearances", "postImpressions", "connections", "followers"] as const;

type Numbers = Record<(typeof Keys)[number], number | null>;
interface Snapshot extends Numbers {
  takenAt: string;
}

const slugOf = (url: string) => /\/in\/([^/?#]+)/.exec(url)?.[1]?.toLowerCase() ?? "";

export function mockLinkedInStatsBindings(
  params: URLSearchParams,
  deps: {
    drafts: () => OutreachDraft[];
    setStatus: (id: number, status: string) => void;
    language: () => "en" | "pt-BR";
    notConnected: () => boolean;
  },
): Record<string, (...args: unknown[]) => unknown> {
  const start = params.get("linkedinStats") ?? "";
  const readMode = params.get("linkedinRead") ?? "";
  const pageKind = params.get("linkedinPage") === "sent" ? "sent" : "connections";
  const listed = params.get("linkedinListed");
  const pt = () => deps.language() === "pt-BR";
  const at = (ago: number) => new Date(Date.now() - ago).toISOString();
  const snap = (ago: number, n: Partial<Numbers>): Snapshot => ({
    takenAt: at(ago),
    profileViews: null,
    searchAppearances: null,
    postImpressions: null,
    connections: null,
    followers: null,
    ...n,
  });
  const snapshots: Snapshot[] =
    start === "none"
      ? []
      : start === "fresh"
        ? [snap(2 * Hour, { profileViews: 40, searchAppearances: 12, postImpressions: 900, connections: 510, followers: 1300 })]
        : [
            snap(400 * Day, { profileViews: 5, followers: 900 }),
            snap(40 * Day, { profileViews: 31, searchAppearances: 9, postImpressions: 540, connections: 480, followers: 1210 }),
            snap(3 * Day, { profileViews: 38, searchAppearances: 12, postImpressions: null, connections: 500, followers: 1234 }),
          ];
  let autoAttempt = 0;

  const view = (missing: string[] = [], note = "") => {
    const year = new Date();
    year.setFullYear(year.getFullYear() - 1);
    const newest = snapshots.reduce((m, s) => Math.max(m, Date.parse(s.takenAt)), 0);
    return {
      snapshots: snapshots.filter((s) => Date.parse(s.takenAt) >= year.getTime()).map((s) => ({ ...s })),
      lastAt: newest ? new Date(newest).toISOString() : null,
      missing,
      note,
    };
  };
  const refresh = () => {
    if (deps.notConnected()) {
      throw pt()
        ? "O LinkedIn ainda não está conectado. Clique em Conectar o LinkedIn, em Leitura em segundo plano, e entre no LinkedIn na janela que abrir."
        : "LinkedIn is not connected yet. Press Connect LinkedIn under Background reading and sign in to LinkedIn in the window that opens.";
    }
    if (readMode === "nonumbers") {
      throw pt()
        ? "não encontramos seus números na página de análises do LinkedIn; o LinkedIn pode ter mudado a página. Um diagnóstico foi salvo: use “Copiar diagnóstico” e envie para nós"
        : "couldn't find your numbers on LinkedIn's analytics page; LinkedIn may have changed it. A diagnostic was saved: use “Copy diagnostics” and send it to us";
    }
    if (readMode === "partial") {
      snapshots.push(snap(0, { followers: 1250 }));
      return view(
        ["profileViews", "searchAppearances", "postImpressions", "connections"],
        pt() ? "o LinkedIn demorou demais para responder; tente de novo daqui a pouco" : "LinkedIn took too long to answer; try again in a while",
      );
    }
    snapshots.push(snap(0, { profileViews: 41, searchAppearances: 14, postImpressions: 620, connections: 502, followers: 1240 }));
    return view();
  };
  const counted = (statuses: string[]) => deps.drafts().filter((d) => statuses.includes(d.status)).length;

  return {
    GetLinkedInStats: () => view(),
    RefreshLinkedInStats: refresh,
    MaybeRefreshLinkedInStats: () => {
      const newest = snapshots.reduce((m, s) => Math.max(m, Date.parse(s.takenAt)), 0);
      // Only a LinkedIn known here is read on its own.
      if (deps.notConnected() || Date.now() - newest < Day || Math.abs(Date.now() - autoAttempt) < Day) return view();
      autoAttempt = Date.now();
      return refresh();
    },
    CheckAcceptances: () => {
      const names = new Set(
        (listed !== null ? listed.split(",") : deps.drafts().map((d) => slugOf(d.recruiter.profileUrl))).map((s) => s.trim().toLowerCase()).filter(Boolean),
      );
      const accepted: number[] = [];
      let pending = 0;
      for (const d of deps.drafts()) {
        if (d.status !== "sent" || !names.has(slugOf(d.recruiter.profileUrl))) continue;
        if (pageKind === "sent") pending++;
        else {
          deps.setStatus(d.id, "accepted");
          accepted.push(d.id);
        }
      }
      const messages = deps
        .drafts()
        .filter((d) => ["accepted", "replied", "interviewing"].includes(d.status) && d.job.jobId !== "" && d.message.trim() !== "" && !d.messagedAt)
        .map((d) => d.id);
      return { page: pageKind, seen: names.size, accepted, pending, messages };
    },
    GetOutreachStats: () => {
      const contacted = counted(["sent", "accepted", "replied", "interviewing", "closed"]);
      const accepted = counted(["accepted", "replied", "interviewing"]);
      const replied = counted(["replied", "interviewing"]);
      return { contacted, accepted, replied, acceptRate: contacted ? accepted / contacted : 0 };
    },
  };
}
