// Put first into the real page's head for the benchmark only. Reports the wall-clock time of the
// first frame that shows the page's content (text inside the page's root, with every style sheet
// of the page loaded), and of the first frame after the page's script has rendered the root itself
// (no element of the page's built-in first screen is left).
(() => {
  const reported = { content: false, rendered: false };

  function stylesLoaded() {
    for (const link of document.querySelectorAll('link[rel="stylesheet"]')) {
      if (!link.sheet) return false;
    }
    return true;
  }

  async function runnerPort() {
    const port = new URLSearchParams(location.search).get("port");
    if (port || !window.__KORVANE__) return port;
    const home = await window.__KORVANE__.core.invoke("plugin:path|resolve_directory", {
      directory: 21,
    });
    return /harness-(\d+)/.exec(home)[1];
  }

  function report(kind, ms) {
    void runnerPort().then((port) => fetch(`http://127.0.0.1:${port}/${kind}?ms=${ms}`));
  }

  function frame() {
    const now = performance.timeOrigin + performance.now();
    const root = document.getElementById("root");
    const text = root ? root.innerText.trim() : "";
    if (text !== "" && stylesLoaded()) {
      if (!reported.content) {
        reported.content = true;
        report("frame", now);
      }
      if (!root.querySelector("[data-first-screen]")) {
        reported.rendered = true;
        report("rendered", now);
      }
    }
    if (!reported.rendered) requestAnimationFrame(frame);
  }

  requestAnimationFrame(frame);
})();
