// Addresses on the maker's sites; their values are build settings shared with the host.
export const UPDATE_MANIFEST_URL: string = __KORVANE_UPDATE_ENDPOINT__;
export const DOWNLOAD_PAGE_URL: string = __KORVANE_DOWNLOAD_PAGE_URL__;
export const WEB_APP_URL: string = __KORVANE_WEB_APP_URL__;

export const CHECK_PERIOD_MS = 30 * 60 * 1000;
export const LOG_TAG = "[UpdateChecker]";
