// Asks the benchmark runner for its next order and carries it out through the bridge, then
// reports what it saw: a file read (as bytes, or as text: its size and first and last bytes), an
// event emitted to the page's own listener (the size of the payload that arrived), or a file
// written (when the call began and ended, and the SHA-256 of the bytes written, which the runner
// checks against the file). Nothing is kept from one round to the next but the bytes a write sends.
(async () => {
  const { core, event, fs } = window.__KORVANE__;
  const invoke = core.invoke;
  const home = await invoke("plugin:path|resolve_directory", { directory: 21 });
  const port = /harness-(\d+)/.exec(home)[1];
  const base = `http://127.0.0.1:${port}`;
  const next = async () => (await fetch(base + "/next")).json();
  const report = (what) => fetch(base + "/report", { method: "POST", body: JSON.stringify(what) });

  let delivered = null;
  await event.listen("bench-payload", (e) => delivered && delivered(e.payload));

  let written = null;
  const bytesToWrite = async (size) => {
    if (!written || written.bytes.length !== size) {
      const bytes = new Uint8Array(size);
      for (let i = 0; i < size; i += 65536) crypto.getRandomValues(bytes.subarray(i, i + 65536));
      const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
      written = { bytes, sha256: Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("") };
    }
    return written;
  };

  async function read(order) {
    if (order.text) {
      const text = await invoke("plugin:fs|read_text_file", { path: order.path });
      return { size: text.length, first: text.charCodeAt(0), last: text.charCodeAt(text.length - 1) };
    }
    const bytes = new Uint8Array(await invoke("plugin:fs|read_file", { path: order.path }));
    return { size: bytes.length, first: bytes[0], last: bytes[bytes.length - 1] };
  }

  async function emit(order) {
    const arrived = new Promise((resolve) => (delivered = resolve));
    await event.emit("bench-payload", "x".repeat(order.size));
    const payload = await arrived;
    delivered = null;
    return { size: payload.length };
  }

  async function write(order) {
    const { bytes, sha256 } = await bytesToWrite(order.size);
    const started = performance.now();
    await fs.writeFile(order.path, bytes);
    const ended = performance.now();
    // On the wall clock too, so that the runner sets the probe's figures against the call itself.
    const wall = (at) => performance.timeOrigin + at;
    return { ms: ended - started, sha256, from: wall(started), to: wall(ended) };
  }

  // The exit is ordered while a write is on its way: it must not wait for the write.
  async function writeThenExit(order) {
    const { bytes } = await bytesToWrite(order.size);
    fs.writeFile(order.path, bytes).catch(() => {});
    await report({ exiting: true });
    return invoke("plugin:process|exit", { code: 0 });
  }

  const carry = { read, emit, write };
  for (;;) {
    const order = await next();
    if (order.do === "exit") return invoke("plugin:process|exit", { code: 0 });
    if (order.do === "write-then-exit") return writeThenExit(order);
    if (!carry[order.do]) continue;
    let seen;
    try {
      seen = await carry[order.do](order);
    } catch (error) {
      seen = { error: String(error) };
    }
    await report(seen);
  }
})();
