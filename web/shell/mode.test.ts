import { describe, expect, it } from "vitest";
import { chooseMode } from "./mode";

describe("chooseMode", () => {
  it.each([
    ["/restore/abc123", "", { kind: "restore", token: "abc123" }],
    ["/restore/", "", { kind: "main" }],
    ["/add-as-extension", "", { kind: "extension-setup" }],
    ["/clip", "?x=1", { kind: "clip" }],
    [
      "/quotation-fill",
      "?token=t%26k&other=1",
      { kind: "supplier-redirect", target: "/supplier/redirect?token=t%26k" },
    ],
    ["/quotation-fill", "", { kind: "main" }],
    ["/supplier", "", { kind: "supplier-portal" }],
    ["/supplier/redirect", "?token=t", { kind: "supplier-portal" }],
    ["/suppliers", "", { kind: "main" }],
    ["/", "", { kind: "main" }],
    ["/enquiry", "", { kind: "main" }],
    ["/index.html", "", { kind: "main" }],
  ])("%s%s", (pathname, search, expected) => {
    expect(chooseMode({ pathname, search })).toEqual(expected);
  });
});
