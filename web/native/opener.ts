import { invoke } from "./core";

// Opens the address in the desktop's default application for it.
export async function openUrl(url: string): Promise<void> {
  await invoke("plugin:opener|open_url", { url });
}
