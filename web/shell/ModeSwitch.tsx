import { useEffect, useState } from "react";
import { FullScreenMessage } from "./GlobalLoaderView";
import { MainApp } from "./MainApp";
import { chooseMode } from "./mode";
import { OtherModePage } from "./modes/OtherModePage";

// The page's mode is chosen once, from the address it was opened at.
export function ModeSwitch() {
  const [mode] = useState(() => chooseMode(window.location));

  useEffect(() => {
    if (mode.kind === "supplier-redirect") window.location.replace(mode.target);
  }, [mode]);

  switch (mode.kind) {
    case "restore":
      return <OtherModePage title="Restore firm backup" />;
    case "extension-setup":
      return <OtherModePage title="Save to Korvane" />;
    case "clip":
      return <OtherModePage title="Save to Korvane" />;
    case "supplier-redirect":
      return <FullScreenMessage message="Setting Up Environment" busy />;
    case "supplier-portal":
      return <OtherModePage title="Supplier portal" />;
    case "main":
      return <MainApp />;
  }
}
