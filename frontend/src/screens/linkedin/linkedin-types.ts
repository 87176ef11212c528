// What the LinkedIn screen hands each of its sections: a module of its own,
// so a section needs nothing from the screen that lists it.
import type { Lang } from "../../lib/errors";
import type { LinkedInAssist } from "./linkedin-data";

export interface SectionProps {
  lang: Lang;
  assist: LinkedInAssist | null;
  // Reads the assist state again (after a call that changed it without an
  // event).
  refresh: () => void;
  setAssist: (a: LinkedInAssist) => void;
}
