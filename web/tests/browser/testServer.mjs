// A loopback HTTP server for the browser tests: the built page's files, a test service worker,
// a few API answers and a minimal session socket. Every answer is counted so that the tests can
// tell how often the page was loaded.
import { createHash } from "node:crypto";
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize, sep } from "node:path";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".json": "application/json",
  ".webmanifest": "application/manifest+json",
};

const TEST_WORKER = "self.addEventListener('install', () => self.skipWaiting());\n";
const WS_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

function textFrame(text) {
  const payload = Buffer.from(text);
  if (payload.length >= 126) throw new Error("test frames stay short");
  return Buffer.concat([Buffer.from([0x81, payload.length]), payload]);
}

export async function startTestServer(distDir) {
  const hits = new Map();
  const state = {
    hits,
    // Replies to /api/newer are held until this many have arrived, so they come back together.
    newerBatch: 3,
    waitingNewer: [],
    // Messages sent to the next session socket that connects, then cleared.
    nextSocketMessages: [],
    // The next HTML file served stops after this text for this long before the rest follows, as
    // a parser that yields there sees it ({ after, ms }), then cleared.
    nextHtmlPause: null,
    sockets: new Set(),
  };
  const count = (path) => hits.set(path, (hits.get(path) ?? 0) + 1);
  const pauseTimers = new Set();

  function sendInTwoParts(response, headers, body, { after, ms }) {
    const text = body.toString();
    const at = text.indexOf(after);
    if (at < 0 || text.indexOf(after, at + 1) >= 0) {
      response.writeHead(500).end(`the HTML has no single ${JSON.stringify(after)} to pause after`);
      return;
    }
    response.writeHead(200, headers).write(text.slice(0, at + after.length));
    const timer = setTimeout(() => {
      pauseTimers.delete(timer);
      if (!response.destroyed) response.end(text.slice(at + after.length));
    }, ms);
    pauseTimers.add(timer);
  }

  const server = createServer(async (request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    count(url.pathname);
    if (url.pathname === "/sw.js") {
      response.writeHead(200, { "content-type": TYPES[".js"], "cache-control": "no-store" });
      response.end(TEST_WORKER);
      return;
    }
    if (url.pathname === "/api/newer") {
      state.waitingNewer.push(response);
      if (state.waitingNewer.length >= state.newerBatch) {
        for (const held of state.waitingNewer.splice(0)) {
          held.writeHead(200, { "content-type": TYPES[".json"], "x-app-version": "9.9.9" });
          held.end(JSON.stringify({ success: true }));
        }
      }
      return;
    }
    let file = join(distDir, "index.html");
    try {
      const relative = normalize(decodeURIComponent(url.pathname)).replace(/^([/\\])+/, "");
      const named = join(distDir, relative);
      if (named.startsWith(distDir + sep) && extname(named) !== "") file = named;
    } catch {
      // An address that is no file name (a broken escape) is one of the page's own routes.
    }
    try {
      const body = await readFile(file);
      const headers = {
        "content-type": TYPES[extname(file)] ?? "application/octet-stream",
        "cache-control": "no-store",
      };
      const pause = extname(file) === ".html" ? state.nextHtmlPause : null;
      if (pause === null) {
        response.writeHead(200, headers).end(body);
      } else {
        state.nextHtmlPause = null;
        sendInTwoParts(response, headers, body, pause);
      }
    } catch {
      response.writeHead(404).end();
    }
  });

  server.on("upgrade", (request, socket) => {
    const url = new URL(request.url, "http://127.0.0.1");
    count(`ws:${url.pathname}${url.search}`);
    const key = request.headers["sec-websocket-key"];
    if (url.pathname !== "/ws" || typeof key !== "string") {
      socket.destroy();
      return;
    }
    const accept = createHash("sha1")
      .update(key + WS_GUID)
      .digest("base64");
    socket.write(
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" +
        `Sec-WebSocket-Accept: ${accept}\r\n\r\n`,
    );
    state.sockets.add(socket);
    socket.on("close", () => state.sockets.delete(socket));
    socket.on("error", () => socket.destroy());
    for (const message of state.nextSocketMessages.splice(0)) socket.write(textFrame(message));
  });

  const connections = new Set();
  server.on("connection", (connection) => {
    connections.add(connection);
    connection.on("close", () => connections.delete(connection));
  });

  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    state,
    hitsOf: (path) => hits.get(path) ?? 0,
    close: () =>
      new Promise((resolve) => {
        for (const timer of pauseTimers) clearTimeout(timer);
        for (const connection of connections) connection.destroy();
        server.close(() => resolve());
      }),
  };
}
