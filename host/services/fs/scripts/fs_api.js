// Adds the fs member to the bridge global; does nothing on a page without the bridge.
(function () {
  'use strict';
  const korvane = window.__KORVANE__;
  if (!korvane) return;
  const invoke = (cmd, args, options) => korvane.core.invoke(cmd, args, options);
  const Resource = korvane.core.Resource;

  // The numbers the host's base directories go by (the same as the path member's).
  const BaseDirectory =
    (korvane.path && korvane.path.BaseDirectory) ||
    Object.freeze({
      Audio: 1, Cache: 2, Config: 3, Data: 4, LocalData: 5, Document: 6, Download: 7,
      Picture: 8, Public: 9, Video: 10, Resource: 11, Temp: 12, AppConfig: 13, AppData: 14,
      AppLocalData: 15, AppCache: 16, AppLog: 17, Desktop: 18, Executable: 19, Font: 20,
      Home: 21, Runtime: 22, Template: 23,
    });

  function pathText(path) {
    if (path instanceof URL) {
      if (path.protocol !== 'file:') throw new TypeError('only file: URLs name files');
      return decodeURIComponent(path.pathname);
    }
    return String(path);
  }

  function optionsOf(options) {
    return options === undefined || options === null ? undefined : options;
  }

  // A file opened by open() or create(); the host keeps it until close().
  class FileHandle extends Resource {
    constructor(rid) {
      super(rid);
    }
    // Writes the bytes at the file's position; resolves with the number written.
    async write(data) {
      const bytes = data instanceof Uint8Array ? data : new Uint8Array(data);
      return invoke('plugin:fs|write', bytes, { headers: { rid: String(this.rid) } });
    }
    async truncate(len) {
      return invoke('plugin:fs|ftruncate', { rid: this.rid, len: len === undefined ? 0 : len });
    }
  }

  async function open(path, options) {
    const rid = await invoke('plugin:fs|open', { path: pathText(path), options: optionsOf(options) });
    return new FileHandle(rid);
  }

  async function create(path, options) {
    const rid = await invoke('plugin:fs|create', {
      path: pathText(path),
      options: optionsOf(options),
    });
    return new FileHandle(rid);
  }

  async function readFile(path, options) {
    const buffer = await invoke('plugin:fs|read_file', {
      path: pathText(path),
      options: optionsOf(options),
    });
    return new Uint8Array(buffer);
  }

  async function readTextFile(path, options) {
    return invoke('plugin:fs|read_text_file', { path: pathText(path), options: optionsOf(options) });
  }

  // An async iterable of the file's lines, read one call at a time.
  async function readTextFileLines(path, options) {
    const rid = await invoke('plugin:fs|read_text_file_lines', {
      path: pathText(path),
      options: optionsOf(options),
    });
    let finished = false;
    return {
      [Symbol.asyncIterator]() {
        return this;
      },
      async next() {
        if (finished) return { done: true, value: undefined };
        const [line, done] = await invoke('plugin:fs|read_text_file_lines_next', { rid: rid });
        if (done) {
          finished = true;
          return { done: true, value: undefined };
        }
        return { done: false, value: line };
      },
    };
  }

  function writeHeaders(path, options) {
    return { headers: { path: pathText(path), options: JSON.stringify(optionsOf(options) || {}) } };
  }

  async function writeFile(path, data, options) {
    const bytes = data instanceof Uint8Array ? data : new Uint8Array(data);
    return invoke('plugin:fs|write_file', bytes, writeHeaders(path, options));
  }

  async function writeTextFile(path, text, options) {
    const bytes = new TextEncoder().encode(String(text));
    return invoke('plugin:fs|write_text_file', bytes, writeHeaders(path, options));
  }

  korvane.fs = Object.freeze({
    BaseDirectory: BaseDirectory,
    FileHandle: FileHandle,
    open: open,
    create: create,
    readFile: readFile,
    readTextFile: readTextFile,
    readTextFileLines: readTextFileLines,
    writeFile: writeFile,
    writeTextFile: writeTextFile,
    exists: (path, options) =>
      invoke('plugin:fs|exists', { path: pathText(path), options: optionsOf(options) }),
    mkdir: (path, options) =>
      invoke('plugin:fs|mkdir', { path: pathText(path), options: optionsOf(options) }),
    readDir: (path, options) =>
      invoke('plugin:fs|read_dir', { path: pathText(path), options: optionsOf(options) }),
    remove: (path, options) =>
      invoke('plugin:fs|remove', { path: pathText(path), options: optionsOf(options) }),
    rename: (oldPath, newPath, options) =>
      invoke('plugin:fs|rename', {
        oldPath: pathText(oldPath),
        newPath: pathText(newPath),
        options: optionsOf(options),
      }),
    copyFile: (fromPath, toPath, options) =>
      invoke('plugin:fs|copy_file', {
        fromPath: pathText(fromPath),
        toPath: pathText(toPath),
        options: optionsOf(options),
      }),
    truncate: (path, len, options) =>
      invoke('plugin:fs|truncate', {
        path: pathText(path),
        len: len === undefined ? 0 : len,
        options: optionsOf(options),
      }),
  });
})();
