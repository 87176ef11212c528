// The records of the reads in the user's LinkedIn window: the recruiter
// search's answer and the LinkedIn job intake's results, normalised on
// arrival; and the small rules the screen applies to them.
import { bool, list, num, record, text } from "../../lib/normalize";
import { JobItem, jobItem } from "../jobs/jobs-data";

export interface Company {
  id: string;
  name: string;
  url: string;
}

export interface CompanyHit {
  name: string;
  slug: string;
  detail: string;
}

export const OutreachStatuses = ["drafted", "sent", "accepted", "replied", "interviewing", "closed", "skipped"] as const;
export type OutreachStatus = (typeof OutreachStatuses)[number] | "";

export interface FoundRecruiter {
  name: string;
  headline: string;
  location: string;
  degree: string;
  mutuals: number;
  profileUrl: string;
  score: number;
  reasons: string[];
  low: boolean;
  title: string;
  status: OutreachStatus;
}

export interface FindRecruitersResult {
  company: Company | null;
  choices: CompanyHit[];
  several: boolean;
  recruiters: FoundRecruiter[];
}

export interface FindRecruitersInput {
  company: string;
  slug: string;
  companyId: string;
  useOpenPage: boolean;
  keywords: string;
  region: string;
}

function company(v: unknown): Company {
  const r = record(v);
  return { id: text(r.id), name: text(r.name), url: text(r.url) };
}

function companyHit(v: unknown): CompanyHit {
  const r = record(v);
  return { name: text(r.name), slug: text(r.slug), detail: text(r.detail) };
}

export function foundRecruiter(v: unknown): FoundRecruiter {
  const r = record(v);
  const status = text(r.status);
  return {
    name: text(r.name),
    headline: text(r.headline),
    location: text(r.location),
    degree: text(r.degree),
    mutuals: num(r.mutuals),
    profileUrl: text(r.profileUrl),
    score: num(r.score),
    reasons: list(r.reasons, text),
    low: bool(r.low),
    title: text(r.title),
    status: (OutreachStatuses as readonly string[]).includes(status) ? (status as OutreachStatus) : "",
  };
}

export const foundRecruiters = (v: unknown) => list(v, foundRecruiter);

export function findResult(v: unknown): FindRecruitersResult {
  const r = record(v);
  return {
    company: r.company === null || r.company === undefined ? null : company(r.company),
    choices: list(r.choices, companyHit),
    several: bool(r.several),
    recruiters: foundRecruiters(r.recruiters),
  };
}

export const readCompany = company;

// Someone the user has already written to: any status past a draft, a
// skipped draft counting as not contacted.
export function contacted(status: OutreachStatus): boolean {
  return status !== "" && status !== "drafted" && status !== "skipped";
}

export function shownRecruiters(all: FoundRecruiter[], hideContacted: boolean): FoundRecruiter[] {
  return hideContacted ? all.filter((r) => !contacted(r.status)) : all;
}

// The request of a search: the typed fields, and at most one of the ways to
// name the company beside the typed name.
export function searchRequest(
  form: { company: string; keywords: string; region: string },
  by: { slug?: string; companyId?: string; useOpenPage?: boolean } = {},
): FindRecruitersInput {
  return {
    company: form.company,
    slug: by.slug ?? "",
    companyId: by.companyId ?? "",
    useOpenPage: by.useOpenPage ?? false,
    keywords: form.keywords,
    region: form.region,
  };
}

// The same check the program makes first, so the button can say it before
// any call.
export function nothingToSearch(input: FindRecruitersInput): boolean {
  return !input.company.trim() && !input.slug.trim() && !input.companyId.trim() && !input.useOpenPage;
}

// ---- LinkedIn job intake ----

export interface JobPoster {
  name: string;
  headline: string;
  profileUrl: string;
  capturedAt: string;
}

export interface LinkedInJobResult {
  job: JobItem;
  existing: boolean;
  easyApply: boolean;
  applyUrl: string;
  ats: string;
  poster: JobPoster | null;
}

export function linkedInJobResult(v: unknown): LinkedInJobResult {
  const r = record(v);
  const res = record(r.result);
  const p = r.poster === null || r.poster === undefined ? null : record(r.poster);
  return {
    job: jobItem(res.job),
    existing: bool(res.existing),
    easyApply: bool(r.easyApply),
    applyUrl: text(r.applyUrl),
    ats: text(r.ats),
    poster: p ? { name: text(p.name), headline: text(p.headline), profileUrl: text(p.profileUrl), capturedAt: text(p.capturedAt) } : null,
  };
}

export interface LinkedInJobsImport {
  read: number;
  added: number;
  known: number;
  filtered: number;
  waiting: number;
  notLoaded: number;
}

export function jobsImport(v: unknown): LinkedInJobsImport {
  const r = record(v);
  return {
    read: num(r.read),
    added: num(r.added),
    known: num(r.known),
    filtered: num(r.filtered),
    waiting: num(r.waiting),
    notLoaded: num(r.notLoaded),
  };
}

export interface LinkedInOpenNext {
  job: LinkedInJobResult | null;
  filtered: boolean;
  waiting: number;
}

export function openNext(v: unknown): LinkedInOpenNext {
  const r = record(v);
  return {
    job: r.job === null || r.job === undefined ? null : linkedInJobResult(r.job),
    filtered: bool(r.filtered),
    waiting: num(r.waiting),
  };
}

export type WindowPage = "search" | "job" | "other" | "";

export function windowPage(v: unknown): WindowPage {
  return v === "search" || v === "job" || v === "other" ? v : "";
}

// The program refuses a second "open next" within two seconds; the button
// waits that long itself.
export const OpenNextSpacingMs = 2000;
