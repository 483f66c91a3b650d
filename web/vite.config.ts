import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import packageJson from "./package.json" with { type: "json" };

// The build settings arrive from CMake through the environment, so the page and the host
// are always built with the same values.
function setting(name: string, fallback: string): string {
  return JSON.stringify(process.env[name] ?? fallback);
}

export default defineConfig({
  plugins: [react(), tailwindcss()],
  define: {
    __KORVANE_SERVICE_HOST__: setting("KORVANE_SERVICE_HOST", "app.korvane.com"),
    __KORVANE_UPDATE_ENDPOINT__: setting(
      "KORVANE_UPDATE_ENDPOINT",
      "https://korvane.com/downloads/update.json",
    ),
    __KORVANE_DOWNLOAD_PAGE_URL__: setting(
      "KORVANE_DOWNLOAD_PAGE_URL",
      "https://korvane.com/app/download",
    ),
    __KORVANE_WEB_APP_URL__: setting("KORVANE_WEB_APP_URL", "https://app.korvane.com"),
    // The program's version comes from CMake; outside its build (tests, the development server)
    // from package.json, which a test holds equal to the project's version.
    __KORVANE_VERSION__: setting("KORVANE_VERSION", packageJson.version),
  },
  build: {
    // Keep every asset a file of its own so the embedded index sees real build output.
    assetsInlineLimit: 0,
    // The names, versions and licence texts of the packages the build bundles: the Linux
    // packages' copyright file is made from it (the build moves it out of the embedded files).
    license: { fileName: ".vite/licenses.json" },
  },
});
