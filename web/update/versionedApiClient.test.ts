import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeBridge, type FakeBridge } from "../tests/unit/fakeBridge";
import { createFakeServer, type FakeReply } from "../tests/unit/fakeServer";
import { countForceUpdateEvents, loadPage, type Page } from "../tests/unit/loadPage";
import {
  APP_VERSION,
  NEXT_MINOR_VERSION as NEXT_MINOR,
  NEXT_PATCH_VERSION as NEXT_PATCH,
  OLDER_VERSION as OLDER,
} from "../tests/unit/appVersions";

// Inside the desktop shell a forced update is one window event per trigger, which makes the
// reply rule countable.
describe("VersionedApiClient inside the desktop shell", () => {
  let bridge: FakeBridge;
  let page: Page;
  let events: ReturnType<typeof countForceUpdateEvents>;

  beforeEach(async () => {
    bridge = installFakeBridge();
    page = await loadPage();
    events = countForceUpdateEvents();
  });
  afterEach(() => {
    events.stop();
    bridge.remove();
  });

  function serve(reply: FakeReply) {
    const server = createFakeServer({ "/api/x": () => reply });
    page.VersionedApiClient.defaults.adapter = server.adapter;
    page.ApiClient.defaults.adapter = server.adapter;
    return server;
  }

  it.each<[string, FakeReply, boolean]>([
    ["same version", { headers: { "x-app-version": APP_VERSION } }, false],
    ["older version", { headers: { "x-app-version": OLDER } }, false],
    ["empty header", { headers: { "x-app-version": "" } }, false],
    ["no header", {}, false],
    ["header without digits", { headers: { "x-app-version": "latest" } }, false],
    ["newer version", { headers: { "x-app-version": NEXT_PATCH } }, true],
    ["newer, other case and blanks", { headers: { "X-App-Version": `  ${NEXT_MINOR} ` } }, true],
  ])("a success with %s: forced update %s, reply delivered", async (_, reply, forced) => {
    serve({ ...reply, data: { ok: 1 } });
    const answer = await page.VersionedApiClient.post("/api/x", {});
    expect(answer.data).toEqual({ ok: 1 });
    expect(events.seen.count).toBe(forced ? 1 : 0);
  });

  it.each<[string, FakeReply, boolean]>([
    ["426", { status: 426 }, true],
    ["426 with an older header", { status: 426, headers: { "x-app-version": OLDER } }, true],
    ["500 with a newer header", { status: 500, headers: { "x-app-version": NEXT_MINOR } }, false],
    ["404", { status: 404 }, false],
  ])("a failed reply %s: forced update %s, failure delivered", async (_, reply, forced) => {
    serve(reply);
    await expect(page.VersionedApiClient.post("/api/x", {})).rejects.toMatchObject({
      response: { status: reply.status },
    });
    expect(events.seen.count).toBe(forced ? 1 : 0);
  });

  it("a network failure or a cancelled call starts nothing", async () => {
    const server = createFakeServer({});
    page.VersionedApiClient.defaults.adapter = server.adapter;
    await expect(page.VersionedApiClient.post("/api/none", {})).rejects.toThrow("Network Error");
    server.routes["/api/x"] = () => ({ status: 426 });
    const cancelled = new AbortController();
    cancelled.abort();
    await expect(
      page.VersionedApiClient.post("/api/x", {}, { signal: cancelled.signal }),
    ).rejects.toBeTruthy();
    expect(events.seen.count).toBe(0);
  });

  it("ApiClient never starts a forced update", async () => {
    serve({ status: 426 });
    await expect(page.ApiClient.post("/api/x", {})).rejects.toBeTruthy();
    serve({ headers: { "x-app-version": NEXT_MINOR } });
    await page.ApiClient.post("/api/x", {});
    expect(events.seen.count).toBe(0);
  });

  it("two triggering replies one after the other raise two events", async () => {
    serve({ headers: { "x-app-version": NEXT_MINOR } });
    await page.VersionedApiClient.post("/api/x", {});
    await page.VersionedApiClient.post("/api/x", {});
    expect(events.seen.count).toBe(2);
  });

  it("sends its version in place of the caller's and the session token only when there is one", async () => {
    const server = serve({});
    await page.VersionedApiClient.post("/api/x", {}, { headers: { "X-App-Version": "0.0.1" } });
    page.TokenStore.getState().setToken("tok-1");
    await page.VersionedApiClient.post("/api/x", {});
    await page.ApiClient.post("/api/x", {});
    const [first, second, plain] = server.requests;
    expect(first.headers.get("x-app-version")).toBe(APP_VERSION);
    expect(first.headers.has("session_token")).toBe(false);
    expect(second.headers.get("session_token")).toBe("tok-1");
    expect(second.headers.get("x-app-version")).toBe(APP_VERSION);
    expect(plain.headers.get("session_token")).toBe("tok-1");
    expect(plain.headers.has("x-app-version")).toBe(false);
  });

  it("both clients share the API's base address, cookies and no time-out", () => {
    for (const client of [page.VersionedApiClient, page.ApiClient]) {
      expect(client.defaults.baseURL).toBe(`https://${__KORVANE_SERVICE_HOST__}/`);
      expect(client.defaults.withCredentials).toBe(true);
      expect(client.defaults.timeout).toBe(0);
    }
  });
});
