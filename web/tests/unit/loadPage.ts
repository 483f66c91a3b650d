import { vi } from "vitest";

// The page decides once, when its code loads, whether it runs inside the desktop shell. Each
// test loads a fresh copy of the modules after putting the fake bridge in place (or not).
export async function loadPage() {
  vi.resetModules();
  const [checker, client, versioned, api, tokens, loader, socket, messages, force, settings] =
    await Promise.all([
      import("../../update/UpdateChecker"),
      import("../../update/updateClient"),
      import("../../update/versionedApiClient"),
      import("../../shell/apiClient"),
      import("../../shell/tokenStore"),
      import("../../shell/loaderStore"),
      import("../../shell/sessionSocket"),
      import("../../shell/sessionMessages"),
      import("../../update/forceAppUpdate"),
      import("../../update/settings"),
    ]);
  return {
    ...checker,
    ...client,
    ...versioned,
    ...api,
    ...tokens,
    ...loader,
    ...socket,
    ...messages,
    ...force,
    ...settings,
  };
}

export type Page = Awaited<ReturnType<typeof loadPage>>;

// Counts the forced-update events raised on the window until the returned stop is called.
export function countForceUpdateEvents() {
  const seen = { count: 0 };
  const listener = () => seen.count++;
  window.addEventListener("korvane:force-update", listener);
  return { seen, stop: () => window.removeEventListener("korvane:force-update", listener) };
}
