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
    ["1.007", "1.7", false],
    ["1.7", "1.007", false],
    ["1.0007", "1.10", true],
    ["-0", "0", false],
    ["-000", "+0", false],
    ["1.-7", "1.-007", false],
    ["1.-8", "1.-7", true],
    ["1.-7", "1.0", true],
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
    ["1.010", "1.9", true],
    ["1.09", "1.10", false],
  ])("%j against %j is %s", (a, b, expected) => {
    expect(isNewerVersion(a, b)).toBe(expected);
  });
});

// Pieces too long for a JavaScript number: past 2^53 the last digits are lost, and from 309
// digits on the number reads as Infinity. Either would make different versions compare equal.
describe("pieces longer than a number holds", () => {
  const past253 = "9007199254740993";
  const at253 = "9007199254740992";
  const nines309 = "9".repeat(309);
  const nines308Then8 = `${"9".repeat(308)}8`;

  it.each([
    ["2^53 + 1 against 2^53", `1.${past253}`, `1.${at253}`, "newer"],
    ["-(2^53 + 1) against -2^53", `-${past253}`, `-${at253}`, "older"],
    ["2^53 with leading zeros against 2^53 + 1", `1.000${at253}`, `1.${past253}`, "older"],
    ["309 nines against 308 nines and an 8", `1.${nines309}`, `1.${nines308Then8}`, "newer"],
    ["309 nines against 1 and 309 nines", `1.${nines309}`, `1.1${nines309}`, "older"],
    ["309 nines against itself", `1.${nines309}`, `1.${nines309}`, "equal"],
    ["309 nines against itself and .0", `1.${nines309}`, `1.${nines309}.0`, "equal"],
    ["equal 309-digit pieces, then 1 against 2", `1.${nines309}.1`, `1.${nines309}.2`, "older"],
    ["309 digits with a suffix against 2", `1.${nines309}-beta`, "1.2", "newer"],
  ])("%s", (_, a, b, expected) => {
    expect(isOlderVersion(a, b)).toBe(expected === "older");
    expect(isNewerVersion(a, b)).toBe(expected === "newer");
    expect(isOlderVersion(b, a)).toBe(expected === "newer");
    expect(isNewerVersion(b, a)).toBe(expected === "older");
  });
});
