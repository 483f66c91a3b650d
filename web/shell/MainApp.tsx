import { ModalStackProvider } from "../foundation/ModalStack";
import { UpdateChecker } from "../update/UpdateChecker";
import { GlobalLoaderView } from "./GlobalLoaderView";
import { SessionGate } from "./SessionGate";
import { SingleTabGuard } from "./SingleTabGuard";

// The update client sits outside the tab guard and the session so that it runs from page start,
// signed in or not.
export function MainApp() {
  return (
    <ModalStackProvider>
      <UpdateChecker />
      <SingleTabGuard>
        <SessionGate />
      </SingleTabGuard>
      <GlobalLoaderView />
    </ModalStackProvider>
  );
}
