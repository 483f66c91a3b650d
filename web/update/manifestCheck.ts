import { installerFilename } from "./installerFilename";
import { LOG_TAG, UPDATE_MANIFEST_URL } from "./settings";
import { isNewerVersion } from "./versions";

export interface UpdateManifest {
  version: string;
  notes?: unknown;
  platforms?: Record<string, { url?: unknown; signature?: unknown } | null> | null;
  [field: string]: unknown;
}

export type ManifestCheckResult =
  | null
  | { kind: "update"; manifest: UpdateManifest; url: string; filename: string; signature: string }
  | { kind: "platform-unavailable"; version: string; notes: string | undefined };

function nonEmptyText(value: unknown): value is string {
  return typeof value === "string" && value !== "";
}

function textOrUndefined(value: unknown): string | undefined {
  return typeof value === "string" ? value : undefined;
}

// The second source: the maker's manifest read through the host. Never fails; trouble is logged.
export async function checkManifestUpdate(installedVersion: string): Promise<ManifestCheckResult> {
  try {
    const { invoke } = await import("../native/core");
    const body = await invoke<string>("fetch_update_manifest", {
      url: `${UPDATE_MANIFEST_URL}?_=${Date.now()}`,
    });
    const parsed: unknown = JSON.parse(body);
    if (parsed === null || typeof parsed !== "object") return null;
    const manifest = parsed as UpdateManifest;
    const version: unknown = manifest.version;
    if (version === undefined || version === null || version === "") return null;
    if (typeof version !== "string") throw new TypeError("the manifest's version is not text");
    if (!isNewerVersion(version, installedVersion)) return null;

    // Asked only once there is something newer to install.
    const platformKey = await invoke<string>("get_platform_key");
    const platforms = manifest.platforms;
    const entry =
      platforms !== null && typeof platforms === "object" ? platforms[platformKey] : undefined;
    const notes = textOrUndefined(manifest.notes);
    if (
      !entry ||
      typeof entry !== "object" ||
      !nonEmptyText(entry.url) ||
      !nonEmptyText(entry.signature)
    ) {
      return { kind: "platform-unavailable", version, notes };
    }
    return {
      kind: "update",
      manifest,
      url: entry.url,
      filename: installerFilename(entry.url, version),
      signature: entry.signature,
    };
  } catch (error) {
    console.error(`${LOG_TAG} manual fallback check failed:`, error);
    return null;
  }
}
