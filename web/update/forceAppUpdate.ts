import { isApp } from "../shell/desktopShell";
import { FORCE_UPDATE_EVENT } from "./forceUpdateEvent";
import { purgeServiceWorkersAndCaches } from "./purge";
import { reloadAddress } from "./reloadAddress";

let forceUpdateRunning = false;

// The one entry point of a forced update. Nobody waits for it and it reports nothing.
// Inside the desktop shell it asks the update client to check now; repeats each raise an event
// and the update client absorbs them. In a browser the first call wins and reloads the page
// at a fresh address; the flag stays set until the page is gone.
export async function forceAppUpdate(): Promise<void> {
  if (forceUpdateRunning) return;
  forceUpdateRunning = true;
  if (isApp) {
    try {
      window.dispatchEvent(new Event(FORCE_UPDATE_EVENT));
    } finally {
      forceUpdateRunning = false;
    }
    return;
  }
  await purgeServiceWorkersAndCaches();
  try {
    sessionStorage.clear();
  } catch {
    // Storage may be unavailable; the reload matters more.
  }
  window.location.replace(reloadAddress(window.location.href, Date.now()));
}
