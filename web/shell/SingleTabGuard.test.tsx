import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { SingleTabGuard } from "./SingleTabGuard";

describe("SingleTabGuard", () => {
  afterEach(cleanup);

  it("lets the first tab in and shows the second that the session is held elsewhere", async () => {
    render(<SingleTabGuard>first tab content</SingleTabGuard>);
    expect(screen.getByText("Setting Up Environment")).toBeTruthy();
    await screen.findByText("first tab content");
    render(<SingleTabGuard>second tab content</SingleTabGuard>);
    await screen.findByText("Korvane is already open in another tab.");
    expect(screen.queryByText("second tab content")).toBeNull();
  });
});
