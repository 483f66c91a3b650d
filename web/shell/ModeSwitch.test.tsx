import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { ModeSwitch } from "./ModeSwitch";

// The page is chosen from the address the user opened, which may be anything.
describe("ModeSwitch", () => {
  afterEach(() => {
    cleanup();
    window.history.replaceState(null, "", "/");
  });

  it.each([
    ["/restore/abc123", "Restore firm backup"],
    ["/restore/%zz", "Restore firm backup"],
    ["/restore/%E0%A4%A", "Restore firm backup"],
    ["/restore/ok%20then%", "Restore firm backup"],
    ["/add-as-extension", "Save to Korvane"],
    ["/supplier/%zz", "Supplier portal"],
  ])("%s shows %s", (address, heading) => {
    window.history.replaceState(null, "", address);
    render(<ModeSwitch />);
    expect(screen.getByRole("heading").textContent).toBe(heading);
  });
});
