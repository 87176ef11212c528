// One share of the page files; see groups.mjs.
import { runShare } from "./groups.mjs";

await runShare(import.meta.url);
