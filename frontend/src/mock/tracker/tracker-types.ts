// An application on the tracker mock's board: a module of its own, so the
// interview log, which the board builds on, needs nothing from the board.
export interface MockApp {
  jobId: string;
  company: string;
  title: string;
  status: string;
  notes: string;
  method: string;
  appliedAt: string;
}
