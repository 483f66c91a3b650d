import { createStore } from "zustand/vanilla";

// The loader is never hidden sooner than this after it was last shown, so it does not flicker.
export const LOADER_MIN_VISIBLE_MS = 200;

interface LoaderState {
  visible: boolean;
  message: string;
  id: string | undefined;
}

export const loaderStore = createStore<LoaderState>()(() => ({
  visible: false,
  message: "",
  id: undefined,
}));

let shownAt = 0;
let pendingHide: ReturnType<typeof setTimeout> | undefined;

function cancelPendingHide() {
  if (pendingHide !== undefined) clearTimeout(pendingHide);
  pendingHide = undefined;
}

export const GlobalLoader = {
  show(message: string, id?: string): void {
    cancelPendingHide();
    shownAt = Date.now();
    loaderStore.setState({ visible: true, message, id });
  },

  // Without an identifier it hides the loader whoever showed it; with one, only that caller's.
  hide(id?: string): void {
    const state = loaderStore.getState();
    if (!state.visible) return;
    if (id !== undefined && state.id !== id) return;
    cancelPendingHide();
    const remaining = shownAt + LOADER_MIN_VISIBLE_MS - Date.now();
    if (remaining <= 0) {
      loaderStore.setState({ visible: false, id: undefined });
      return;
    }
    pendingHide = setTimeout(() => {
      pendingHide = undefined;
      loaderStore.setState({ visible: false, id: undefined });
    }, remaining);
  },
};
