export type PageMode =
  | { kind: "restore"; token: string }
  | { kind: "extension-setup" }
  | { kind: "clip" }
  | { kind: "supplier-redirect"; target: string }
  | { kind: "supplier-portal" }
  | { kind: "main" };

const RESTORE_PREFIX = "/restore/";

// The address is whatever the user opened, so a broken escape must not stop the page: runs of
// escapes that form text are decoded, the others stay as written (the restore page then finds
// the link not valid).
function decodeLeniently(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text.replace(/(?:%[0-9A-Fa-f]{2})+/g, (run) => {
      try {
        return decodeURIComponent(run);
      } catch {
        return run;
      }
    });
  }
}

// Chooses what the page is from its address alone.
export function chooseMode(location: { pathname: string; search: string }): PageMode {
  const { pathname, search } = location;
  if (pathname.startsWith(RESTORE_PREFIX) && pathname.length > RESTORE_PREFIX.length) {
    return { kind: "restore", token: decodeLeniently(pathname.slice(RESTORE_PREFIX.length)) };
  }
  if (pathname === "/add-as-extension") return { kind: "extension-setup" };
  if (pathname === "/clip") return { kind: "clip" };
  if (pathname === "/quotation-fill") {
    const token = new URLSearchParams(search).get("token");
    if (token !== null) {
      return {
        kind: "supplier-redirect",
        target: `/supplier/redirect?${new URLSearchParams({ token }).toString()}`,
      };
    }
  }
  if (pathname === "/supplier" || pathname.startsWith("/supplier/")) {
    return { kind: "supplier-portal" };
  }
  return { kind: "main" };
}
