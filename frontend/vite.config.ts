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
  },
});
