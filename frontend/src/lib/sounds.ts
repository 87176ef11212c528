// Twelve short interface sounds, throttled so that bursts of background
// events never turn into noise.
import { fieldSoundOn, soundsOn } from "./storage";

export const Clips = [
  "bloom",
  "confetti",
  "crest",
  "fill",
  "mark",
  "nudge",
  "pickup",
  "ping",
  "place",
  "settle",
  "shrug",
  "undo",
] as const;
export type Clip = (typeof Clips)[number];

export const Volume = 0.35;
export const SameClipGapMs = 1000;
export const AnyClipGapMs = 150;
export const ShrugPerKeyGapMs = 60_000;

// The throttling rules, on a clock of milliseconds.
export class SoundThrottle {
  private lastClip: Clip | null = null;
  private lastAt = -Infinity;
  private lastOf = new Map<Clip, number>();
  private shrugOf = new Map<string, number>();

  // Whether `clip` may play now; records it when it may. `key` names the
  // job or tab of a "shrug".
  allow(clip: Clip, now: number, key?: string): boolean {
    if (clip === "shrug" && key !== undefined) {
      const at = this.shrugOf.get(key);
      if (at !== undefined && now - at < ShrugPerKeyGapMs) return false;
    }
    const same = this.lastOf.get(clip);
    if (same !== undefined && now - same < SameClipGapMs) return false;
    const afterMark = this.lastClip === "mark" && clip !== "mark";
    if (now - this.lastAt < AnyClipGapMs && !afterMark) return false;
    this.lastClip = clip;
    this.lastAt = now;
    this.lastOf.set(clip, now);
    if (clip === "shrug" && key !== undefined) this.shrugOf.set(key, now);
    return true;
  }
}

declare global {
  interface Window {
    // Without the bound object, every clip played is listed here.
    __kestrovaSounds?: { clip: Clip; at: number }[];
    // Without the bound object, how many milliseconds the throttle's clock
    // runs ahead: a page test moves it past a gap instead of sitting it out.
    __kestrovaSoundClockAhead?: number;
  }
}

type Output = (clip: Clip) => void;

function soundURL(clip: Clip): string {
  return `./sounds/${clip}.mp3`;
}

// Plays clips through one audio context made on the first pointer or key
// press (browsers refuse audio before one); before that, plain audio
// elements. Playback never raises errors into the page.
export class SoundPlayer {
  private throttle = new SoundThrottle();
  private context: AudioContext | null = null;
  private buffers = new Map<Clip, Promise<AudioBuffer | null>>();
  private readonly record: boolean;
  private readonly output: Output | null;
  private readonly now: () => number;

  constructor(opts: { record: boolean; output?: Output; now?: () => number }) {
    this.record = opts.record;
    this.output = opts.output ?? null;
    const now = opts.now ?? (() => performance.now());
    this.now =
      this.record && typeof window !== "undefined" ? () => now() + (window.__kestrovaSoundClockAhead ?? 0) : now;
  }

  // Installs the first-gesture hook that creates the audio context.
  attach(target: Window): void {
    const start = () => {
      target.removeEventListener("pointerdown", start, true);
      target.removeEventListener("keydown", start, true);
      try {
        const Ctx = (target as Window & { AudioContext?: typeof AudioContext }).AudioContext;
        if (Ctx) this.context = new Ctx();
      } catch {
        this.context = null;
      }
    };
    target.addEventListener("pointerdown", start, true);
    target.addEventListener("keydown", start, true);
  }

  play(clip: Clip, key?: string): boolean {
    try {
      if (!soundsOn()) return false;
      if (clip === "mark" && !fieldSoundOn()) return false;
      if (!this.throttle.allow(clip, this.now(), key)) return false;
      if (this.record && typeof window !== "undefined") {
        (window.__kestrovaSounds ??= []).push({ clip, at: Date.now() });
      }
      if (this.output) this.output(clip);
      else this.emit(clip);
      return true;
    } catch {
      return false;
    }
  }

  private emit(clip: Clip): void {
    const ctx = this.context;
    if (!ctx) {
      const a = new Audio(soundURL(clip));
      a.volume = Volume;
      void a.play().catch(() => {});
      return;
    }
    let buffer = this.buffers.get(clip);
    if (!buffer) {
      buffer = fetch(soundURL(clip))
        .then((r) => r.arrayBuffer())
        .then((b) => ctx.decodeAudioData(b))
        .catch(() => null);
      this.buffers.set(clip, buffer);
    }
    void buffer.then((b) => {
      if (!b) return;
      const src = ctx.createBufferSource();
      const gain = ctx.createGain();
      gain.gain.value = Volume;
      src.buffer = b;
      src.connect(gain).connect(ctx.destination);
      src.start();
    });
  }
}
