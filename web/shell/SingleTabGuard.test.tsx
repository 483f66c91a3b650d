import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { HOLDER_ANSWER_WAIT_MS, SingleTabGuard } from "./SingleTabGuard";

const HELD_ELSEWHERE = "Korvane is already open in another tab.";

// Resolves once the text is on the page, checked on every change of the page. The holder's answer
// comes over a real channel, so the test waits for it rather than for a time.
function shown(text: string): Promise<void> {
  return new Promise((resolve) => {
    const observer = new MutationObserver(() => {
      if (screen.queryByText(text) === null) return;
      observer.disconnect();
      resolve();
    });
    observer.observe(document.body, { childList: true, subtree: true, characterData: true });
    if (screen.queryByText(text) !== null) {
      observer.disconnect();
      resolve();
    }
  });
}

describe("SingleTabGuard", () => {
  // The guard's wait for a holder runs on the test's clock: on a busy machine a real 300 ms can
  // pass before the holder's answer is delivered, and the second tab would then wrongly take over.
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it("lets the first tab in and shows the second that the session is held elsewhere", async () => {
    render(<SingleTabGuard>first tab content</SingleTabGuard>);
    expect(screen.getByText("Setting Up Environment")).toBeTruthy();
    act(() => vi.advanceTimersByTime(HOLDER_ANSWER_WAIT_MS - 1));
    expect(screen.queryByText("first tab content")).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByText("first tab content")).toBeTruthy();

    render(<SingleTabGuard>second tab content</SingleTabGuard>);
    await shown(HELD_ELSEWHERE);
    act(() => vi.advanceTimersByTime(HOLDER_ANSWER_WAIT_MS));
    expect(screen.getByText(HELD_ELSEWHERE)).toBeTruthy();
    expect(screen.queryByText("second tab content")).toBeNull();
    expect(screen.getByText("first tab content")).toBeTruthy();
  });
});
