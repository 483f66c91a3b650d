import { WebSocketServer, type WebSocket as PeerSocket } from "ws";

// A session server of the test's own on loopback: every socket that connects to /ws is handed
// to the test's handler, which sends and closes as the server under test would.
export interface SessionPeer {
  url: string;
  sockets: PeerSocket[];
  close(): Promise<void>;
}

export async function startSessionPeer(
  onConnection: (socket: PeerSocket, index: number) => void,
): Promise<SessionPeer> {
  const server = new WebSocketServer({ host: "127.0.0.1", port: 0, path: "/ws" });
  await new Promise<void>((resolve, reject) => {
    server.once("listening", resolve);
    server.once("error", reject);
  });
  const sockets: PeerSocket[] = [];
  server.on("connection", (socket) => {
    sockets.push(socket);
    onConnection(socket, sockets.length - 1);
  });
  const address = server.address();
  if (address === null || typeof address === "string") throw new Error("no loopback port");
  return {
    url: `ws://127.0.0.1:${address.port}/ws?v=1.1.59`,
    sockets,
    close: () =>
      new Promise<void>((resolve) => {
        for (const socket of sockets) socket.terminate();
        server.close(() => resolve());
      }),
  };
}
