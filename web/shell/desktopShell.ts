import { detectDesktopShell } from "../native/globals";

export { detectDesktopShell };

// Taken once when the page's code loads: the bridge is injected before any page script runs,
// so the answer cannot change during the page's life.
export const isApp: boolean = detectDesktopShell();
