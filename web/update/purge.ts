// Throws away the page's service workers and Cache Storage. The first failure ends the purge
// quietly: what is left is skipped and the purge still counts as done, so a caller that goes on
// to reload is never stopped by a browser that refuses.
export async function purgeServiceWorkersAndCaches(): Promise<void> {
  try {
    if (typeof navigator !== "undefined" && "serviceWorker" in navigator) {
      const registrations = await navigator.serviceWorker.getRegistrations();
      await Promise.all(registrations.map((registration) => registration.unregister()));
    }
    if (typeof caches !== "undefined") {
      const names = await caches.keys();
      await Promise.all(names.map((name) => caches.delete(name)));
    }
  } catch {
    // Deliberately silent, see above.
  }
}
