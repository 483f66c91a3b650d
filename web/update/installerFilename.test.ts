import { describe, expect, it } from "vitest";
import { installerFilename } from "./installerFilename";

describe("installerFilename", () => {
  it.each([
    ["https://dl.example/k/korvane_1.2.0_amd64.deb", "korvane_1.2.0_amd64.deb"],
    ["https://dl.example/k/setup.bin?token=abc&x=1", "setup.bin"],
    ["https://dl.example/k/", "korvane-1.2.0-installer"],
    ["https://dl.example/k/?only=query", "korvane-1.2.0-installer"],
    ["setup.run", "setup.run"],
  ])("%s gives %s", (url, expected) => {
    expect(installerFilename(url, "1.2.0")).toBe(expected);
  });
});
