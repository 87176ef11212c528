import { defineConfig } from "vitest/config";
import type { Plugin } from "vite";
import react from "@vitejs/plugin-react";
import { pagePolicy } from "./src/lib/csp";

// The built page carries its content security policy (src/lib/csp.ts) as the
// first element of its head, so it holds before anything else is read; the
// analytics service joins its connections only when the build names one. The
// development server is left without: its own client runs inline.
function contentSecurityPolicy(): Plugin {
  let policy = "";
  return {
    name: "kestrova-content-security-policy",
    apply: "build",
    configResolved(config) {
      policy = pagePolicy(config.env.VITE_ANALYTICS_URL as string | undefined);
    },
    transformIndexHtml() {
      return [{ tag: "meta", attrs: { "http-equiv": "Content-Security-Policy", content: policy }, injectTo: "head-prepend" }];
    },
  };
}

// The page is served from the shell's own scheme (kestrova://app/), so every
// address in the build is relative.
export default defineConfig({
  base: "./",
  plugins: [react(), contentSecurityPolicy()],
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
