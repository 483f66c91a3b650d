import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type BridgeHandler, type FakeChannel } from "../tests/unit/fakeBridge";
import { createFakeServer, type FakeServer } from "../tests/unit/fakeServer";
import { loadPage, type Page } from "../tests/unit/loadPage";
import {
  APP_VERSION,
  NEXT_MINOR_VERSION,
  NEXT_PATCH_VERSION,
  OLDER_VERSION,
} from "../tests/unit/appVersions";
// The checker loads these on demand: the dialog with the UI library behind it, and the bridge's
// service modules. Their first load is slow, very slow on a busy machine, so it happens here,
// while the file is collected, and not inside the waits of whichever test needs them first.
import "../native/app";
import "../native/opener";
import "../native/process";
import "../native/updater";
import "./UpdateDialog";

// Each test starts from fresh copies of the page's modules; these are the copies that the
// checker's on-demand loads will get, evaluated before the test waits for anything.
const loadOnDemandModules = () =>
  Promise.all([
    import("../native/app"),
    import("../native/opener"),
    import("../native/process"),
    import("../native/updater"),
    import("./UpdateDialog"),
  ]);

// The installed program is this front end's own version unless a test says otherwise.
const INSTALLED = APP_VERSION;
const NEWER = NEXT_MINOR_VERSION;

function manifest(overrides: Record<string, unknown> = {}) {
  return JSON.stringify({
    version: NEWER,
    notes: "Faster lists.\n  Indented line",
    pub_date: "2026-01-01T00:00:00Z",
    platforms: {
      "linux-x86_64": {
        url: `https://dl.example/korvane_${NEWER}_amd64.deb?x=1`,
        signature: "c2lnbmF0dXJl",
      },
    },
    ...overrides,
  });
}

// A host where nothing is newer anywhere; each test replaces what it needs.
function quietHost(): Record<string, BridgeHandler> {
  return {
    "plugin:app|version": () => INSTALLED,
    "plugin:updater|check": () => null,
    fetch_update_manifest: () => JSON.stringify({ version: INSTALLED }),
    get_platform_key: () => "linux-x86_64",
    download_and_run_installer: () => null,
    "plugin:updater|download_and_install": () => null,
    "plugin:process|restart": () => null,
    "plugin:process|exit": () => null,
    "plugin:opener|open_url": () => null,
  };
}

describe("UpdateChecker inside the desktop shell", () => {
  let handlers: Record<string, BridgeHandler>;
  let bridge: ReturnType<typeof installFakeBridge>;
  let server: FakeServer;
  let page: Page;
  let errors: ReturnType<typeof vi.spyOn>;

  // With a loader shown by "another part of the page", its hiding tells when the first run ended.
  async function start({ loaderShown = false } = {}) {
    bridge = installFakeBridge(handlers);
    page = await loadPage();
    await loadOnDemandModules();
    page.VersionedApiClient.defaults.adapter = server.adapter;
    errors = vi.spyOn(console, "error").mockImplementation(() => {});
    if (loaderShown) page.GlobalLoader.show("Loading");
    render(<page.UpdateChecker />);
  }

  // A run has ended when the server was asked or a record decided the outcome; waiting on the
  // bridge's last call keeps the tests free of fixed sleeps.
  const settled = (check: () => void) => waitFor(check);

  beforeEach(() => {
    handlers = quietHost();
    server = createFakeServer({ "/api/version": () => ({ data: { currentVersion: INSTALLED } }) });
  });
  afterEach(() => {
    cleanup();
    bridge.remove();
  });

  it("asks the three sources in order when none has an update, and shows nothing", async () => {
    await start();
    await settled(() => expect(server.paths()).toEqual(["/api/version"]));
    expect(bridge.names()).toEqual([
      "plugin:app|version",
      "plugin:updater|check",
      "fetch_update_manifest",
    ]);
    const url = String(bridge.calls[2].args.url);
    expect(url).toMatch(/^https:\/\/.+\/downloads\/update\.json\?_=\d{13}$/);
    expect(server.requests[0].body).toEqual({});
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(errors).not.toHaveBeenCalled();
  });

  it.each([
    ["a pre-release of the installed version", manifest({ version: `${INSTALLED}-beta` })],
    ["no version", manifest({ version: "" })],
    ["null", "null"],
  ])("a manifest with %s is no update and the server is still asked", async (_, body) => {
    handlers.fetch_update_manifest = () => body;
    await start();
    await settled(() => expect(server.paths()).toEqual(["/api/version"]));
    expect(bridge.names()).not.toContain("get_platform_key");
  });

  it.each([
    ["a manifest that is no JSON", { fetch_update_manifest: () => "<html>" }],
    ["a version that is no text", { fetch_update_manifest: () => manifest({ version: 2 }) }],
    [
      "a failed fetch",
      { fetch_update_manifest: () => Promise.reject("HTTP 503 Service Unavailable") },
    ],
    [
      "a refused platform key",
      { get_platform_key: () => Promise.reject("Command get_platform_key not allowed by ACL") },
    ],
  ])("%s is logged and the server is asked", async (_, broken) => {
    Object.assign(handlers, { fetch_update_manifest: () => manifest() }, broken);
    await start();
    await settled(() => expect(server.paths()).toEqual(["/api/version"]));
    expect(errors).toHaveBeenCalledWith(
      "[UpdateChecker] manual fallback check failed:",
      expect.anything(),
    );
  });

  it("falls back to the manifest when the updater service's check fails", async () => {
    handlers["plugin:updater|check"] = () => Promise.reject("network down");
    await start();
    await settled(() => expect(server.paths()).toEqual(["/api/version"]));
    expect(bridge.names()).toContain("fetch_update_manifest");
    expect(errors.mock.calls[0][0]).toMatch(/^\[UpdateChecker\] /);
    expect(errors.mock.calls[0][1]).toBe("network down");
  });

  it("asks no source when the installed version cannot be read, and tries again on the next trigger", async () => {
    handlers["plugin:app|version"] = () =>
      Promise.reject("Command plugin:app|version not allowed by ACL");
    await start();
    await settled(() =>
      expect(errors).toHaveBeenCalledWith("[UpdateChecker] check failed:", expect.anything()),
    );
    expect(bridge.names()).toEqual(["plugin:app|version"]);
    handlers["plugin:app|version"] = () => INSTALLED;
    act(() => void window.dispatchEvent(new Event("korvane:force-update")));
    await settled(() => expect(server.paths()).toEqual(["/api/version"]));
  });

  it("installs an update of the updater service at once and relaunches, showing nothing", async () => {
    let channel: FakeChannel | undefined;
    let finishInstall = () => {};
    handlers["plugin:updater|check"] = () => ({
      rid: 7,
      version: NEWER,
      body: "notes",
      currentVersion: INSTALLED,
    });
    handlers["plugin:updater|download_and_install"] = (args) => {
      channel = args.onEvent as FakeChannel;
      return new Promise<null>((resolve) => (finishInstall = () => resolve(null)));
    };
    await start();
    await settled(() => expect(bridge.names()).toContain("plugin:updater|download_and_install"));
    const install = bridge.calls.find(
      (call) => call.cmd === "plugin:updater|download_and_install",
    )!;
    expect(install.args.rid).toBe(7);
    act(() => {
      channel!.onmessage({ event: "Started", data: { contentLength: null } });
      channel!.onmessage({ event: "Progress", data: { chunkLength: 10 } });
      channel!.onmessage({ event: "Finished" });
    });
    finishInstall();
    await settled(() => expect(bridge.names()).toContain("plugin:process|restart"));
    expect(bridge.names()).not.toContain("fetch_update_manifest");
    expect(server.paths()).toEqual([]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("a failed install of the updater service shows the dialog, and Retry uses the same update", async () => {
    handlers["plugin:updater|check"] = () => ({
      rid: 3,
      version: NEWER,
      body: "Line one\nLine two",
    });
    handlers["plugin:updater|download_and_install"] = () => Promise.reject("signature mismatch");
    await start();
    const dialog = await screen.findByRole("dialog");
    expect(dialog.textContent).toContain("Update Available");
    expect(dialog.textContent).toContain("A new version of Korvane is ready.");
    expect(dialog.textContent).toContain(
      "Installing this update is required to continue using the app.",
    );
    expect(screen.getByTestId("update-versions").textContent).toBe(`${INSTALLED} → ${NEWER}`);
    expect(screen.getByTestId("update-notes").textContent).toBe("Line one\nLine two");
    expect(errors).toHaveBeenCalledWith("[UpdateChecker] install failed:", "signature mismatch");

    handlers["plugin:updater|download_and_install"] = () => null;
    await userEvent.click(screen.getByRole("button", { name: "Retry" }));
    await settled(() => expect(bridge.names()).toContain("plugin:process|restart"));
    const installs = bridge.calls.filter(
      (call) => call.cmd === "plugin:updater|download_and_install",
    );
    expect(installs.map((call) => call.args.rid)).toEqual([3, 3]);
    expect(bridge.names()).not.toContain("fetch_update_manifest");
    await settled(() => expect(screen.queryByRole("dialog")).toBeNull());
  });

  it("installs from the manifest through the host and ends the application", async () => {
    handlers.fetch_update_manifest = () => manifest();
    await start();
    await settled(() => expect(bridge.names()).toContain("plugin:process|exit"));
    const install = bridge.calls.find((call) => call.cmd === "download_and_run_installer")!;
    expect(install.args).toEqual({
      url: `https://dl.example/korvane_${NEWER}_amd64.deb?x=1`,
      filename: `korvane_${NEWER}_amd64.deb`,
      signature: "c2lnbmF0dXJl",
    });
    expect(bridge.calls.at(-1)).toEqual({ cmd: "plugin:process|exit", args: { code: 0 } });
    expect(server.paths()).toEqual([]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("a rejected installer shows Retry, which downloads again", async () => {
    handlers.fetch_update_manifest = () =>
      manifest({
        platforms: { "linux-x86_64": { url: "https://dl.example/get/", signature: "c2ln" } },
      });
    handlers.download_and_run_installer = () =>
      Promise.reject("signature verification failed: bad key");
    await start();
    await screen.findByRole("button", { name: "Retry" });
    expect(errors).toHaveBeenCalledWith(
      "[UpdateChecker] manual install failed:",
      "signature verification failed: bad key",
    );
    handlers.download_and_run_installer = () => null;
    await userEvent.click(screen.getByRole("button", { name: "Retry" }));
    await settled(() => expect(bridge.names()).toContain("plugin:process|exit"));
    const installs = bridge.calls.filter((call) => call.cmd === "download_and_run_installer");
    expect(installs.map((call) => call.args.filename)).toEqual([
      `korvane-${NEWER}-installer`,
      `korvane-${NEWER}-installer`,
    ]);
  });

  it.each([
    [
      "no entry for this platform",
      { platforms: { "windows-x86_64": { url: "u", signature: "s" } } },
    ],
    [
      "an entry without signature",
      { platforms: { "linux-x86_64": { url: "https://dl.example/a" } } },
    ],
    ["an empty url", { platforms: { "linux-x86_64": { url: "", signature: "s" } } }],
    ["no platforms", { platforms: null }],
  ])(
    "a newer manifest with %s brings the web app dialog without asking the server",
    async (_, fields) => {
      handlers.fetch_update_manifest = () => manifest(fields);
      await start();
      const dialog = await screen.findByRole("dialog");
      expect(dialog.textContent).toContain(
        "A newer version is available, but there is no desktop build for your platform yet. Please use the web app to continue.",
      );
      expect(dialog.textContent).toContain(
        "Desktop builds for your platform are currently under development.",
      );
      expect(screen.getByTestId("update-notes").textContent).toBe("Faster lists.\n  Indented line");
      expect(server.paths()).toEqual([]);

      await userEvent.click(screen.getByRole("button", { name: "Open Web App" }));
      await settled(() => expect(bridge.names()).toContain("plugin:process|exit"));
      const opened = bridge.calls.filter((call) => call.cmd === "plugin:opener|open_url");
      expect(opened).toEqual([{ cmd: "plugin:opener|open_url", args: { url: page.WEB_APP_URL } }]);
    },
  );

  it.each([
    ["equal to both versions", { currentVersion: INSTALLED }],
    ["missing", {}],
    ["empty", { currentVersion: "" }],
    ["older", { currentVersion: OLDER_VERSION }],
  ])("a server version %s gives nothing", async (_, data) => {
    server.routes["/api/version"] = () => ({ data });
    await start({ loaderShown: true });
    await settled(() => expect(page.loaderStore.getState().visible).toBe(false));
    expect(server.paths()).toEqual(["/api/version"]);
    // A held update would drop the next trigger, so a second run shows that none is held.
    act(() => void window.dispatchEvent(new Event("korvane:force-update")));
    await settled(() => expect(server.paths()).toEqual(["/api/version", "/api/version"]));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("a server version that is not text is logged as a failed probe", async () => {
    server.routes["/api/version"] = () => ({ data: { currentVersion: 2 } });
    await start();
    await settled(() =>
      expect(errors).toHaveBeenCalledWith(
        "[UpdateChecker] backend version probe failed:",
        expect.anything(),
      ),
    );
  });

  it("a server version newer than this front end brings the download page dialog even when the installed version is newer", async () => {
    handlers["plugin:app|version"] = () => NEXT_MINOR_VERSION;
    server.routes["/api/version"] = () => ({ data: { currentVersion: NEXT_PATCH_VERSION } });
    await start();
    const dialog = await screen.findByRole("dialog");
    expect(dialog.textContent).toContain(
      "Your version is no longer supported. Please reinstall the latest build.",
    );
    expect(dialog.textContent).toContain(
      "The auto-updater couldn't reach a matching installer. Download from the website to continue.",
    );
    expect(screen.getByTestId("update-versions").textContent).toBe(
      `${NEXT_MINOR_VERSION} → ${NEXT_PATCH_VERSION}`,
    );
    expect(screen.queryByTestId("update-notes")).toBeNull();
  });

  it("Open Download Page opens the page and ends the application; a failed open offers Retry", async () => {
    server.routes["/api/version"] = () => ({ data: { currentVersion: NEWER } });
    handlers["plugin:opener|open_url"] = () => Promise.reject("no browser");
    await start();
    await userEvent.click(await screen.findByRole("button", { name: "Open Download Page" }));
    await screen.findByRole("button", { name: "Retry" });
    expect(errors).toHaveBeenCalledWith("[UpdateChecker] external open failed:", "no browser");
    expect(bridge.names()).not.toContain("plugin:process|exit");

    handlers["plugin:opener|open_url"] = () => null;
    await userEvent.click(screen.getByRole("button", { name: "Retry" }));
    await settled(() => expect(bridge.names()).toContain("plugin:process|exit"));
    const opened = bridge.calls.filter((call) => call.cmd === "plugin:opener|open_url");
    expect(opened.map((call) => call.args.url)).toEqual([
      page.DOWNLOAD_PAGE_URL,
      page.DOWNLOAD_PAGE_URL,
    ]);
    expect(bridge.calls.at(-1)!.args).toEqual({ code: 0 });
  });

  it("the dialog stays open on Escape and on a click outside", async () => {
    server.routes["/api/version"] = () => ({ data: { currentVersion: NEWER } });
    await start();
    const dialog = await screen.findByRole("dialog");
    await userEvent.keyboard("{Escape}");
    await userEvent.click(document.body);
    const backdrop = document.querySelector("[data-slot='modal-backdrop']");
    if (backdrop) await userEvent.click(backdrop);
    expect(screen.getByRole("dialog")).toBe(dialog);
    expect(screen.queryByRole("button", { name: /close/i })).toBeNull();
    expect(bridge.names()).not.toContain("plugin:opener|open_url");
  });

  it("pressing the button again while the action runs does nothing", async () => {
    server.routes["/api/version"] = () => ({ data: { currentVersion: NEWER } });
    let release = () => {};
    handlers["plugin:opener|open_url"] = () =>
      new Promise((resolve) => (release = () => resolve(null)));
    await start();
    const button = await screen.findByRole("button", { name: "Open Download Page" });
    await userEvent.click(button);
    await userEvent.click(button);
    release();
    await settled(() => expect(bridge.names()).toContain("plugin:process|exit"));
    expect(bridge.names().filter((name) => name === "plugin:opener|open_url")).toHaveLength(1);
  });

  it("absorbs forced-update events during a run and once an update is held", async () => {
    let answerVersion = (_: string) => {};
    server.routes["/api/version"] = () =>
      new Promise((resolve) => (answerVersion = (v) => resolve({ data: { currentVersion: v } })));
    await start();
    await settled(() => expect(server.paths()).toEqual(["/api/version"]));
    act(() => {
      window.dispatchEvent(new Event("korvane:force-update"));
      window.dispatchEvent(new Event("korvane:force-update"));
    });
    answerVersion(NEWER);
    await screen.findByRole("dialog");
    act(() => void window.dispatchEvent(new Event("korvane:force-update")));
    await Promise.resolve();
    expect(bridge.names().filter((name) => name === "plugin:app|version")).toHaveLength(1);
    expect(server.paths()).toHaveLength(1);
  });

  it("a 426 on the version probe raises a forced update that the running check drops", async () => {
    server.routes["/api/version"] = () => ({ status: 426 });
    await start();
    await settled(() =>
      expect(errors).toHaveBeenCalledWith(
        "[UpdateChecker] backend version probe failed:",
        expect.anything(),
      ),
    );
    expect(bridge.names().filter((name) => name === "plugin:app|version")).toHaveLength(1);
  });

  it("runs again on a forced-update event and on a 30-minute timer", async () => {
    const intervals = vi.spyOn(globalThis, "setInterval");
    await start();
    await settled(() => expect(server.paths()).toHaveLength(1));
    act(() => void window.dispatchEvent(new Event("korvane:force-update")));
    await settled(() => expect(server.paths()).toHaveLength(2));
    const periodic = intervals.mock.calls.filter(([, delay]) => delay === 30 * 60 * 1000);
    expect(periodic).toHaveLength(1);
    act(() => (periodic[0][0] as () => void)());
    await settled(() => expect(server.paths()).toHaveLength(3));
  });

  it("hides a loader shown elsewhere at start-up when the first run ends", async () => {
    bridge = installFakeBridge(handlers);
    page = await loadPage();
    await loadOnDemandModules();
    page.VersionedApiClient.defaults.adapter = server.adapter;
    page.GlobalLoader.show("Loading");
    handlers["plugin:app|version"] = () => Promise.reject("broken");
    vi.spyOn(console, "error").mockImplementation(() => {});
    render(<page.UpdateChecker />);
    await settled(() => expect(page.loaderStore.getState().visible).toBe(false));
  });
});

describe("UpdateChecker in a browser", () => {
  it("asks nothing, listens for nothing, starts no timer and renders nothing", async () => {
    const page = await loadPage();
    const server = createFakeServer({
      "/api/version": () => ({ data: { currentVersion: NEWER } }),
    });
    page.VersionedApiClient.defaults.adapter = server.adapter;
    const listen = vi.spyOn(window, "addEventListener");
    const interval = vi.spyOn(globalThis, "setInterval");
    const { container } = render(<page.UpdateChecker />);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(container.innerHTML).toBe("");
    expect(server.requests).toEqual([]);
    expect(listen.mock.calls.filter(([name]) => name === "korvane:force-update")).toEqual([]);
    expect(interval).not.toHaveBeenCalled();
    cleanup();
  });
});
