import { describe, expect, it } from "vitest";
import { reloadAddress } from "./reloadAddress";

describe("reloadAddress", () => {
  it.each([
    ["http://h/app", "http://h/app?v=42"],
    ["http://h/app?", "http://h/app?v=42"],
    ["http://h/app/x?a=1#frag", "http://h/app/x?a=1&v=42#frag"],
    ["http://h/?v=1&a=b%20c+d", "http://h/?v=42&a=b%20c+d"],
    ["http://h/?a=1&v=old&b=2", "http://h/?a=1&v=42&b=2"],
    ["http://h/?a=1&v&b=2", "http://h/?a=1&v=42&b=2"],
    ["http://h/?v=1&x=2&v=3", "http://h/?v=42&x=2"],
    ["http://h/?vv=1&%76=2", "http://h/?vv=1&v=42"],
    ["korvane://localhost/index.html#/orders", "korvane://localhost/index.html?v=42#/orders"],
  ])("%s becomes %s", (href, expected) => {
    expect(reloadAddress(href, 42)).toBe(expected);
  });
});
