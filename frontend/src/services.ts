// The page's process-wide helpers, made once at load.
import { Analytics, configuredTransport } from "./lib/analytics";
import { hasBoundObject } from "./lib/backend";
import { SoundPlayer } from "./lib/sounds";

export const analytics = new Analytics(configuredTransport());
export const sounds = new SoundPlayer({ record: !hasBoundObject() });
