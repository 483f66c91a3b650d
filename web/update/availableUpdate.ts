// Which path found the update. The updater service's own tag is ours to choose.
export type UpdateSource = "updater-service" | "manual" | "platform-unavailable" | "external";

export interface AvailableUpdate {
  version: string;
  currentVersion: string;
  notes?: string;
  source: UpdateSource;
  manualUrl?: string;
  manualFilename?: string;
  manualSignature?: string;
}

export type UpdatePhase = "idle" | "downloading" | "installing" | "error";

// The dialog is for what the user must act on, and for any failed install; an automatic
// install in progress shows nothing.
export function isDialogShown(record: AvailableUpdate | null, phase: UpdatePhase): boolean {
  if (!record) return false;
  return (
    record.source === "platform-unavailable" || record.source === "external" || phase === "error"
  );
}
