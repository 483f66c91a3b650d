// Versions are compared as dot-separated numbers. Each piece is read like C's strtol in base 10:
// leading white space, an optional sign, then digits up to the first non-digit; no digits reads 0.
// So "60-beta" reads 60, "v2" and "" read 0.
//
// A piece is kept as its digit text, not as a JavaScript number: past 2^53 numbers lose their
// last digits and past about 309 digits they become Infinity, and either would make two
// different versions compare equal.
interface Piece {
  negative: boolean;
  // The digits without leading zeros; "" for zero.
  digits: string;
}

const ZERO: Piece = { negative: false, digits: "" };

function readPiece(text: string): Piece {
  const match = /^\s*([+-]?)(\d*)/.exec(text);
  const digits = (match?.[2] ?? "").replace(/^0+/, "");
  if (digits === "") return ZERO;
  return { negative: match?.[1] === "-", digits };
}

function readVersion(text: string): Piece[] {
  return text.split(".").map(readPiece);
}

function compareMagnitudes(a: string, b: string): number {
  if (a.length !== b.length) return a.length - b.length;
  return a < b ? -1 : a > b ? 1 : 0;
}

function comparePieces(a: Piece, b: Piece): number {
  if (a.negative !== b.negative) return a.negative ? -1 : 1;
  const magnitude = compareMagnitudes(a.digits, b.digits);
  return a.negative ? -magnitude : magnitude;
}

// Negative when a is older than b, positive when newer, 0 when equal (missing pieces count 0).
function compareVersions(a: string, b: string): number {
  const left = readVersion(a);
  const right = readVersion(b);
  const length = Math.max(left.length, right.length);
  for (let i = 0; i < length; i++) {
    const difference = comparePieces(left[i] ?? ZERO, right[i] ?? ZERO);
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
