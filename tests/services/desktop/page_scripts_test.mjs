// The four services' page scripts in a bare script context (node's vm): without the bridge
// global they change nothing; with it they add their member, which calls the right operations
// with the right arguments. Run: node page_scripts_test.mjs <host/services folder>.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import vm from "node:vm";

const folder = process.argv[2];
const scripts = {
  clipboardManager: "clipboard/scripts/clipboard_api.js",
  dialog: "dialog/scripts/dialog_api.js",
  notification: "notification/scripts/notification_api.js",
  shell: "shell_open/scripts/shell_api.js",
};
let failures = 0;
const test = async (name, body) => {
  try {
    await body();
    console.log("ok", name);
  } catch (error) {
    failures += 1;
    console.log("FAILED", name, "\n", error);
  }
};

// A page whose bridge records every call and answers from `answers` (by command), else null.
function page(answers = {}) {
  const calls = [];
  const listeners = [];
  const invoke = (cmd, args) => {
    calls.push([cmd, JSON.parse(JSON.stringify(args ?? null))]);
    return Promise.resolve(cmd in answers ? answers[cmd] : null);
  };
  const addPluginListener = (plugin, event, handler) => {
    listeners.push([plugin, event, handler]);
    return Promise.resolve({ plugin, event });
  };
  const window = { __KORVANE__: { core: { invoke, addPluginListener } } };
  return { window, calls, listeners };
}

// Objects made inside the script's context compare by value only once copied out of it.
const plain = (value) => JSON.parse(JSON.stringify(value));

function run(member, window) {
  window.window = window;
  vm.runInContext(readFileSync(join(folder, scripts[member]), "utf8"), vm.createContext(window));
  return window.__KORVANE__ ? window.__KORVANE__[member] : undefined;
}

await test("without the bridge global the scripts change nothing", () => {
  for (const member of Object.keys(scripts)) {
    const window = {};
    run(member, window);
    assert.deepEqual(Object.keys(window), ["window"], member);
  }
});

await test("each script adds only its own member, frozen", () => {
  for (const member of Object.keys(scripts)) {
    const { window } = page();
    const api = run(member, window);
    assert.deepEqual(plain(Object.keys(window.__KORVANE__).sort()), ["core", member].sort());
    assert.ok(Object.isFrozen(api), member);
  }
});

await test("clipboardManager calls its six operations", async () => {
  const image = { width: 1, height: 1, rgba: [1, 2, 3, 4] };
  const { window, calls } = page({ "plugin:clipboard-manager|read_image": image });
  const api = run("clipboardManager", window);
  await api.writeText("hello");
  await api.readText();
  await api.writeHtml("<b>x</b>", "x");
  await api.clear();
  const read = await api.readImage();
  assert.deepEqual(plain(await read.size()), { width: 1, height: 1 });
  assert.deepEqual(plain(Array.from(await read.rgba())), [1, 2, 3, 4]);
  await api.writeImage(read);
  await api.writeImage({ width: 1, height: 1, rgba: new Uint8Array([9, 8, 7, 6]) });
  assert.deepEqual(calls, [
    ["plugin:clipboard-manager|write_text", { text: "hello" }],
    ["plugin:clipboard-manager|read_text", {}],
    ["plugin:clipboard-manager|write_html", { html: "<b>x</b>", altText: "x" }],
    ["plugin:clipboard-manager|clear", {}],
    ["plugin:clipboard-manager|read_image", {}],
    ["plugin:clipboard-manager|write_image", { image }],
    ["plugin:clipboard-manager|write_image", { image: { width: 1, height: 1, rgba: [9, 8, 7, 6] } }],
  ]);
});

await test("dialog maps message, ask and confirm onto one operation", async () => {
  const { window, calls } = page({ "plugin:dialog|message": "Yes" });
  const api = run("dialog", window);
  assert.equal(await api.message("Saved", "Korvane"), "Yes");
  assert.equal(await api.ask("Delete?", { title: "T", kind: "warning" }), true);
  assert.equal(await api.confirm("Go on?"), false); // "Yes" is no answer of OK/Cancel
  await api.ask("Leave?", { okLabel: "Leave", cancelLabel: "Stay" });
  assert.deepEqual(calls, [
    ["plugin:dialog|message", { message: "Saved", title: "Korvane", buttons: "Ok" }],
    ["plugin:dialog|message", { message: "Delete?", title: "T", kind: "warning", buttons: "YesNo" }],
    ["plugin:dialog|message", { message: "Go on?", buttons: "OkCancel" }],
    ["plugin:dialog|message", { message: "Leave?", buttons: { ok: "Leave", no: "Stay" } }],
  ]);
});

await test("dialog's confirm with its own labels answers true for the OK label", async () => {
  const { window } = page({ "plugin:dialog|message": "Send" });
  const api = run("dialog", window);
  assert.equal(await api.confirm("Send it?", { okLabel: "Send" }), true);
});

await test("dialog open and save pass their options through", async () => {
  const { window, calls } = page({ "plugin:dialog|open": ["/a", "/b"] });
  const api = run("dialog", window);
  assert.deepEqual(plain(await api.open({ multiple: true })), ["/a", "/b"]);
  await api.save();
  assert.deepEqual(calls, [
    ["plugin:dialog|open", { multiple: true }],
    ["plugin:dialog|save", {}],
  ]);
});

await test("notification calls its operations and listens for actions", async () => {
  const active = [{ id: 3, title: "t" }];
  const { window, calls, listeners } = page({
    "plugin:notification|is_permission_granted": true,
    "plugin:notification|get_active": active,
  });
  const api = run("notification", window);
  assert.equal(await api.isPermissionGranted(), true);
  await api.requestPermission();
  await api.sendNotification("Hello");
  await api.sendNotification({ title: "T", body: "B" });
  await api.registerActionTypes([{ id: "x", actions: [] }]);
  await api.pending();
  await api.cancel([1]);
  await api.removeAllActive();
  await api.createChannel({ id: "c", name: "C" });
  await api.removeChannel("c");
  await api.channels();
  const handler = () => {};
  await api.onAction(handler);
  assert.deepEqual(listeners, [["notification", "actionPerformed", handler]]);
  assert.deepEqual(calls, [
    ["plugin:notification|is_permission_granted", {}],
    ["plugin:notification|request_permission", {}],
    ["plugin:notification|notify", { options: { title: "Hello" } }],
    ["plugin:notification|notify", { options: { title: "T", body: "B" } }],
    ["plugin:notification|register_action_types", { types: [{ id: "x", actions: [] }] }],
    ["plugin:notification|get_pending", {}],
    ["plugin:notification|cancel", { notifications: [1] }],
    ["plugin:notification|get_active", {}],
    ["plugin:notification|remove_active", { notifications: active }],
    ["plugin:notification|create_channel", { channel: { id: "c", name: "C" } }],
    ["plugin:notification|delete_channel", { id: "c" }],
    ["plugin:notification|list_channels", {}],
  ]);
});

await test("shell offers open only", async () => {
  const { window, calls } = page();
  const api = run("shell", window);
  assert.deepEqual(plain(Object.keys(api)), ["open"]);
  await api.open("https://example.org");
  await api.open("https://example.org", "firefox");
  assert.deepEqual(calls, [
    ["plugin:shell|open", { path: "https://example.org" }],
    ["plugin:shell|open", { path: "https://example.org", with: "firefox" }],
  ]);
});

process.exit(failures === 0 ? 0 : 1);
