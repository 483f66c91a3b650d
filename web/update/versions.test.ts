import { describe, expect, it } from "vitest";
import { isNewerVersion, isOlderVersion } from "./versions";

describe("isOlderVersion", () => {
  it.each([
    ["1.1.59", "1.1.60", true],
    ["1.1.59", "1.1.59", false],
    ["1.1.59", "1.1.59.0", false],
    ["1.1.59", "1.1.59.1", true],
    ["1.1.59", "1.1.6", false],
    ["1.10", "1.9", false],
    ["1.1.59", "1.2", true],
    ["1.1.59", "2", true],
    ["1.1.59", "1.1.60-beta", true],
    ["1.1.59", "v2.0.0", false],
    ["", "9.9", false],
    ["1.1.59", "", false],
    ["0", "", false],
    ["-1", "", true],
    ["1.1.59", " 1.1.60", true],
    ["1.1.59", "1. 1.60", true],
    ["1.1.59", "1.+1.60", true],
    ["1.1.59", "1.-1.60", false],
    ["1.1.59", "1..60", false],
    ["1.1.59", "1.1.60x9", true],
    ["1.1.59", "junk", false],
  ])("%j against %j is %s", (a, b, expected) => {
    expect(isOlderVersion(a, b)).toBe(expected);
  });

  it("treats an absent first version as never older", () => {
    expect(isOlderVersion(undefined, "9")).toBe(false);
    expect(isOlderVersion(null, "9")).toBe(false);
  });
});

describe("isNewerVersion", () => {
  it.each([
    ["1.2.0-beta", "1.2.0", false],
    ["1.10.0", "1.9.9", true],
    ["1.2", "1.2.0", false],
    ["1.2.1", "1.2", true],
    ["v1.2.0", "0.3", false],
    ["2.0.0", "", true],
    ["", "0", false],
  ])("%j against %j is %s", (a, b, expected) => {
    expect(isNewerVersion(a, b)).toBe(expected);
  });
});
