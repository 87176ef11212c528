// The jobs ticked on the list: a ticked job is one the list shows and that
// may still be filled. A job that went out (sent, or a submit clicked
// without a confirmation) is never offered again for a dry run or a live
// tab, and a tick the list no longer shows (its filter, page or view moved
// on, or the job left the view) is dropped rather than acted on unseen.
import type { JobItem } from "./jobs-data";

// The job was sent for sure ("applied"), or may have been.
export function sentState(j: Pick<JobItem, "status" | "mayHaveBeenSent">): "sent" | "maybe" | "" {
  if (j.status === "applied") return "sent";
  if (j.status === "applying" || j.mayHaveBeenSent) return "maybe";
  return "";
}

export interface Pruned {
  kept: Record<string, string>;
  // Ticks dropped because the job went out, and because the list no
  // longer shows it.
  sent: number;
  hidden: number;
}

// The ticks against the list as it was just read; the same record comes
// back when nothing is dropped, so a caller's state stays put.
export function pruneSelection(selected: Record<string, string>, items: JobItem[]): Pruned {
  const shown = new Map(items.map((j) => [j.id, j]));
  const kept: Record<string, string> = {};
  let sent = 0;
  let hidden = 0;
  for (const [id, title] of Object.entries(selected)) {
    const j = shown.get(id);
    if (!j) hidden++;
    else if (sentState(j) !== "") sent++;
    else kept[id] = title;
  }
  return { kept: sent + hidden === 0 ? selected : kept, sent, hidden };
}
