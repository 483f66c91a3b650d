// The current address with "v" set to the time, so that the reload cannot be answered from a
// cache. Everything else is kept byte for byte: only the "v" pieces of the query are touched
// (the first keeps its place, later repeats go), and "v" is appended when there is none.
export function reloadAddress(href: string, nowMs: number): string {
  const url = new URL(href);
  const query = url.search.startsWith("?") ? url.search.slice(1) : url.search;
  const pieces = query === "" ? [] : query.split("&");
  const fresh = `v=${nowMs}`;
  const isV = (piece: string) => {
    const name = piece.split("=", 1)[0];
    try {
      return decodeURIComponent(name.replace(/\+/g, " ")) === "v";
    } catch {
      return false;
    }
  };
  const first = pieces.findIndex(isV);
  const kept =
    first === -1
      ? [...pieces, fresh]
      : pieces.flatMap((piece, index) => (index === first ? [fresh] : isV(piece) ? [] : [piece]));
  url.search = `?${kept.join("&")}`;
  return url.toString();
}
