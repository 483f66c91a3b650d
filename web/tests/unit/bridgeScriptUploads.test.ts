// The desktop shell's bridge script, as it is injected into the page, against a stand-in for the
// host's side of the protocol: how a byte argument leaves the page (inline base64 up to 64 KiB,
// raw request bodies of at most 1 MiB beyond) and how the call's answer comes back.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { BridgeInternals } from "../../native/globals";

// The tests run from the page's folder, beside the host's.
const SCRIPT = resolve(process.cwd(), "../host/framework/scripts/invoke_key.js");
const KiB = 1024;
const MiB = 1024 * KiB;
const UPLOAD = "korvane://localhost/__korvane_upload/";

type Envelope = Record<string, unknown>;

interface Slice {
  address: string;
  method: string;
  bytes: Uint8Array;
}

// The host's side: answers call messages and takes the slices sent to the addresses it gave.
class FakeHost {
  messages: Record<string, unknown>[] = [];
  slices: Slice[] = [];
  given: string[] = [];
  received = 0;
  // What the host answers a call once it has all its bytes (or at once, without an upload).
  answer: (size: number | null) => Envelope = () => ({ ok: null });
  // What the host answers the call message itself; by default, an upload's first address.
  announce: (message: Record<string, unknown>) => Envelope | null = () => null;
  refuseSlices = false;
  private expected = 0;
  private next = 1;

  post(text: string): Promise<string> {
    const message = JSON.parse(text) as Record<string, unknown>;
    this.messages.push(message);
    const refusal = this.announce(message);
    if (refusal) return Promise.resolve(JSON.stringify(refusal));
    if (typeof message.upload === "number") {
      this.expected = message.upload;
      this.received = 0;
      return Promise.resolve(JSON.stringify({ upload: this.address() }));
    }
    return Promise.resolve(JSON.stringify(this.answer(null)));
  }

  async fetch(address: string, init?: RequestInit): Promise<Response> {
    if (!address.startsWith(UPLOAD)) {
      return new Response(new Uint8Array([9, 8, 7]), { status: 200 });
    }
    const body = init?.body as Uint8Array;
    this.slices.push({ address, method: String(init?.method), bytes: Uint8Array.from(body) });
    if (this.refuseSlices) throw new TypeError("Load failed");
    this.received += body.length;
    const envelope =
      this.received < this.expected ? { upload: this.address() } : this.answer(this.received);
    return new Response(JSON.stringify(envelope), { status: 200 });
  }

  private address(): string {
    const address = `${UPLOAD}${this.next++}`;
    this.given.push(address);
    return address;
  }
}

const host = new FakeHost();
let internals: BridgeInternals;

function patterned(size: number): Uint8Array {
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i++) bytes[i] = (i * 31 + (i >> 11)) & 255;
  return bytes;
}

function base64(bytes: Uint8Array): string {
  return Buffer.from(bytes).toString("base64");
}

// Whether the slices, one after the other, are exactly `bytes` (compared as buffers: a deep
// comparison of megabytes takes the test runner minutes).
function sentExactly(slices: Slice[], bytes: Uint8Array): boolean {
  return Buffer.concat(slices.map((slice) => slice.bytes)).equals(Buffer.from(bytes));
}

beforeAll(() => {
  const win = window as unknown as Record<string, unknown>;
  win.webkit = { messageHandlers: { korvane: { postMessage: (text: string) => host.post(text) } } };
  win.fetch = (address: string, init?: RequestInit) => host.fetch(address, init);
  const source = readFileSync(SCRIPT, "utf8")
    .replace("__INVOKE_KEY_MARKER__", JSON.stringify("test-key"))
    .replace("__LABELS_MARKER__", JSON.stringify({ window: "main", webview: "main" }));
  new Function(source)();
  internals = win.__KORVANE_INTERNALS__ as BridgeInternals;
});

beforeEach(() => {
  host.messages = [];
  host.slices = [];
  host.given = [];
  host.answer = () => ({ ok: null });
  host.announce = () => null;
  host.refuseSlices = false;
});

describe("byte arguments", () => {
  it.each([0, 1, 64 * KiB - 1, 64 * KiB])("%i bytes travel inline as base64", async (size) => {
    const bytes = patterned(size);
    await internals.invoke("plugin:probe|measure", bytes);
    expect(host.messages).toEqual([
      { key: "test-key", cmd: "plugin:probe|measure", bytes: base64(bytes) },
    ]);
    expect(host.slices).toHaveLength(0);
  });

  it.each([
    [64 * KiB + 1, 1],
    [MiB - 1, 1],
    [MiB, 1],
    [MiB + 1, 2],
    [2 * MiB + 3, 3],
  ])("%i bytes follow the call as %i raw slices, none in the message", async (size, count) => {
    const bytes = patterned(size);
    host.answer = (received) => ({ ok: received });
    const answer = await internals.invoke("plugin:fs|write_file", bytes, {
      headers: { path: "/tmp/x" },
    });
    expect(answer).toBe(size);
    expect(host.messages).toEqual([
      { key: "test-key", cmd: "plugin:fs|write_file", upload: size, headers: { path: "/tmp/x" } },
    ]);
    expect(host.slices.map((slice) => slice.method)).toEqual(Array(count).fill("POST"));
    // Each slice goes to the address the host gave after the one before.
    expect(host.slices.map((slice) => slice.address)).toEqual(host.given);
    expect(host.slices.every((slice) => slice.bytes.length <= MiB)).toBe(true);
    expect(sentExactly(host.slices, bytes)).toBe(true);
  });

  it.each<[string, (whole: Uint8Array) => unknown, (whole: Uint8Array) => Uint8Array]>([
    [
      "a view into a larger buffer",
      (w) => w.subarray(7, 7 + 100 * KiB),
      (w) => w.subarray(7, 7 + 100 * KiB),
    ],
    ["an ArrayBuffer", (w) => w.buffer, (w) => w],
    ["a DataView", (w) => new DataView(w.buffer, 3, 90 * KiB), (w) => w.subarray(3, 3 + 90 * KiB)],
    [
      "an array of numbers",
      (w) => Array.from(w.subarray(0, 70 * KiB)),
      (w) => w.subarray(0, 70 * KiB),
    ],
  ])("%s is sent as exactly its bytes", async (_, argument, expected) => {
    const whole = patterned(200 * KiB);
    await internals.invoke("plugin:probe|measure", argument(whole) as Uint8Array);
    expect(sentExactly(host.slices, expected(whole))).toBe(true);
  });

  it("sends the bytes as they were at the call, whatever the caller changes afterwards", async () => {
    const bytes = patterned(3 * MiB);
    const expected = bytes.slice();
    const pending = internals.invoke("plugin:probe|measure", bytes);
    bytes.fill(0);
    await pending;
    expect(sentExactly(host.slices, expected)).toBe(true);
  });

  it("leaves other arguments in the message, however large", async () => {
    const text = "x".repeat(200 * KiB);
    await internals.invoke("plugin:probe|echo", { text });
    expect(host.messages).toEqual([{ key: "test-key", cmd: "plugin:probe|echo", args: { text } }]);
    expect(host.slices).toHaveLength(0);
  });
});

describe("the answer of an uploaded call", () => {
  const large = () => patterned(MiB + 1);

  it.each<[string, Envelope, unknown]>([
    ["a value", { ok: { size: 3 } }, { size: 3 }],
    [
      "an error text, exactly",
      { err: "forbidden path: /etc/x" },
      "rejected: forbidden path: /etc/x",
    ],
  ])("the last slice's answer gives the call %s", async (_, envelope, expected) => {
    host.answer = () => envelope;
    const settled = await internals.invoke("plugin:fs|write_file", large()).then(
      (value) => value,
      (error) => `rejected: ${String(error)}`,
    );
    expect(settled).toEqual(expected);
  });

  it("a byte answer is fetched from where the last slice's answer says", async () => {
    host.answer = () => ({ fetch: "korvane://localhost/__korvane_reply/ab" });
    const answer = await internals.invoke("plugin:probe|reverse", large());
    expect(new Uint8Array(answer as ArrayBuffer)).toEqual(new Uint8Array([9, 8, 7]));
  });

  it("a refused call sends none of its bytes and keeps the refusal's text", async () => {
    host.announce = () => ({ err: "Command plugin:window|show not allowed by ACL" });
    await expect(internals.invoke("plugin:window|show", large())).rejects.toBe(
      "Command plugin:window|show not allowed by ACL",
    );
    expect(host.slices).toHaveLength(0);
  });

  it("a slice the host does not take ends the call with the bridge's text", async () => {
    host.refuseSlices = true;
    await expect(internals.invoke("plugin:fs|write_file", large())).rejects.toBe(
      "the call's bytes could not be sent",
    );
    expect(host.slices).toHaveLength(1);
  });
});
