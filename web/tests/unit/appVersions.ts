import { APP_VERSION } from "../../shell/appVersion";

// The program's own version, as the build gives it (outside CMake, package.json's), and versions
// just beside it, so that the tests hold for every release.
export { APP_VERSION };
const [major, minor, patch] = APP_VERSION.split(".").map(Number);
export const OLDER_VERSION =
  patch > 0 ? `${major}.${minor}.${patch - 1}` : `${major - 1}.${minor}.${patch}`;
export const NEXT_PATCH_VERSION = `${major}.${minor}.${patch + 1}`;
export const NEXT_MINOR_VERSION = `${major}.${minor + 1}.0`;
