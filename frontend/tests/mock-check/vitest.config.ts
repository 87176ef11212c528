// The mock check runs on its own (CTest's frontend.mock_check), after the
// program's answers were recorded; the page's other tests never include it.
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    environment: "node",
    root: new URL("../..", import.meta.url).pathname,
    include: ["tests/mock-check/*.test.ts"],
  },
});
