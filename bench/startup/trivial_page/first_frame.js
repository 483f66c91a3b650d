// Reports the wall-clock time of the page's first frame to the benchmark runner. The time is
// taken first; finding the runner's port (through the bridge in our program) comes after.
requestAnimationFrame(() => {
  const firstFrameMs = performance.timeOrigin + performance.now();
  (async () => {
    let port = new URLSearchParams(location.search).get("port");
    if (!port && window.__KORVANE__) {
      const home = await window.__KORVANE__.core.invoke("plugin:path|resolve_directory", {
        directory: 21,
      });
      port = /harness-(\d+)/.exec(home)[1];
    }
    await fetch(`http://127.0.0.1:${port}/frame?ms=${firstFrameMs}`);
  })();
});
