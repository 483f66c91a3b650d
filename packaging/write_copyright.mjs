// Writes the packages' copyright file in Debian's machine-readable form: the program's own
// paragraphs, then one paragraph for each package the page's build bundled into the program,
// with the copyright lines and the whole licence text that package ships.
//
// Usage: node write_copyright.mjs <own paragraphs> <bundled packages (the page build's JSON)> <out>
import { readFileSync, writeFileSync } from "node:fs";

const [ownFile, bundledFile, outFile] = process.argv.slice(2);
if (!outFile) {
  console.error("usage: write_copyright.mjs <own paragraphs> <bundled packages> <out>");
  process.exit(2);
}

// A field's continuation lines: each indented by one space, an empty line written as " .".
function continuation(text) {
  return text
    .split("\n")
    .map((line) => line.trimEnd())
    .map((line) => (line === "" ? " ." : ` ${line}`))
    .join("\n");
}

// The licence's own copyright lines ("Copyright (c) 2019 Someone"), without the word itself; the
// licences that carry none (an Apache licence names its holder in a NOTICE, if anywhere) are
// credited to the package's authors.
function copyrightHolders(entry) {
  const lines = (entry.text ?? "")
    .split("\n")
    .map((line) => line.replace(/^[\s#*]+/, "").trim())
    .filter((line) => /^copyright\s+(\(c\)|©|\d)/i.test(line))
    .map((line) => line.replace(/^copyright\s+/i, "").replace(/^(\(c\)|©)\s*/i, ""));
  return lines.length > 0 ? [...new Set(lines)] : [`the authors of ${entry.name}`];
}

// Licences every Debian system keeps in /usr/share/common-licenses: Debian's rules refer to that
// copy instead of repeating the text, in one paragraph of their own.
const COMMON_LICENSES = {
  "Apache-2.0": ["Apache-2.0", "https://www.apache.org/licenses/LICENSE-2.0"],
  "MPL-2.0": ["MPL-2.0", "https://mozilla.org/MPL/2.0/"],
};

const bundled = JSON.parse(readFileSync(bundledFile, "utf8"));
if (!Array.isArray(bundled)) {
  console.error(`${bundledFile}: not a list of bundled packages`);
  process.exit(1);
}

const paragraphs = [readFileSync(ownFile, "utf8").trimEnd()];
const commonUsed = new Set();
for (const entry of bundled) {
  if (!entry.identifier || !entry.text) {
    console.error(`${entry.name} ${entry.version}: the package names no licence or ships no text`);
    process.exit(1);
  }
  const [first, ...more] = copyrightHolders(entry);
  paragraphs.push(
    [
      `Files: web/node_modules/${entry.name}/*`,
      `Copyright: ${first}`,
      ...more.map((holder) => `           ${holder}`),
      `License: ${entry.identifier}`,
      ...(entry.identifier in COMMON_LICENSES ? [] : [continuation(entry.text.trim())]),
      `Comment: ${entry.name} ${entry.version}, bundled into the program's page.`,
    ].join("\n"),
  );
  if (entry.identifier in COMMON_LICENSES) commonUsed.add(entry.identifier);
}
for (const identifier of [...commonUsed].sort()) {
  const [file, address] = COMMON_LICENSES[identifier];
  paragraphs.push(
    [
      `License: ${identifier}`,
      continuation(
        `On Debian systems the complete text of this licence is in\n` +
          `/usr/share/common-licenses/${file}; elsewhere it is at\n${address}.`,
      ),
    ].join("\n"),
  );
}
writeFileSync(outFile, paragraphs.join("\n\n") + "\n");
