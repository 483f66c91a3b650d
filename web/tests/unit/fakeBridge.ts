// A stand-in for the desktop shell's bridge globals, answering calls from a table of handlers.
// Unknown names reject with the host's own not-found text.

export type BridgeHandler = (args: Record<string, unknown>) => unknown;

export interface FakeChannel {
  onmessage: (message: unknown) => void;
}

export interface FakeBridge {
  calls: { cmd: string; args: Record<string, unknown> }[];
  handlers: Record<string, BridgeHandler>;
  names(): string[];
  remove(): void;
}

export function installFakeBridge(handlers: Record<string, BridgeHandler> = {}): FakeBridge {
  const bridge: FakeBridge = {
    calls: [],
    handlers,
    names: () => bridge.calls.map((call) => call.cmd),
    remove: () => {
      const win = window as unknown as Record<string, unknown>;
      delete win.__KORVANE_INTERNALS__;
      delete win.__KORVANE__;
      delete win.__KORVANE_METADATA__;
    },
  };
  class Channel implements FakeChannel {
    onmessage: (message: unknown) => void = () => {};
  }
  const win = window as unknown as Record<string, unknown>;
  win.__KORVANE_INTERNALS__ = {
    invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
      bridge.calls.push({ cmd, args });
      const handler = bridge.handlers[cmd];
      if (!handler) throw `Command ${cmd} not found`;
      return handler(args);
    },
    transformCallback: () => 0,
    unregisterCallback: () => {},
  };
  win.__KORVANE__ = { core: { Channel } };
  win.__KORVANE_METADATA__ = { currentWindow: { label: "main" } };
  return bridge;
}
