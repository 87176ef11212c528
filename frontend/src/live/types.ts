// The records of the live view's events and messages, as the program sends
// them.

export type Phase =
  | "launching"
  | "filling"
  | "wall"
  | "needs_you"
  | "ready"
  | "takeover"
  | "saved"
  | "sending"
  | "sent"
  | "error"
  | "closed"
  | "popped_out";

export interface TabState {
  jobId: string;
  phase: string;
  wall: string;
  step: number;
  host: string;
  url: string;
  message: string;
  batchIndex: number;
  batchSize: number;
}

export interface TabInfo {
  jobId: string;
  phase: string;
  wall: string;
  title: string;
  company: string;
  board: string;
  host: string;
  favicon: string;
  order: number;
  propagatedUnseen: number;
  popup: string;
}

export interface Queued {
  jobId: string;
  title: string;
  company: string;
  board: string;
}

export interface Limits {
  tabs: number;
  filling: number;
}

export interface TabsEvent {
  active: string;
  tabs: TabInfo[] | null;
  queue: Queued[] | null;
  limits: Limits;
}

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

// An answer offered for a field: "saved" (a remembered answer), "drafted",
// "profile", "similar", "common", or "other_tab" (carried from the tab of
// the company in "from").
export interface Suggestion {
  value: string;
  source: string;
  from: string;
}

// Where a carried value came from.
export interface Origin {
  kind: string;
  batch: string;
  fromJobId: string;
  fromCompany: string;
}

export interface Field {
  ref: string;
  index: number;
  label: string;
  fieldType: string;
  required: boolean;
  needsReview: boolean;
  state: "filled" | "unfilled" | "flagged" | string;
  value: string;
  source: string;
  options: string[] | null;
  intent: string;
  key: string;
  onPage: boolean;
  suggestions: Suggestion[] | null;
  origin: Origin | null;
  draftFailed: boolean;
  // What the fill put there, when the page keeps only its start; value is
  // then what the page holds. Absent otherwise.
  filled?: string;
}

export interface FieldsEvent {
  jobId: string;
  fields: Field[] | null;
}

export interface Session {
  wsUrl: string;
  token: string;
  width: number;
  height: number;
}

export interface SelectMenu {
  tab: string;
  ref: string;
  x: number;
  y: number;
  w: number;
  h: number;
  options: { label: string; selected: boolean; disabled: boolean }[];
}

export interface PopupState {
  open: boolean;
  host: string;
  title: string;
  count: number;
  rejected: boolean;
  signIn: boolean;
}

export interface SendIntent {
  tab: string;
  ref: string;
  rect: Rect;
  allowed: boolean;
  reason: string;
}
