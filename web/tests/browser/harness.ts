// Built only for the browser tests: puts the page's real versioned client within reach of the
// test driver, so that replies of the test server can start a forced update.
import { VersionedApiClient } from "../../update/versionedApiClient";

declare global {
  interface Window {
    korvaneHarness: { post(path: string): Promise<number> };
  }
}

window.korvaneHarness = {
  post: (path) => VersionedApiClient.post(path, {}).then((reply) => reply.status),
};
