// The installer's name from its address: after the last "/", before the first "?". The host
// filters the name again before it writes the file.
export function installerFilename(url: string, version: string): string {
  const lastPiece = url.slice(url.lastIndexOf("/") + 1);
  const name = lastPiece.split("?", 1)[0];
  return name !== "" ? name : `korvane-${version}-installer`;
}
