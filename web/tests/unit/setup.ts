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

// The update dialog is loaded on demand; its first load in a test run transforms the UI library.
configure({ asyncUtilTimeout: 5000 });
