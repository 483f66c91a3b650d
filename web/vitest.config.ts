import { defineConfig, mergeConfig } from "vitest/config";
import viteConfig from "./vite.config.ts";

export default mergeConfig(
  viteConfig,
  defineConfig({
    test: {
      environment: "jsdom",
      include: ["{shell,foundation,update,native,tests/unit}/**/*.test.{ts,tsx}"],
      restoreMocks: true,
      setupFiles: ["tests/unit/setup.ts"],
      testTimeout: 10_000,
    },
  }),
);
