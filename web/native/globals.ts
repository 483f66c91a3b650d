// The names of the globals that the desktop shell injects into the top frame of its own pages.
// This folder is the only part of the page that knows them.

export interface BridgeInternals {
  invoke(
    cmd: string,
    args?: Record<string, unknown> | Uint8Array | ArrayBuffer | number[],
    options?: { headers?: Record<string, string> },
  ): Promise<unknown>;
  transformCallback(callback: (payload: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
}

export interface BridgeChannel {
  onmessage: (message: unknown) => void;
}

export interface BridgePublicInterface {
  core?: {
    Channel?: new () => BridgeChannel;
  };
}

interface BridgeWindow {
  __KORVANE_INTERNALS__?: BridgeInternals;
  __KORVANE__?: BridgePublicInterface;
  __KORVANE_METADATA__?: unknown;
}

export function bridgeWindow(): BridgeWindow | undefined {
  return typeof window === "undefined" ? undefined : (window as unknown as BridgeWindow);
}

// The shell is present when its internal or public object exists at all, or its metadata is set.
export function detectDesktopShell(): boolean {
  const win = bridgeWindow();
  if (!win) return false;
  return (
    "__KORVANE_INTERNALS__" in win || "__KORVANE__" in win || Boolean(win.__KORVANE_METADATA__)
  );
}
