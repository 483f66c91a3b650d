import { purgeServiceWorkersAndCaches } from "../update/purge";
import { isApp } from "./desktopShell";

export const THEME_STORAGE_KEY = "heroui-theme";

export function applyStoredTheme(): void {
  let theme: string | null = null;
  try {
    theme = localStorage.getItem(THEME_STORAGE_KEY);
  } catch {
    // Storage can be refused (privacy settings); the default theme is light.
  }
  document.documentElement.classList.toggle("dark", theme === "dark");
}

function isLocalDevelopmentHost(hostname: string): boolean {
  return hostname === "localhost" || hostname === "127.0.0.1" || hostname === "[::1]";
}

// Runs before the first render. Inside the desktop shell updates come through the shell, so a
// service worker or cache left from a browser build must not serve stale files.
export function bootPage(): void {
  applyStoredTheme();
  if (isApp || isLocalDevelopmentHost(window.location.hostname)) {
    void purgeServiceWorkersAndCaches();
  }
}
