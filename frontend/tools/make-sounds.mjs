// Makes the twelve interface sounds: short synthesised tones encoded as MP3
// into public/sounds/. Run with `npm run sounds`; the output is committed.
import { writeFileSync, mkdirSync } from "node:fs";
import { Mp3Encoder } from "@breezystack/lamejs";

const rate = 22050;

// Each clip: notes of [frequency Hz, start s, length s, level], a timbre.
const clips = {
  bloom: { notes: [[523.25, 0, 0.18, 0.8], [659.25, 0.08, 0.2, 0.7], [783.99, 0.16, 0.32, 0.7]], bright: 0.3 },
  confetti: { notes: [[784, 0, 0.1, 0.7], [988, 0.07, 0.1, 0.7], [1175, 0.14, 0.1, 0.7], [1568, 0.21, 0.3, 0.6]], bright: 0.4 },
  crest: { notes: [[440, 0, 0.16, 0.7], [587.33, 0.1, 0.16, 0.7], [880, 0.2, 0.34, 0.7]], bright: 0.2 },
  fill: { notes: [[1046.5, 0, 0.09, 0.6]], bright: 0.1 },
  mark: { notes: [[1760, 0, 0.035, 0.35]], bright: 0 },
  nudge: { notes: [[659.25, 0, 0.12, 0.7], [659.25, 0.16, 0.14, 0.7]], bright: 0.2 },
  pickup: { notes: [[392, 0, 0.07, 0.5], [523.25, 0.04, 0.08, 0.5]], bright: 0.1 },
  ping: { notes: [[1318.5, 0, 0.35, 0.6]], bright: 0.5 },
  place: { notes: [[523.25, 0, 0.08, 0.6], [392, 0.05, 0.12, 0.6]], bright: 0.1 },
  settle: { notes: [[587.33, 0, 0.14, 0.6], [440, 0.1, 0.26, 0.6]], bright: 0.2 },
  shrug: { notes: [[392, 0, 0.14, 0.6], [349.23, 0.12, 0.14, 0.6], [293.66, 0.24, 0.24, 0.6]], bright: 0 },
  undo: { notes: [[698.46, 0, 0.08, 0.6], [523.25, 0.06, 0.14, 0.6]], bright: 0.1 },
};

function render({ notes, bright }) {
  const end = Math.max(...notes.map(([, start, len]) => start + len)) + 0.05;
  const samples = new Float32Array(Math.ceil(end * rate));
  for (const [freq, start, len, level] of notes) {
    const from = Math.floor(start * rate);
    const n = Math.floor(len * rate);
    for (let i = 0; i < n && from + i < samples.length; i++) {
      const t = i / rate;
      const attack = Math.min(1, t / 0.006);
      const decay = Math.exp((-4.5 * t) / len);
      const tone = Math.sin(2 * Math.PI * freq * t) + bright * Math.sin(4 * Math.PI * freq * t);
      samples[from + i] += (level * attack * decay * tone) / (1 + bright);
    }
  }
  const pcm = new Int16Array(samples.length);
  for (let i = 0; i < samples.length; i++) pcm[i] = Math.max(-1, Math.min(1, samples[i] * 0.8)) * 32767;
  return pcm;
}

function encode(pcm) {
  const enc = new Mp3Encoder(1, rate, 64);
  const parts = [];
  for (let i = 0; i < pcm.length; i += 1152) parts.push(enc.encodeBuffer(pcm.subarray(i, i + 1152)));
  parts.push(enc.flush());
  return Buffer.concat(parts.map((p) => Buffer.from(p.buffer, p.byteOffset, p.byteLength)));
}

const out = new URL("../public/sounds/", import.meta.url);
mkdirSync(out, { recursive: true });
for (const [name, clip] of Object.entries(clips)) {
  const mp3 = encode(render(clip));
  writeFileSync(new URL(`${name}.mp3`, out), mp3);
  console.log(`${name}.mp3 ${mp3.length} bytes`);
}
