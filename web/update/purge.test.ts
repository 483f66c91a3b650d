import { afterEach, describe, expect, it, vi } from "vitest";
import { purgeServiceWorkersAndCaches } from "./purge";

function stubBrowser(unregister: () => Promise<boolean>) {
  const deleted: string[] = [];
  const registrations = [{ unregister: vi.fn(unregister) }, { unregister: vi.fn(unregister) }];
  vi.stubGlobal("navigator", {
    ...navigator,
    serviceWorker: { getRegistrations: async () => registrations },
  });
  vi.stubGlobal("caches", {
    keys: async () => ["a", "b"],
    delete: async (name: string) => deleted.push(name) > 0,
  });
  return { registrations, deleted };
}

describe("purgeServiceWorkersAndCaches", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("unregisters every worker and deletes every cache", async () => {
    const { registrations, deleted } = stubBrowser(async () => true);
    await purgeServiceWorkersAndCaches();
    expect(registrations.every((r) => r.unregister.mock.calls.length === 1)).toBe(true);
    expect(deleted).toEqual(["a", "b"]);
  });

  it("stops quietly at the first failure, leaving the caches", async () => {
    const { deleted } = stubBrowser(async () => {
      throw new Error("refused");
    });
    await expect(purgeServiceWorkersAndCaches()).resolves.toBeUndefined();
    expect(deleted).toEqual([]);
  });

  it("skips what the browser lacks", async () => {
    vi.stubGlobal("caches", undefined);
    await expect(purgeServiceWorkersAndCaches()).resolves.toBeUndefined();
  });
});
