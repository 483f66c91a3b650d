import { useEffect, useState, type ReactNode } from "react";
import { FullScreenMessage } from "./GlobalLoaderView";

export const SINGLE_SESSION_CHANNEL = "single-session";
// How long a new tab waits for a tab that already holds the session to speak up.
export const HOLDER_ANSWER_WAIT_MS = 300;

type GuardState = "settling" | "holding" | "elsewhere";

interface GuardMessage {
  type: "is-anyone-holding" | "holding";
}

// Lets only one open tab hold a session: a new tab asks on the channel and stands back when a
// holder answers.
export function SingleTabGuard({ children }: { children: ReactNode }) {
  const [state, setState] = useState<GuardState>(() =>
    typeof BroadcastChannel === "undefined" ? "holding" : "settling",
  );

  useEffect(() => {
    if (typeof BroadcastChannel === "undefined") return;
    const channel = new BroadcastChannel(SINGLE_SESSION_CHANNEL);
    let current: GuardState = "settling";
    const settle = (next: GuardState) => {
      current = next;
      setState(next);
    };
    channel.onmessage = (event: MessageEvent<GuardMessage>) => {
      const type = event.data?.type;
      if (type === "is-anyone-holding" && current === "holding") {
        channel.postMessage({ type: "holding" } satisfies GuardMessage);
      } else if (type === "holding" && current === "settling") {
        settle("elsewhere");
      }
    };
    channel.postMessage({ type: "is-anyone-holding" } satisfies GuardMessage);
    const timer = setTimeout(() => {
      if (current === "settling") settle("holding");
    }, HOLDER_ANSWER_WAIT_MS);
    return () => {
      clearTimeout(timer);
      channel.close();
    };
  }, []);

  if (state === "settling") return <FullScreenMessage message="Setting Up Environment" busy />;
  if (state === "elsewhere") {
    return <FullScreenMessage message="Korvane is already open in another tab." />;
  }
  return <>{children}</>;
}
