import { APP_VERSION } from "./appVersion";

// Closes with these codes end the session on purpose (4001: signed in elsewhere, 4002: no
// session); reconnecting would only be refused again.
export const SESSION_END_CODES: ReadonlySet<number> = new Set([4001, 4002, 4003, 4004]);
export const FIRST_RETRY_MS = 1000;
export const LONGEST_RETRY_MS = 30_000;
// A socket counts as working once it has stayed open this long or carried a session message;
// only then does the delay start over. A server that accepts and drops every socket, or sends
// "version-mismatch" and drops it, is redialled no faster than the doubling allows, and so are
// the update checks that each such message starts. As long as the longest delay, so that a
// server dropping each socket later than that is still dialled at most once in 30 s.
export const PROVEN_OPEN_MS = LONGEST_RETRY_MS;
const SESSION_MESSAGE_TYPES: ReadonlySet<unknown> = new Set(["initMessage", "req-res", "pub-sub"]);

export type SocketStatus = "connecting" | "open" | "ended";

export function sessionSocketUrl(host: { protocol: string; host: string }): string {
  const scheme = host.protocol === "https:" ? "wss:" : "ws:";
  return `${scheme}//${host.host}/ws?${new URLSearchParams({ v: APP_VERSION }).toString()}`;
}

export interface SessionSocketEvents {
  onMessage(data: unknown): void;
  onStatus(status: SocketStatus, closeCode?: number): void;
}

type SocketFactory = (url: string) => WebSocket;

// The session channel: one socket at a time, reopened after an unexpected close with a delay
// that starts at 1 s and doubles up to 30 s (reset once a socket has proved itself).
export class SessionSocket {
  private socket: WebSocket | undefined;
  private retryTimer: ReturnType<typeof setTimeout> | undefined;
  private provenTimer: ReturnType<typeof setTimeout> | undefined;
  private nextDelay = FIRST_RETRY_MS;
  private stopped = false;

  constructor(
    private readonly url: string,
    private readonly events: SessionSocketEvents,
    private readonly makeSocket: SocketFactory = (address) => new WebSocket(address),
  ) {}

  start(): void {
    this.stopped = false;
    this.connect();
  }

  stop(): void {
    this.stopped = true;
    if (this.retryTimer !== undefined) clearTimeout(this.retryTimer);
    this.retryTimer = undefined;
    this.stopProvenTimer();
    const socket = this.socket;
    this.socket = undefined;
    socket?.close();
  }

  private connect(): void {
    this.events.onStatus("connecting");
    let socket: WebSocket;
    try {
      socket = this.makeSocket(this.url);
    } catch {
      this.scheduleRetry();
      return;
    }
    this.socket = socket;
    socket.onopen = () => {
      if (this.socket !== socket) return;
      this.stopProvenTimer();
      this.provenTimer = setTimeout(() => {
        this.provenTimer = undefined;
        if (this.socket === socket) this.nextDelay = FIRST_RETRY_MS;
      }, PROVEN_OPEN_MS);
      this.events.onStatus("open");
    };
    socket.onmessage = (message: MessageEvent) => {
      if (this.socket !== socket) return;
      const parsed = parseMessage(message.data);
      if (isSessionMessage(parsed)) this.nextDelay = FIRST_RETRY_MS;
      this.events.onMessage(parsed);
    };
    socket.onclose = (closed: CloseEvent) => {
      if (this.socket !== socket) return;
      this.socket = undefined;
      this.stopProvenTimer();
      if (SESSION_END_CODES.has(closed.code)) {
        this.events.onStatus("ended", closed.code);
        return;
      }
      this.scheduleRetry();
    };
  }

  private stopProvenTimer(): void {
    if (this.provenTimer !== undefined) clearTimeout(this.provenTimer);
    this.provenTimer = undefined;
  }

  private scheduleRetry(): void {
    if (this.stopped) return;
    const delay = this.nextDelay;
    this.nextDelay = Math.min(delay * 2, LONGEST_RETRY_MS);
    this.events.onStatus("connecting");
    this.retryTimer = setTimeout(() => {
      this.retryTimer = undefined;
      if (!this.stopped) this.connect();
    }, delay);
  }
}

function isSessionMessage(message: unknown): boolean {
  if (message === null || typeof message !== "object") return false;
  return SESSION_MESSAGE_TYPES.has((message as { type?: unknown }).type);
}

function parseMessage(data: unknown): unknown {
  if (typeof data !== "string") return undefined;
  try {
    return JSON.parse(data);
  } catch {
    return undefined;
  }
}
