// Versions are compared as dot-separated numbers. Each piece is read like C's strtol in base 10:
// leading white space, an optional sign, then digits up to the first non-digit; no digits reads 0.
// So "60-beta" reads 60, "v2" and "" read 0.
function readPiece(piece: string): number {
  const value = Number.parseInt(piece, 10);
  return Number.isNaN(value) ? 0 : value;
}

function readVersion(text: string): number[] {
  return text.split(".").map(readPiece);
}

// Negative when a is older than b, positive when newer, 0 when equal (missing pieces count 0).
function compareVersions(a: string, b: string): number {
  const left = readVersion(a);
  const right = readVersion(b);
  const length = Math.max(left.length, right.length);
  for (let i = 0; i < length; i++) {
    const difference = (left[i] ?? 0) - (right[i] ?? 0);
    if (difference !== 0) return difference;
  }
  return 0;
}

export function isNewerVersion(a: string, b: string): boolean {
  return compareVersions(a, b) > 0;
}

// An absent or empty a is never older: a caller without a version of its own asks nothing.
export function isOlderVersion(
  a: string | null | undefined,
  b: string | null | undefined,
): boolean {
  if (!a) return false;
  return compareVersions(a, b ?? "") < 0;
}
