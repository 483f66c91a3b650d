import { Modal } from "@heroui/react";
import { Button } from "../foundation/Button";
import type { AvailableUpdate, UpdatePhase, UpdateSource } from "./availableUpdate";

interface Texts {
  message: string;
  footnote: string;
  action: string;
}

const READY: Omit<Texts, "action"> = {
  message: "A new version of Korvane is ready.",
  footnote: "Installing this update is required to continue using the app.",
};

export function dialogTexts(source: UpdateSource, phase: UpdatePhase): Texts {
  const retry = phase === "error";
  switch (source) {
    case "platform-unavailable":
      return {
        message:
          "A newer version is available, but there is no desktop build for your platform yet. Please use the web app to continue.",
        footnote: "Desktop builds for your platform are currently under development.",
        action: retry ? "Retry" : "Open Web App",
      };
    case "external":
      return {
        message: "Your version is no longer supported. Please reinstall the latest build.",
        footnote:
          "The auto-updater couldn't reach a matching installer. Download from the website to continue.",
        action: retry ? "Retry" : "Open Download Page",
      };
    default:
      // Shown for these sources only after a failed install.
      return { ...READY, action: "Retry" };
  }
}

export interface UpdateDialogProps {
  record: AvailableUpdate;
  phase: UpdatePhase;
  onAction: () => void;
}

const ignoreOpenChange = () => {};

// Blocks the application until the update is dealt with: no close control, and neither a click
// outside nor Escape closes it.
export default function UpdateDialog({ record, phase, onAction }: UpdateDialogProps) {
  const texts = dialogTexts(record.source, phase);
  return (
    <Modal.Backdrop
      isOpen
      onOpenChange={ignoreOpenChange}
      isDismissable={false}
      isKeyboardDismissDisabled
      variant="blur"
    >
      <Modal.Container size="sm" placement="center">
        <Modal.Dialog aria-label="Update Available">
          <Modal.Header className="flex flex-col items-center">
            <Modal.Heading className="text-center font-serif text-2xl">
              Update Available
            </Modal.Heading>
          </Modal.Header>
          <Modal.Body className="flex flex-col items-center gap-3">
            <p className="text-center text-sm opacity-80">{texts.message}</p>
            <p className="font-mono text-xs" data-testid="update-versions">
              {record.currentVersion}
              {" → "}
              <span className="font-semibold">{record.version}</span>
            </p>
            {record.notes ? (
              <div
                data-testid="update-notes"
                className="max-h-40 w-full overflow-y-auto whitespace-pre-wrap text-xs opacity-70"
              >
                {record.notes}
              </div>
            ) : null}
            <p className="text-center text-xs opacity-60">{texts.footnote}</p>
          </Modal.Body>
          <Modal.Footer className="flex justify-center">
            <Button variant="primary" onPress={onAction}>
              {texts.action}
            </Button>
          </Modal.Footer>
        </Modal.Dialog>
      </Modal.Container>
    </Modal.Backdrop>
  );
}
