// Asks the benchmark runner for the next file, reads it through the bridge (as bytes, or as text),
// checks its size and first and last bytes, and reports; the contents are dropped before the next
// round.
(async () => {
  const invoke = window.__KORVANE__.core.invoke;
  const home = await invoke("plugin:path|resolve_directory", { directory: 21 });
  const port = /harness-(\d+)/.exec(home)[1];
  const base = `http://127.0.0.1:${port}`;
  const next = async () => (await fetch(base + "/next")).json();
  const report = (what) => fetch(base + "/report", { method: "POST", body: JSON.stringify(what) });
  for (;;) {
    const order = await next();
    if (order.do === "exit") return invoke("plugin:process|exit", { code: 0 });
    if (order.do !== "read") continue;
    let seen;
    try {
      if (order.text) {
        const text = await invoke("plugin:fs|read_text_file", { path: order.path });
        const last = text.charCodeAt(text.length - 1);
        seen = { size: text.length, first: text.charCodeAt(0), last };
      } else {
        const buffer = await invoke("plugin:fs|read_file", { path: order.path });
        const bytes = new Uint8Array(buffer);
        seen = { size: bytes.length, first: bytes[0], last: bytes[bytes.length - 1] };
      }
    } catch (error) {
      seen = { error: String(error) };
    }
    await report(seen);
  }
})();
