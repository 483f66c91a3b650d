import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { GlobalLoader, loaderStore } from "./loaderStore";

describe("GlobalLoader", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    GlobalLoader.hide();
    vi.runAllTimers();
    vi.useRealTimers();
  });

  const visible = () => loaderStore.getState().visible;

  it("hides no earlier than 200 ms after it was last shown", () => {
    GlobalLoader.show("Working", "job");
    vi.advanceTimersByTime(50);
    GlobalLoader.hide();
    expect(visible()).toBe(true);
    vi.advanceTimersByTime(149);
    expect(visible()).toBe(true);
    vi.advanceTimersByTime(1);
    expect(visible()).toBe(false);
  });

  it("hides at once when shown long enough ago, and does nothing when hidden", () => {
    GlobalLoader.show("Working");
    vi.advanceTimersByTime(500);
    GlobalLoader.hide();
    expect(visible()).toBe(false);
    GlobalLoader.hide();
    expect(visible()).toBe(false);
  });

  it("a show after a pending hide wins", () => {
    GlobalLoader.show("First");
    GlobalLoader.hide();
    vi.advanceTimersByTime(100);
    GlobalLoader.show("Second");
    vi.advanceTimersByTime(150);
    expect(visible()).toBe(true);
    expect(loaderStore.getState().message).toBe("Second");
  });

  it("with an identifier only hides what that caller showed", () => {
    GlobalLoader.show("Working", "a");
    vi.advanceTimersByTime(300);
    GlobalLoader.hide("b");
    expect(visible()).toBe(true);
    GlobalLoader.hide("a");
    expect(visible()).toBe(false);
  });
});
