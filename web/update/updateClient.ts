import { createStore, type StoreApi } from "zustand/vanilla";
import { isApp } from "../shell/desktopShell";
import { APP_VERSION } from "../shell/appVersion";
import { GlobalLoader } from "../shell/loaderStore";
import type { AvailableUpdate, UpdatePhase } from "./availableUpdate";
import { checkManifestUpdate } from "./manifestCheck";
import { DOWNLOAD_PAGE_URL, LOG_TAG, WEB_APP_URL } from "./settings";
import { isOlderVersion } from "./versions";

type UpdaterModule = typeof import("../native/updater");
type ProcessModule = typeof import("../native/process");
type UpdateHandle = import("../native/updater").UpdateHandle;

export interface UpdateState {
  record: AvailableUpdate | null;
  phase: UpdatePhase;
}

export interface UpdateClient {
  store: StoreApi<UpdateState>;
  runUpdateCheck(): Promise<void>;
  installUpdate(): Promise<void>;
}

function textOrUndefined(value: unknown): string | undefined {
  return typeof value === "string" ? value : undefined;
}

export function createUpdateClient(): UpdateClient {
  const store = createStore<UpdateState>()(() => ({ record: null, phase: "idle" }));
  // Held outside the rendered state so that a second trigger sees them at once.
  let checking = false;
  let acting = false;
  let updater: UpdaterModule | undefined;
  let processModule: ProcessModule | undefined;
  let updateHandle: UpdateHandle | undefined;

  const setPhase = (phase: UpdatePhase) => store.setState({ phase });

  // The record is set once for the page's life; an update found cannot be dismissed.
  function holdRecord(record: AvailableUpdate) {
    store.setState({ record });
    const { phase } = store.getState();
    if ((record.source === "updater-service" || record.source === "manual") && phase === "idle") {
      void installUpdate();
    }
  }

  async function askServer(installedVersion: string) {
    try {
      // The HTTP client library is loaded only here, so that the page's first render does not
      // wait for it; a load that fails counts as a failed probe.
      const { VersionedApiClient } = await import("./versionedApiClient");
      const reply = await VersionedApiClient.post("/api/version", {});
      const data: unknown = reply.data;
      const reported =
        data !== null && typeof data === "object"
          ? (data as { currentVersion?: unknown }).currentVersion
          : undefined;
      const serverVersion = reported ?? "";
      if (typeof serverVersion !== "string") throw new TypeError("currentVersion is not text");
      if (
        serverVersion !== "" &&
        (isOlderVersion(installedVersion, serverVersion) ||
          isOlderVersion(APP_VERSION, serverVersion))
      ) {
        holdRecord({
          version: serverVersion,
          currentVersion: installedVersion,
          source: "external",
          manualUrl: DOWNLOAD_PAGE_URL,
        });
      }
    } catch (error) {
      console.error(`${LOG_TAG} backend version probe failed:`, error);
    }
  }

  async function askSources() {
    let installedVersion: string;
    let updaterModule: UpdaterModule;
    try {
      const [loadedUpdater, loadedProcess, app] = await Promise.all([
        import("../native/updater"),
        import("../native/process"),
        import("../native/app"),
      ]);
      updaterModule = loadedUpdater;
      updater = loadedUpdater;
      processModule = loadedProcess;
      installedVersion = await app.getVersion();
    } catch (error) {
      console.error(`${LOG_TAG} check failed:`, error);
      return;
    }

    try {
      const update = await updaterModule.check();
      if (update) {
        updateHandle = update;
        holdRecord({
          version: String(update.version ?? ""),
          currentVersion: installedVersion,
          notes: textOrUndefined(update.body),
          source: "updater-service",
        });
        return;
      }
    } catch (error) {
      console.error(
        `${LOG_TAG} updater service check failed, falling back to the manifest:`,
        error,
      );
    }

    const manifest = await checkManifestUpdate(installedVersion);
    if (manifest?.kind === "update") {
      holdRecord({
        version: manifest.manifest.version,
        currentVersion: installedVersion,
        notes: textOrUndefined(manifest.manifest.notes),
        source: "manual",
        manualUrl: manifest.url,
        manualFilename: manifest.filename,
        manualSignature: manifest.signature,
      });
      return;
    }
    if (manifest?.kind === "platform-unavailable") {
      holdRecord({
        version: manifest.version,
        currentVersion: installedVersion,
        notes: manifest.notes,
        source: "platform-unavailable",
      });
      return;
    }

    await askServer(installedVersion);
  }

  // One check run. Triggers that come while one runs, or once an update is held, are dropped.
  async function runUpdateCheck(): Promise<void> {
    if (!isApp || checking || store.getState().record) return;
    checking = true;
    try {
      await askSources();
    } finally {
      checking = false;
      GlobalLoader.hide();
    }
  }

  async function openAndExit(url: string, failureMessage: string) {
    acting = true;
    try {
      const opener = await import("../native/opener");
      await opener.openUrl(url);
      if (!processModule) throw new Error("the process service is not loaded");
      await processModule.exit(0);
    } catch (error) {
      console.error(`${LOG_TAG} ${failureMessage}`, error);
      setPhase("error");
      acting = false;
    }
  }

  async function installFromUpdater() {
    if (!updateHandle || !updater || !processModule) return;
    const [handle, service, processService] = [updateHandle, updater, processModule];
    acting = true;
    setPhase("downloading");
    try {
      await service.downloadAndInstall(handle, (event) => {
        if (event?.event === "Finished") setPhase("installing");
      });
      await processService.relaunch();
    } catch (error) {
      console.error(`${LOG_TAG} install failed:`, error);
      setPhase("error");
      acting = false;
    }
  }

  async function installFromManifest(record: AvailableUpdate) {
    const { manualUrl: url, manualFilename: filename, manualSignature: signature } = record;
    if (!url || !filename || !signature || !processModule) return;
    const processService = processModule;
    acting = true;
    setPhase("downloading");
    try {
      const { invoke } = await import("../native/core");
      await invoke("download_and_run_installer", { url, filename, signature });
      setPhase("installing");
      // The started installer carries on by itself once the application has ended.
      await processService.exit(0);
    } catch (error) {
      console.error(`${LOG_TAG} manual install failed:`, error);
      setPhase("error");
      acting = false;
    }
  }

  // The action for the held update; one at a time.
  async function installUpdate(): Promise<void> {
    const { record } = store.getState();
    if (acting || !record) return;
    switch (record.source) {
      case "updater-service":
        return installFromUpdater();
      case "manual":
        return installFromManifest(record);
      case "platform-unavailable":
        return openAndExit(WEB_APP_URL, "web redirect failed:");
      case "external":
        return openAndExit(record.manualUrl || DOWNLOAD_PAGE_URL, "external open failed:");
    }
  }

  return { store, runUpdateCheck, installUpdate };
}
