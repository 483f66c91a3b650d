// The front end's own version, the program's one version given by the build; the server and the
// update client compare against it.
export const APP_VERSION: string = __KORVANE_VERSION__;
