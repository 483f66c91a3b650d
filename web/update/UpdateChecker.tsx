import { lazy, Suspense, useEffect, useState } from "react";
import { useStore } from "zustand";
import { isApp } from "../shell/desktopShell";
import { isDialogShown } from "./availableUpdate";
import { FORCE_UPDATE_EVENT } from "./forceUpdateEvent";
import { CHECK_PERIOD_MS } from "./settings";
import { createUpdateClient } from "./updateClient";

// Only a page that must show the dialog loads it and the UI library behind it.
const UpdateDialog = lazy(() => import("./UpdateDialog"));

// Keeps the desktop application at the newest release: checks at start, every 30 minutes and
// on a forced-update event. Outside the desktop shell it does nothing at all.
export function UpdateChecker() {
  const [client] = useState(createUpdateClient);
  const { record, phase } = useStore(client.store);

  useEffect(() => {
    if (!isApp) return;
    const check = () => void client.runUpdateCheck();
    check();
    window.addEventListener(FORCE_UPDATE_EVENT, check);
    const timer = setInterval(check, CHECK_PERIOD_MS);
    return () => {
      window.removeEventListener(FORCE_UPDATE_EVENT, check);
      clearInterval(timer);
    };
  }, [client]);

  if (!isApp || !record || !isDialogShown(record, phase)) return null;
  return (
    <Suspense fallback={null}>
      <UpdateDialog record={record} phase={phase} onAction={() => void client.installUpdate()} />
    </Suspense>
  );
}
