// Raised on the window inside the desktop shell; the update client checks at once when it hears it.
export const FORCE_UPDATE_EVENT = "korvane:force-update";
