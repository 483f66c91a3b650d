import { createChannel, invoke } from "./core";

// What the updater service reports of a newer release; `rid` names it for the install call.
export interface UpdateHandle {
  rid: number;
  currentVersion: string;
  version: string;
  date?: string | null;
  body?: string | null;
  rawJson?: unknown;
}

export type DownloadEvent =
  | { event: "Started"; data?: { contentLength?: number | null } }
  | { event: "Progress"; data?: { chunkLength?: number } }
  | { event: "Finished"; data?: unknown };

// Null when the service knows no newer release.
export async function check(): Promise<UpdateHandle | null> {
  const answer = await invoke<UpdateHandle | null>("plugin:updater|check");
  return answer ?? null;
}

// Downloads, verifies and installs the release; resolves when that is done.
export async function downloadAndInstall(
  update: UpdateHandle,
  onEvent: (event: DownloadEvent) => void,
): Promise<void> {
  const channel = createChannel<DownloadEvent>(onEvent);
  await invoke("plugin:updater|download_and_install", { onEvent: channel, rid: update.rid });
}
