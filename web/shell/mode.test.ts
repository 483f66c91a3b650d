import { describe, expect, it } from "vitest";
import { chooseMode } from "./mode";

describe("chooseMode", () => {
  it.each([
    ["/restore/abc123", "", { kind: "restore", token: "abc123" }],
    ["/restore/", "", { kind: "main" }],
    ["/restore/a%2Fb%20c", "", { kind: "restore", token: "a/b c" }],
    ["/restore/%zz", "", { kind: "restore", token: "%zz" }],
    ["/restore/%", "", { kind: "restore", token: "%" }],
    ["/restore/a%20b%zz", "", { kind: "restore", token: "a b%zz" }],
    ["/restore/%E2%82%AC-%FF", "", { kind: "restore", token: "€-%FF" }],
    ["/restore/%E0%A4%A", "", { kind: "restore", token: "%E0%A4%A" }],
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
