import { invoke } from "./core";

// The installed version of the desktop application.
export function getVersion(): Promise<string> {
  return invoke<string>("plugin:app|version");
}
