import { detectDesktopShell } from "./desktopShell";

export interface ApiHost {
  // Base address of the server's HTTP API, ending in "/".
  api: string;
  // Scheme ("http:" or "https:") and host of the server, for the session socket.
  protocol: string;
  host: string;
}

// Stands in for the server when there is no window at all (code run outside a page).
const NO_WINDOW_HOST = "localhost:3000";

export function computeApiHost(): ApiHost {
  if (typeof window === "undefined") {
    return { api: `http://${NO_WINDOW_HOST}/`, protocol: "http:", host: NO_WINDOW_HOST };
  }
  if (detectDesktopShell()) {
    return {
      api: `https://${__KORVANE_SERVICE_HOST__}/`,
      protocol: "https:",
      host: __KORVANE_SERVICE_HOST__,
    };
  }
  const { protocol, host } = window.location;
  return { api: `${protocol}//${host}/`, protocol, host };
}

export const apiHost: ApiHost = computeApiHost();
