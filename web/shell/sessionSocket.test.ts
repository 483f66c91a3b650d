import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../tests/unit/fakeBridge";
import { countForceUpdateEvents, loadPage, type Page } from "../tests/unit/loadPage";
import { WebSocket as PeerClient } from "ws";
import { startSessionPeer, type SessionPeer } from "../tests/unit/sessionPeer";
import { APP_VERSION } from "../tests/unit/appVersions";

// A socket that the test opens, feeds and closes by hand.
class ScriptedSocket {
  static made: ScriptedSocket[] = [];
  onopen: (() => void) | null = null;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onclose: ((event: { code: number }) => void) | null = null;
  closed = false;
  constructor(readonly url: string) {
    ScriptedSocket.made.push(this);
  }
  close() {
    this.closed = true;
  }
  open() {
    this.onopen?.();
  }
  receive(data: unknown) {
    this.onmessage?.({ data: typeof data === "string" ? data : JSON.stringify(data) });
  }
  drop(code: number) {
    this.onclose?.({ code });
  }
}

describe("SessionSocket", () => {
  let page: Page;
  let bridge: FakeBridge;
  const statuses: string[] = [];
  const messages: unknown[] = [];

  beforeEach(async () => {
    bridge = installFakeBridge();
    page = await loadPage();
    vi.useFakeTimers();
    ScriptedSocket.made = [];
    statuses.length = 0;
    messages.length = 0;
  });
  afterEach(() => {
    vi.useRealTimers();
    bridge.remove();
  });

  function startSocket(onMessage: (data: unknown) => void = (data) => messages.push(data)) {
    const socket = new page.SessionSocket(
      page.sessionSocketUrl({ protocol: "https:", host: "svc.example" }),
      { onMessage, onStatus: (status) => statuses.push(status) },
      (url) => new ScriptedSocket(url) as unknown as WebSocket,
    );
    socket.start();
    return socket;
  }

  const latest = () => ScriptedSocket.made.at(-1)!;

  it("opens /ws on the service's host with the app version", () => {
    startSocket();
    expect(latest().url).toBe(`wss://svc.example/ws?v=${APP_VERSION}`);
    expect(page.sessionSocketUrl({ protocol: "http:", host: "127.0.0.1:8080" })).toBe(
      `ws://127.0.0.1:8080/ws?v=${APP_VERSION}`,
    );
  });

  it("retries after 1 s, doubling up to 30 s, and starts over only once a socket proved itself", () => {
    startSocket();
    const waits: number[] = [];
    for (let attempt = 0; attempt < 7; attempt++) {
      const before = ScriptedSocket.made.length;
      latest().drop(1006);
      let waited = 0;
      while (ScriptedSocket.made.length === before) {
        vi.advanceTimersByTime(500);
        waited += 500;
      }
      waits.push(waited);
    }
    expect(waits).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000]);
    const redialAfter = (ms: number) => {
      const count = ScriptedSocket.made.length;
      vi.advanceTimersByTime(ms - 1);
      if (ScriptedSocket.made.length !== count) return false;
      vi.advanceTimersByTime(1);
      return ScriptedSocket.made.length === count + 1;
    };
    latest().open();
    latest().drop(1000);
    expect(redialAfter(30_000)).toBe(true);
    latest().open();
    vi.advanceTimersByTime(page.PROVEN_OPEN_MS);
    latest().drop(1000);
    expect(redialAfter(1000)).toBe(true);
  });

  it.each([4001, 4002, 4003, 4004])("a close with %i ends the session without retrying", (code) => {
    startSocket();
    latest().open();
    latest().drop(code);
    vi.advanceTimersByTime(120_000);
    expect(ScriptedSocket.made).toHaveLength(1);
    expect(statuses.at(-1)).toBe("ended");
  });

  it("passes parsed messages on and skips what is no JSON", () => {
    startSocket();
    latest().open();
    latest().receive({ type: "pub-sub", x: 1 });
    latest().receive("not json");
    expect(messages).toEqual([{ type: "pub-sub", x: 1 }, undefined]);
  });

  it("stop closes the socket and cancels a pending retry", () => {
    const socket = startSocket();
    latest().drop(1006);
    socket.stop();
    vi.advanceTimersByTime(60_000);
    expect(ScriptedSocket.made).toHaveLength(1);
  });

  it("every version-mismatch hides the loader and forces an update, keeping the socket open", () => {
    const events = countForceUpdateEvents();
    try {
      startSocket(page.handleSessionMessage);
      page.GlobalLoader.show("Loading");
      latest().receive({ type: "version-mismatch", anything: true });
      vi.advanceTimersByTime(200);
      expect(page.loaderStore.getState().visible).toBe(false);
      latest().open();
      latest().receive({ type: "version-mismatch" });
      latest().receive({ type: "initMessage" });
      expect(events.seen.count).toBe(2);
      expect(latest().closed).toBe(false);
    } finally {
      events.stop();
    }
  });
});

describe("SessionSocket against a session server on loopback", () => {
  // What the server does with each socket, in the order they connect.
  type Step =
    | "drop"
    | "version-mismatch"
    | "initMessage"
    | "pub-sub"
    | "req-res"
    | "unknown type"
    | "no JSON"
    | { openForMs: number };

  const messageOf: Record<Exclude<Step, "drop" | { openForMs: number }>, string> = {
    "version-mismatch": JSON.stringify({ type: "version-mismatch" }),
    initMessage: JSON.stringify({ type: "initMessage", user: {}, token: "t" }),
    "pub-sub": JSON.stringify({ type: "pub-sub", event: "notification" }),
    "req-res": JSON.stringify({ type: "req-res", id: 1 }),
    "unknown type": JSON.stringify({ type: "hello" }),
    "no JSON": "hello",
  };

  let bridge: FakeBridge;
  let page: Page;
  let peer: SessionPeer | undefined;
  let session: { stop(): void } | undefined;

  beforeEach(async () => {
    bridge = installFakeBridge();
    page = await loadPage();
  });
  afterEach(async () => {
    session?.stop();
    session = undefined;
    vi.useRealTimers();
    await peer?.close();
    peer = undefined;
    bridge.remove();
  });

  // The real socket's events arrive when the network delivers them; the tests wait for the
  // state they need, re-checked on every event of the session socket.
  const waiting = new Set<{ ready: () => boolean; resolve: () => void }>();
  const wake = () => {
    for (const waiter of waiting) {
      if (!waiter.ready()) continue;
      waiting.delete(waiter);
      waiter.resolve();
    }
  };
  const until = (ready: () => boolean) =>
    new Promise<void>((resolve) => {
      waiting.add({ ready, resolve });
      wake();
    });

  it.each<[string, Step[], number[]]>([
    [
      "a server that drops every socket at once",
      ["drop", "drop", "drop", "drop", "drop", "drop", "drop"],
      [1000, 2000, 4000, 8000, 16000, 30000, 30000],
    ],
    [
      "a server that sends version-mismatch and drops",
      Array<Step>(7).fill("version-mismatch"),
      [1000, 2000, 4000, 8000, 16000, 30000, 30000],
    ],
    ["an initMessage", ["drop", "drop", "initMessage", "drop"], [1000, 2000, 1000, 2000]],
    ["a pub-sub message", ["drop", "drop", "pub-sub", "drop"], [1000, 2000, 1000, 2000]],
    ["a req-res message", ["drop", "drop", "req-res"], [1000, 2000, 1000]],
    [
      "messages of no session type",
      ["drop", "unknown type", "no JSON", "version-mismatch"],
      [1000, 2000, 4000, 8000],
    ],
    [
      "a socket open for 30 s",
      ["drop", "drop", { openForMs: 30_000 }, "drop"],
      [1000, 2000, 1000, 2000],
    ],
    [
      "a socket open for just under 30 s",
      ["drop", "drop", { openForMs: 29_999 }],
      [1000, 2000, 4000],
    ],
  ])("%s", async (_, steps, waits) => {
    const events = countForceUpdateEvents();
    try {
      peer = await startSessionPeer((socket, index) => {
        const step = steps[index];
        if (step === undefined || typeof step === "object") return;
        if (step !== "drop") socket.send(messageOf[step]);
        socket.close(1011);
      });
      let dials = 0;
      let opens = 0;
      let retries = 0;
      let last = "";
      const socket = new page.SessionSocket(
        peer.url,
        {
          onMessage: (message) => {
            page.handleSessionMessage(message);
            wake();
          },
          onStatus: (status) => {
            if (status === "open") opens++;
            if (status === "connecting" && last === "open") retries++;
            last = status;
            wake();
          },
        },
        (url) => {
          dials++;
          // The test environment's own WebSocket cannot deliver its events; this client speaks
          // the same protocol and offers the same handlers. Like a browser's socket it reports a
          // socket closed while still connecting as an error event, which nobody needs here.
          const client = new PeerClient(url);
          client.on("error", () => {});
          return client as unknown as WebSocket;
        },
      );
      session = socket;
      // Only the session socket's own timers are faked; the network runs as it does.
      vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
      socket.start();
      let mismatches = 0;
      for (const [index, step] of steps.entries()) {
        if (typeof step === "object") {
          await until(() => opens === index + 1);
          vi.advanceTimersByTime(step.openForMs);
          peer.sockets[index].close(1011);
        }
        await until(() => retries === index + 1);
        if (step === "version-mismatch") mismatches++;
        expect(events.seen.count).toBe(mismatches);
        vi.advanceTimersByTime(waits[index] - 1);
        expect(dials).toBe(index + 1);
        vi.advanceTimersByTime(1);
        expect(dials).toBe(index + 2);
      }
    } finally {
      events.stop();
    }
  });
});
