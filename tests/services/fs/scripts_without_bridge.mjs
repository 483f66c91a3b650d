// Runs each page script given on the command line in a page without the bridge global: the
// script must neither throw nor add anything to the window.
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

let failed = 0;
for (const file of process.argv.slice(2)) {
  const window = {};
  const sandbox = { window, URL, TextEncoder };
  try {
    vm.runInNewContext(readFileSync(file, 'utf8'), sandbox, { filename: file });
  } catch (error) {
    console.log(`FAIL ${file}: threw ${error}`);
    failed++;
    continue;
  }
  const added = Object.keys(window);
  if (added.length !== 0) {
    console.log(`FAIL ${file}: added ${added.join()}`);
    failed++;
  } else {
    console.log(`PASS ${file}`);
  }
}
process.exit(failed === 0 && process.argv.length > 2 ? 0 : 1);
