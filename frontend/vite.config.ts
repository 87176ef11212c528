import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// The page is served from the shell's own scheme (kestrova://app/), so every
// address in the build is relative.
export default defineConfig({
  base: "./",
  plugins: [react()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    sourcemap: false,
    chunkSizeWarningLimit: 2000,
  },
  test: {
    environment: "node",
    include: ["src/**/*.test.ts"],
    // Each file keeps a worker of its own, so no module state or global of
    // one file reaches another. Starting a thread per file instead of a
    // process, which is what most of the run went on, takes a third to a
    // half less CPU. As many workers as cores: the default leaves one core
    // to the main process, which on two cores runs the files one at a time.
    pool: "threads",
    maxWorkers: "100%",
  },
});
