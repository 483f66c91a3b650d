// The page's tests in real Chromium, against the built page served on loopback.
// Usage (from web/): node tests/browser/run.mjs
// Builds what it needs into a temporary folder, prints one line per test and a final
// "N passed, M failed" line, and leaves no browser, server or folder behind.
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { chromium } from "playwright-core";
import { startTestServer } from "./testServer.mjs";
import { installFakeBridge } from "./fakeBridgeScript.mjs";
import { registerFirstScreenTests } from "./firstScreenTests.mjs";
import packageJson from "../../package.json" with { type: "json" };

const here = dirname(fileURLToPath(import.meta.url));
const webDir = resolve(here, "../..");
const resultsDir = join(here, "test-results");
// The version the build gives the page, by the rule of vite.config.ts.
const APP_VERSION = process.env.KORVANE_VERSION ?? packageJson.version;
// Deadlines for a busy machine: on 2 cores with 4 busy loops a whole run took up to 86 s and a
// test of one or two page loads up to 7 s; a busier machine takes longer still.
const WAIT_MS = 30_000;
const WHOLE_RUN_MS = 600_000;

const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

const tests = [];
const test = (name, body) => tests.push({ name, body });

function check(condition, message) {
  if (!condition) throw new Error(message);
}

function equal(actual, expected, what) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${what}: expected ${e}, got ${a}`);
}

// Fills a page's storage and registers the test service worker, waiting until it is active.
async function dirtyThePage(page) {
  await page.evaluate(async () => {
    localStorage.setItem("keep", "yes");
    sessionStorage.setItem("drop", "yes");
    const registration = await navigator.serviceWorker.register("/sw.js");
    await navigator.serviceWorker.ready;
    if (!registration.active) throw new Error("the test worker did not activate");
    await (await caches.open("pages")).put("/cached", new Response("x"));
    await caches.open("assets");
  });
}

async function storageOf(page) {
  return page.evaluate(async () => ({
    workers: (await navigator.serviceWorker.getRegistrations()).length,
    caches: await caches.keys(),
    session: sessionStorage.length,
    keep: localStorage.getItem("keep"),
  }));
}

function fresh(url, previousV) {
  const v = new URL(url).searchParams.get("v");
  return v !== null && /^\d{13}$/.test(v) && v !== previousV;
}

test("three triggering replies purge, clear session storage, keep local storage and reload once", async ({
  context,
  server,
}) => {
  const page = await context.newPage();
  const before = `${server.origin}/tests/browser/harness.html?first`;
  await page.goto(before);
  const start = `${server.origin}/tests/browser/harness.html?keep=1&v=old&x=a%20b#frag`;
  await page.goto(start);
  await dirtyThePage(page);
  equal((await storageOf(page)).caches.sort(), ["assets", "pages"], "caches before");

  const loadsBefore = server.hitsOf("/tests/browser/harness.html");
  // Not awaited: the page goes away while the calls settle.
  await page.evaluate(() => {
    for (let i = 0; i < 3; i++) void window.korvaneHarness.post("/api/newer");
  });
  await page.waitForURL((url) => fresh(url.href, "old"), { timeout: WAIT_MS });
  await page.waitForLoadState("load", { timeout: WAIT_MS });
  await page.waitForTimeout(300);

  equal(server.hitsOf("/api/newer"), 3, "triggering replies");
  equal(server.hitsOf("/tests/browser/harness.html") - loadsBefore, 1, "reloads");
  const after = new URL(page.url());
  equal(after.pathname, "/tests/browser/harness.html", "path");
  equal(after.hash, "#frag", "fragment");
  check(after.search.startsWith("?keep=1&v="), `v kept its place: ${after.search}`);
  check(after.search.endsWith("&x=a%20b"), `other parameters kept as written: ${after.search}`);
  equal(
    await storageOf(page),
    { workers: 0, caches: [], session: 0, keep: "yes" },
    "storage after",
  );

  await page.goBack({ timeout: WAIT_MS });
  equal(page.url(), before, "Back leads past the replaced page");
  await page.close();
});

test("the session socket's version-mismatch reloads the real page at a fresh address", async ({
  context,
  server,
}) => {
  server.state.nextSocketMessages.push(JSON.stringify({ type: "version-mismatch" }));
  const page = await context.newPage();
  await page.goto(`${server.origin}/orders/42?tab=lines#top`);
  await page.waitForURL((url) => fresh(url.href, null), { timeout: WAIT_MS });
  const after = new URL(page.url());
  equal(after.pathname, "/orders/42", "path");
  equal(after.hash, "#top", "fragment");
  check(after.search.startsWith("?tab=lines&v="), `query: ${after.search}`);
  check(server.hitsOf(`ws:/ws?v=${APP_VERSION}`) >= 1, `the socket asked with v=${APP_VERSION}`);
  await page.getByText("Connecting…").waitFor({ timeout: WAIT_MS });
  await page.close();
});

test("inside the shell a newer manifest without a build for this platform blocks the page", async ({
  context,
  server,
}) => {
  const page = await context.newPage();
  await page.addInitScript(installFakeBridge);
  // The desktop page talks to the service's host; nothing here may leave the machine.
  await page.routeWebSocket(/.*/, () => {});
  await page.route(
    (url) => url.origin !== server.origin,
    (route) => route.abort(),
  );
  await page.setViewportSize({ width: 800, height: 600 });
  await page.goto(`${server.origin}/`);

  const dialog = page.getByRole("dialog");
  await dialog.waitFor({ timeout: WAIT_MS });
  await page.getByRole("button", { name: "Open Web App" }).waitFor({ timeout: WAIT_MS });
  const text = await dialog.innerText();
  for (const expected of [
    "Update Available",
    "A newer version is available, but there is no desktop build for your platform yet. Please use the web app to continue.",
    "1.1.59 → 1.2.0",
    "<b>not bold</b>",
    "Desktop builds for your platform are currently under development.",
  ]) {
    check(text.includes(expected), `dialog lacks ${JSON.stringify(expected)}`);
  }
  await page.keyboard.press("Escape");
  await page.mouse.click(5, 5);
  // The page has handled both before they return, and a dialog that closes is marked exiting by
  // its next frame, however long its exit animation then takes.
  await page.evaluate(
    () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))),
  );
  check(await dialog.isVisible(), "the dialog closed");
  equal(await page.locator("[data-exiting]").count(), 0, "parts of the dialog closing");
  await mkdir(resultsDir, { recursive: true });
  await page.screenshot({ path: join(resultsDir, "update-dialog.png") });

  await page.getByRole("button", { name: "Open Web App" }).click();
  await page.waitForFunction(
    () => window.__bridgeCalls.some((c) => c.cmd === "plugin:process|exit"),
    null,
    {
      timeout: WAIT_MS,
    },
  );
  const calls = await page.evaluate(() => window.__bridgeCalls.map((c) => c.cmd));
  check(!calls.includes("download_and_run_installer"), "tried to install");
  equal(calls.slice(-2), ["plugin:opener|open_url", "plugin:process|exit"], "last calls");
  await page.close();
});

test("a restore link with a broken escape still shows the restore page", async ({
  context,
  server,
}) => {
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  for (const path of ["/restore/%zz", "/restore/ab%E0%A4%A"]) {
    await page.goto(`${server.origin}${path}`);
    await page.getByRole("heading", { name: "Restore firm backup" }).waitFor({ timeout: WAIT_MS });
  }
  equal(errors, [], "page errors");
  await page.close();
});

registerFirstScreenTests(test);

async function main() {
  const scratch = await mkdtemp(join(tmpdir(), "korvane-web-browser-"));
  let context;
  let server;
  let passed = 0;
  let failed = 0;
  const watchdog = setTimeout(() => {
    console.error("browser tests: out of time");
    process.exit(1);
  }, WHOLE_RUN_MS);
  try {
    const distDir = join(scratch, "dist");
    await build({
      root: webDir,
      configFile: join(webDir, "vite.config.ts"),
      logLevel: "warn",
      build: {
        outDir: distDir,
        emptyOutDir: true,
        rolldownOptions: {
          input: { main: join(webDir, "index.html"), harness: join(here, "harness.html") },
        },
      },
    });
    server = await startTestServer(distDir);
    // The browser writes under HOME and the XDG folders too; keep all of it in the scratch folder.
    const home = join(scratch, "home");
    await mkdir(home, { recursive: true });
    const env = {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: join(home, ".config"),
      XDG_CACHE_HOME: join(home, ".cache"),
      XDG_DATA_HOME: join(home, ".local/share"),
    };
    context = await chromium.launchPersistentContext(join(scratch, "profile"), {
      env,
      executablePath: "/usr/bin/chromium",
      headless: true,
      args: CHROMIUM_ARGS,
      timeout: WAIT_MS * 3,
    });
    for (const { name, body } of tests) {
      try {
        await body({ context, server });
        passed++;
        console.log(`ok - ${name}`);
      } catch (error) {
        failed++;
        console.log(
          `not ok - ${name}\n  ${String(error?.stack ?? error)
            .split("\n")
            .join("\n  ")}`,
        );
      }
    }
  } catch (error) {
    failed++;
    console.log(`not ok - setting up the browser tests\n  ${error?.stack ?? error}`);
  } finally {
    await context?.close().catch(() => {});
    await server?.close();
    await rm(scratch, { recursive: true, force: true });
    clearTimeout(watchdog);
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exitCode = failed === 0 ? 0 : 1;
}

await main();
