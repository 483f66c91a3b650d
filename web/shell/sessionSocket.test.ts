import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../tests/unit/fakeBridge";
import { countForceUpdateEvents, loadPage, type Page } from "../tests/unit/loadPage";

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
    expect(latest().url).toBe("wss://svc.example/ws?v=1.1.59");
    expect(page.sessionSocketUrl({ protocol: "http:", host: "127.0.0.1:8080" })).toBe(
      "ws://127.0.0.1:8080/ws?v=1.1.59",
    );
  });

  it("retries after 1 s, doubling up to 30 s, and starts over once a socket opened", () => {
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
    latest().open();
    latest().drop(1000);
    vi.advanceTimersByTime(999);
    const count = ScriptedSocket.made.length;
    vi.advanceTimersByTime(1);
    expect(ScriptedSocket.made.length).toBe(count + 1);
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
