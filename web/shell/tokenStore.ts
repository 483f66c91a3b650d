import { createStore } from "zustand/vanilla";
import { useStore } from "zustand";

interface TokenState {
  token: string | undefined;
  setToken(token: string | undefined): void;
}

// The session token that the session socket delivers; every HTTP call reads it anew.
export const TokenStore = createStore<TokenState>()((set) => ({
  token: undefined,
  setToken: (token) => set({ token: token || undefined }),
}));

export function getToken(): string | undefined {
  return TokenStore.getState().token;
}

export function useToken(): string | undefined {
  return useStore(TokenStore, (state) => state.token);
}
