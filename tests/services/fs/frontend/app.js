// Drives the fs, store and log members of the bridge from inside the shell's own page; every
// result goes to the host's "report", and "done" lets the host check the disk.
const internals = window.__KORVANE_INTERNALS__;
const { fs, store, log, path } = window.__KORVANE__;

async function report(name, ok, detail) {
  await internals.invoke('report', { name, ok: !!ok, detail: String(detail ?? '') });
}

async function rejection(promise) {
  try {
    return { resolved: true, value: await promise };
  } catch (error) {
    return { resolved: false, error };
  }
}

const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

let temp;
let home;

const checks = {
  async members_added_once() {
    const ok = typeof fs.readFile === 'function' && typeof store.load === 'function' &&
      typeof log.info === 'function' && Object.isFrozen(fs) && Object.isFrozen(store);
    return [ok, Object.keys(window.__KORVANE__).join()];
  },
  async bytes_round_trip() {
    const bytes = new Uint8Array(256).map((_, i) => i);
    await fs.writeFile(`${temp}/all.bin`, bytes);
    const read = await fs.readFile(`${temp}/all.bin`);
    return [read instanceof Uint8Array && same(Array.from(read), Array.from(bytes)), read.length];
  },
  async large_read_arrives_intact() {
    // Larger than any buffer on the way, and no multiple of 3 or 4 bytes.
    const size = 16 * 1024 * 1024 + 5;
    const bytes = new Uint8Array(size).map((_, i) => (i * 31 + (i >> 16)) & 255);
    await fs.writeFile(`${temp}/large.bin`, bytes);
    const read = await fs.readFile(`${temp}/large.bin`);
    let first = -1;
    for (let i = 0; i < size && first < 0; i++) if (read[i] !== bytes[i]) first = i;
    return [read.length === size && first < 0, `length ${read.length}, first difference ${first}`];
  },
  // Byte arguments up to 64 KiB travel inside the call, larger ones after it in 1 MiB slices.
  async writes_of_every_size_arrive_exactly() {
    const wrong = [];
    for (const size of [0, 1, 65536, 65537, 1024 * 1024 + 1]) {
      const bytes = new Uint8Array(size).map((_, i) => (i * 7 + (i >> 12) + size) & 255);
      await fs.writeFile(`${temp}/sized.bin`, bytes);
      const read = await fs.readFile(`${temp}/sized.bin`);
      let first = read.length === size ? -1 : 0;
      for (let i = 0; i < size && first < 0; i++) if (read[i] !== bytes[i]) first = i;
      if (first >= 0) wrong.push(`${size}: length ${read.length}, first difference ${first}`);
    }
    return [wrong.length === 0, wrong.join('; ')];
  },
  async large_text_read_arrives_intact() {
    const text = 'één\r\ntwee \u{1F600}\n'.repeat(200000);
    await fs.writeTextFile(`${temp}/large.txt`, text);
    const read = await fs.readTextFile(`${temp}/large.txt`);
    return [read === text, `length ${read.length} of ${text.length}`];
  },
  async text_round_trip_with_base_directory() {
    await fs.writeTextFile('notes.txt', 'één\r\ntwee\n', { baseDir: fs.BaseDirectory.Temp });
    await fs.writeTextFile(`${temp}/notes.txt`, 'drie', { append: true });
    const text = await fs.readTextFile(`${temp}/notes.txt`);
    const lines = [];
    for await (const line of await fs.readTextFileLines(`${temp}/notes.txt`)) lines.push(line);
    return [text === 'één\r\ntwee\ndrie' && same(lines, ['één', 'twee', 'drie']),
            JSON.stringify([text, lines])];
  },
  async file_handles() {
    const file = await fs.create(`${temp}/handle.txt`);
    const written = await file.write(new TextEncoder().encode('hello world'));
    await file.truncate(5);
    const text = await fs.readTextFile(`${temp}/handle.txt`);
    const reopened = await fs.open(`${temp}/handle.txt`, { append: true });
    await reopened.write(new TextEncoder().encode('!'));
    const after = await fs.readTextFile(`${temp}/handle.txt`);
    return [written === 11 && text === 'hello' && after === 'hello!', `${written} ${text} ${after}`];
  },
  async directories_and_moves() {
    await fs.mkdir(`${temp}/work`);
    await fs.copyFile(`${temp}/notes.txt`, `${temp}/copy.txt`);
    await fs.rename(`${temp}/copy.txt`, `${temp}/moved.txt`);
    const entries = await fs.readDir(temp);
    const names = entries.map((e) => e.name).sort();
    const work = entries.find((e) => e.name === 'work');
    const existsBefore = await fs.exists(`${temp}/moved.txt`);
    await fs.remove(`${temp}/moved.txt`);
    const existsAfter = await fs.exists(`${temp}/moved.txt`);
    return [work && work.isDirectory && !work.isFile && names.includes('moved.txt') &&
              !names.includes('copy.txt') && existsBefore && !existsAfter,
            JSON.stringify(entries)];
  },
  async forbidden_paths() {
    const hidden = await rejection(fs.readTextFile(`${home}/.ssh/id`));
    const outside = await rejection(fs.readDir(`${home}`));
    const rename = await rejection(fs.rename(`${temp}/notes.txt`, `${home}/notes.txt`));
    const still = await fs.exists(`${temp}/notes.txt`);
    return [!hidden.resolved && hidden.error === `forbidden path: ${home}/.ssh/id` &&
              !outside.resolved && outside.error === `forbidden path: ${home}` &&
              !rename.resolved && rename.error === `forbidden path: ${home}/notes.txt` && still,
            JSON.stringify([hidden, outside, rename])];
  },
  async store_keeps_notification_settings() {
    const settings = await store.load('notificationSettings.json');
    const before = await settings.get('sound');
    await settings.set('sound', { enabled: true, volume: 0.5 });
    await settings.set('badge', false);
    const found = await store.getStore('notificationSettings.json');
    const value = await found.get('sound');
    const entries = await settings.entries();
    const removed = await settings.delete('badge');
    await settings.save();
    return [before === undefined && found.rid === settings.rid && value.volume === 0.5 &&
              entries.length === 2 && removed === true && (await settings.length()) === 1,
            JSON.stringify([before, value, entries])];
  },
  async store_refuses_paths_outside_its_directory() {
    const escaped = await rejection(store.load('../escape.json'));
    const absolute = await rejection(store.load('/etc/passwd'));
    const missing = await store.getStore('never-loaded.json');
    return [!escaped.resolved && !absolute.resolved && missing === null,
            JSON.stringify([escaped, absolute])];
  },
  async log_calls_are_refused_by_the_grant() {
    const logged = await rejection(log.info('hello'));
    return [!logged.resolved && logged.error === 'Command plugin:log|log not allowed by ACL',
            JSON.stringify(logged)];
  },
};

(async () => {
  try {
    temp = await path.tempDir();
    home = await path.homeDir();
  } catch (error) {
    await report('directories', false, error);
  }
  for (const [name, check] of Object.entries(checks)) {
    try {
      const [ok, detail] = await check();
      await report(name, ok, detail);
    } catch (error) {
      await report(name, false, `threw ${error}`);
    }
  }
  await internals.invoke('done', {});
})();
