// Runs in the page before its own scripts: the desktop shell's bridge globals, answering the
// update client with a manifest that is newer but has no build for this platform. Calls are
// kept in window.__bridgeCalls for the test to read.
export function installFakeBridge() {
  const calls = [];
  window.__bridgeCalls = calls;
  const answers = {
    "plugin:app|version": () => "1.1.59",
    "plugin:updater|check": () => null,
    fetch_update_manifest: () =>
      JSON.stringify({
        version: "1.2.0",
        notes:
          "Faster lists and a calmer inbox.\n  - indented line kept as written\n<b>not bold</b>",
        platforms: { "windows-x86_64": { url: "https://dl.invalid/k.exe", signature: "c2ln" } },
      }),
    get_platform_key: () => "linux-x86_64",
    "plugin:opener|open_url": () => null,
    "plugin:process|exit": () => null,
  };
  window.__KORVANE_INTERNALS__ = {
    invoke: async (cmd, args) => {
      calls.push({ cmd, args: args ?? {} });
      if (!(cmd in answers)) throw `Command ${cmd} not found`;
      return answers[cmd](args);
    },
    transformCallback: () => 0,
    unregisterCallback: () => {},
  };
  window.__KORVANE__ = { core: {} };
  window.__KORVANE_METADATA__ = { currentWindow: { label: "main" } };
}
