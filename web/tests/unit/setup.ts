import { configure } from "@testing-library/react";

// jsdom has no CSS.escape, which the UI library's modal uses; real engines have it.
if (typeof globalThis.CSS === "undefined" || typeof globalThis.CSS.escape !== "function") {
  const escape = (value: string) =>
    String(value).replace(/[^a-zA-Z0-9_\u00A0-\uFFFF-]/g, (character) => `\\${character}`);
  Object.defineProperty(globalThis, "CSS", {
    value: { ...globalThis.CSS, escape },
    configurable: true,
  });
}

// Waits on what the page shows end when it shows it; this is only their safety net, wide enough
// for a busy machine, where a render takes many times as long as on an idle one. Tests load what
// the page loads on demand before they wait, so the net need not cover a first load.
configure({ asyncUtilTimeout: 15_000 });
