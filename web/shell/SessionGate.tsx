import { useEffect, useState } from "react";
import { apiHost } from "./apiHost";
import { FullScreenMessage } from "./GlobalLoaderView";
import { handleSessionMessage } from "./sessionMessages";
import { SessionSocket, sessionSocketUrl, type SocketStatus } from "./sessionSocket";

// Holds the session socket for the main application. Until a session exists it shows a calm
// waiting state.
export function SessionGate() {
  const [status, setStatus] = useState<SocketStatus>("connecting");

  useEffect(() => {
    const socket = new SessionSocket(sessionSocketUrl(apiHost), {
      onMessage: handleSessionMessage,
      onStatus: (next) => setStatus(next),
    });
    socket.start();
    return () => socket.stop();
  }, []);

  return <FullScreenMessage message={status === "ended" ? "Signed out" : "Connecting…"} />;
}
