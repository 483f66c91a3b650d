// Driven by the window-test harness: finds the harness's loopback port in the home directory's
// name, then asks it what to do until told to stop, reporting what it saw.
(async () => {
  "use strict";
  const bridge = window.__KORVANE__;
  const invoke = bridge.core.invoke;
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  const home = await invoke("plugin:path|resolve_directory", { directory: 21 });
  const port = /harness-(\d+)/.exec(home)[1];
  const base = `http://127.0.0.1:${port}`;
  const get = async (path) => (await fetch(base + path)).json();
  const report = (what) => fetch(base + "/report", { method: "POST", body: JSON.stringify(what) });

  const settle = async (call) => {
    try {
      return { resolved: await call() };
    } catch (error) {
      return { rejected: error };
    }
  };

  const bridgeChecks = async () => ({
    platform_key: await settle(() => invoke("get_platform_key")),
    platform_key_with_args: await settle(() => invoke("get_platform_key", { any: 1 })),
    device_identity: await settle(() => invoke("get_device_identity")),
    wrong_case: await settle(() => invoke("Get_platform_key")),
    trailing_blank: await settle(() => invoke("get_platform_key ")),
    one_letter_short: await settle(() => invoke("get_platform_ke")),
    manifest_without_url: await settle(() => invoke("fetch_update_manifest", {})),
    manifest_url_undefined: await settle(() => invoke("fetch_update_manifest", { url: undefined })),
    manifest_url_number: await settle(() => invoke("fetch_update_manifest", { url: 5 })),
    manifest_url_null: await settle(() => invoke("fetch_update_manifest", { url: null })),
    manifest_url_array: await settle(() => invoke("fetch_update_manifest", { url: ["x"] })),
    installer_without_filename: await settle(() =>
      invoke("download_and_run_installer", { url: "https://127.0.0.1:1/x", signature: 7 }),
    ),
    installer_bytes: await settle(() =>
      invoke("download_and_run_installer", new Uint8Array([1, 2, 3])),
    ),
    manifest_from_harness: await settle(() =>
      invoke("fetch_update_manifest", { url: base + "/manifest", extra: true }),
    ),
    // Two at once: each runs to its end and gets its own answer.
    installers_at_once: await Promise.all(
      ["one.run", "two.run"].map((filename) =>
        settle(() =>
          invoke("download_and_run_installer", {
            url: `http://127.0.0.1:${port}/missing/${filename}`,
            filename,
            signature: "",
          }),
        ),
      ),
    ),
  });

  // Built in a loop. The page's own JSON writer stops at some tens of thousands of levels, so
  // a call built by the bridge goes that deep and no deeper; text posted by hand may go deeper.
  const nested = (depth) => {
    let value = 0;
    for (let i = 0; i < depth; ++i) value = [value];
    return value;
  };
  const depthOf = (value) => {
    let depth = 0;
    for (; Array.isArray(value); value = value[0]) ++depth;
    return depth;
  };

  const nestingChecks = async () => {
    let hear;
    const heard = new Promise((resolve) => (hear = resolve));
    await bridge.event.listen("nested", (e) => hear(depthOf(e.payload)));
    const shallow = await settle(() =>
      invoke("plugin:event|emit", { event: "nested", payload: nested(100) }),
    );
    const post = window.webkit.messageHandlers.korvane.postMessage.bind(
      window.webkit.messageHandlers.korvane,
    );
    const million = 1000000;
    const text = `{"key":"","cmd":"plugin:event|emit","args":{"event":"nested","payload":${
      "[".repeat(million)}${"]".repeat(million)}}}`;
    return {
      deep_emit: await settle(() =>
        invoke("plugin:event|emit", { event: "nested", payload: nested(30000) }),
      ),
      after_deep_emit: await settle(() => invoke("get_platform_key")),
      posted_million: await settle(() => post(text).then((reply) => JSON.parse(reply).err)),
      after_posted_million: await settle(() => invoke("get_platform_key")),
      shallow_emit: shallow,
      shallow_payload_depth: await heard,
    };
  };

  const measure = async () => ({
    inner_width: window.innerWidth,
    device_pixel_ratio: window.devicePixelRatio,
    window_inner_size: await invoke("plugin:window|inner_size"),
    scale_factor: await invoke("plugin:window|scale_factor"),
  });

  await get("/hello");
  for (let step = 0; step < 3000; ++step) {
    const order = await get("/next");
    if (order.do === "wait") await sleep(100);
    else if (order.do === "bridge") await report(await bridgeChecks());
    else if (order.do === "nesting") await report(await nestingChecks());
    else if (order.do === "measure") await report(await measure());
    else if (order.do === "exit") await invoke("plugin:process|exit", { code: order.code });
    else if (order.do === "restart") await invoke("plugin:process|restart", {});
    else if (order.do === "store-and-restart") {
      localStorage.setItem(order.key, order.value);
      await invoke("plugin:process|restart", {});
    } else if (order.do === "recall") await report({ value: localStorage.getItem(order.key) });
    else if (order.do === "stop") return;
  }
})().catch((error) => {
  document.body.textContent = "driver failed: " + error;
});
