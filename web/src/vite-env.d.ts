/// <reference types="vite/client" />

declare const __KORVANE_SERVICE_HOST__: string;
declare const __KORVANE_UPDATE_ENDPOINT__: string;
declare const __KORVANE_DOWNLOAD_PAGE_URL__: string;
declare const __KORVANE_WEB_APP_URL__: string;
declare const __KORVANE_VERSION__: string;
