import { availableParallelism, loadavg } from "node:os";
import { defineConfig, mergeConfig } from "vitest/config";
import viteConfig from "./vite.config.ts";

// Every test file gets a fresh worker process, which loads jsdom before it answers (about 2 s of
// CPU), and vitest gives a worker a fixed 60 s to answer its start: no option sets it. On a busy
// machine our own workers slow each other's starts: at a load of 45 to 65 on 8 cores seven took up
// to 59 s to start and two up to 37 s, while at a load of 19 seven started within 7 s. So all but
// one core work when the machine is idle, and fewer as it gets busier, down to one.
function workersThisMachineHasRoomFor(): number {
  const cores = availableParallelism();
  const share = cores / Math.max(cores, loadavg()[0]);
  return Math.max(1, Math.floor((cores - 1) * share));
}

export default mergeConfig(
  viteConfig,
  defineConfig({
    test: {
      environment: "jsdom",
      include: ["{shell,foundation,update,native,tests/unit}/**/*.test.{ts,tsx}"],
      restoreMocks: true,
      setupFiles: ["tests/unit/setup.ts"],
      // Deadlines for a busy machine: at a load of 50 on 8 cores a test took 6.6 s, and a first
      // test with its hook's module loading 5.9 s.
      testTimeout: 30_000,
      hookTimeout: 30_000,
      pool: "forks",
      maxWorkers: workersThisMachineHasRoomFor(),
    },
  }),
);
