import { afterEach, describe, expect, it } from "vitest";
import { detectDesktopShell } from "./globals";

const win = window as unknown as Record<string, unknown>;
const NAMES = ["__KORVANE_INTERNALS__", "__KORVANE__", "__KORVANE_METADATA__"];

describe("detectDesktopShell", () => {
  afterEach(() => NAMES.forEach((name) => delete win[name]));

  it.each<[string, Record<string, unknown>, boolean]>([
    ["no globals", {}, false],
    ["the internal object", { __KORVANE_INTERNALS__: {} }, true],
    ["the internal property even when undefined", { __KORVANE_INTERNALS__: undefined }, true],
    ["the public object", { __KORVANE__: {} }, true],
    ["the public property even when null", { __KORVANE__: null }, true],
    ["metadata set", { __KORVANE_METADATA__: { currentWindow: { label: "main" } } }, true],
    ["metadata null", { __KORVANE_METADATA__: null }, false],
    ["metadata false", { __KORVANE_METADATA__: false }, false],
  ])("%s: %s", (_, globals, expected) => {
    Object.assign(win, globals);
    expect(detectDesktopShell()).toBe(expected);
  });
});
