// Reads one hex-encoded UTF-8 URL per line from the file named first and writes, per line, the
// JSON object {"href": <node's serialisation>} or {"href": null} when node refuses the URL.
import { readFileSync } from "node:fs";

const lines = readFileSync(process.argv[2], "utf8").split("\n").filter((line) => line !== "");
const out = [];
for (const hex of lines) {
  const input = Buffer.from(hex, "hex").toString("utf8");
  let href = null;
  try {
    href = new URL(input).href;
  } catch {
    href = null;
  }
  out.push(JSON.stringify({ href }));
}
process.stdout.write(out.join("\n") + "\n");
