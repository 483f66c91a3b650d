import { forceAppUpdate } from "../update/forceAppUpdate";
import { GlobalLoader } from "./loaderStore";

// The server says this front end is too old: whatever the session's state, drop the loader and
// update. The socket stays open; the rest of the message is not read.
export function handleSessionMessage(message: unknown): void {
  if (message === null || typeof message !== "object") return;
  if ((message as { type?: unknown }).type === "version-mismatch") {
    GlobalLoader.hide();
    void forceAppUpdate();
  }
}
