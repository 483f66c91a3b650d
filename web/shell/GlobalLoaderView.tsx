import { useStore } from "zustand";
import logo from "../src/logo.svg";
import { loaderStore } from "./loaderStore";

// The full-screen loader over the whole page.
export function GlobalLoaderView() {
  const { visible, message } = useStore(loaderStore);
  if (!visible) return null;
  return <FullScreenMessage message={message} busy />;
}

export function FullScreenMessage({ message, busy = false }: { message: string; busy?: boolean }) {
  return (
    <div
      role="status"
      aria-busy={busy}
      className="fixed inset-0 z-50 flex items-center justify-center bg-background text-foreground"
    >
      <div className="flex flex-col items-center gap-3">
        <img src={logo} alt="" width={32} height={32} />
        <p className="text-sm opacity-80">{message}</p>
      </div>
    </div>
  );
}
