// The front end's own version; the server and the update client compare against it.
export const APP_VERSION = "1.1.59";
