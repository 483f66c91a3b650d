// The page's entry to the bridge: calls by name and progress channels.
import { bridgeWindow, type BridgeChannel } from "./globals";

function internals() {
  const bridge = bridgeWindow()?.__KORVANE_INTERNALS__;
  if (!bridge) throw new Error("the desktop bridge is not available");
  return bridge;
}

// Host commands go by bare name, service operations as "plugin:<service>|<op>".
export async function invoke<T = unknown>(
  cmd: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  return (await internals().invoke(cmd, args)) as T;
}

// A channel passed as an argument value; the host's sends arrive at onmessage in order.
export function createChannel<T>(onMessage: (message: T) => void): BridgeChannel {
  const ChannelClass = bridgeWindow()?.__KORVANE__?.core?.Channel;
  if (!ChannelClass) throw new Error("the desktop bridge offers no channels");
  const channel = new ChannelClass();
  channel.onmessage = (message) => onMessage(message as T);
  return channel;
}
