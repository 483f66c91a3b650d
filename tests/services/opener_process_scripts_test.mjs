// The opener's and the process service's page scripts in a bare script context (node's vm): without the bridge global
// they change nothing; with it they add their member and call the right operations; the link
// interception's click rules, case by case. Run: node opener_process_scripts_test.mjs <host/services folder>.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import vm from "node:vm";

const folder = process.argv[2];
const source = (name) => readFileSync(join(folder, name), "utf8");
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

function pageWithBridge() {
  const calls = [];
  const invoke = (cmd, args) => {
    calls.push([cmd, JSON.parse(JSON.stringify(args ?? null))]);
    return Promise.resolve(null);
  };
  const window = {
    __KORVANE__: { core: { invoke } },
    __KORVANE_INTERNALS__: { invoke },
  };
  return { window, calls };
}

function run(name, window) {
  window.window = window;
  const context = vm.createContext(window);
  vm.runInContext(source(name), context);
  return context;
}

await test("without the bridge global the API scripts change nothing", () => {
  for (const name of ["opener/scripts/opener_api.js", "process/scripts/process_api.js"]) {
    const window = {};
    run(name, window);
    assert.deepEqual(Object.keys(window).sort(), ["window"]);
  }
});

await test("the opener member calls its three operations", async () => {
  const { window, calls } = pageWithBridge();
  run("opener/scripts/opener_api.js", window);
  const opener = window.__KORVANE__.opener;
  await opener.openUrl("https://a.example/");
  await opener.openUrl("https://a.example/", "firefox");
  await opener.openPath("/tmp/x.txt");
  await opener.revealItemInDir("/tmp/x.txt");
  assert.deepEqual(calls, [
    ["plugin:opener|open_url", { url: "https://a.example/" }],
    ["plugin:opener|open_url", { url: "https://a.example/", with: "firefox" }],
    ["plugin:opener|open_path", { path: "/tmp/x.txt" }],
    ["plugin:opener|reveal_item_in_dir", { path: "/tmp/x.txt" }],
  ]);
});

await test("the process member exits with a code and relaunches", async () => {
  const { window, calls } = pageWithBridge();
  run("process/scripts/process_api.js", window);
  await window.__KORVANE__.process.exit(3);
  await window.__KORVANE__.process.exit();
  await window.__KORVANE__.process.relaunch();
  assert.deepEqual(calls, [
    ["plugin:process|exit", { code: 3 }],
    ["plugin:process|exit", { code: 0 }],
    ["plugin:process|restart", {}],
  ]);
});

await test("link interception: which clicks go outside", () => {
  const anchor = (href, target = "") => ({ tagName: "A", href, target });
  const span = { tagName: "SPAN" };
  const click = (fields) => ({
    defaultPrevented: false,
    button: 0,
    metaKey: false,
    altKey: false,
    ctrlKey: false,
    shiftKey: false,
    prevented: false,
    path: [],
    composedPath() {
      return this.path;
    },
    preventDefault() {
      this.prevented = true;
    },
    ...fields,
  });
  const blank = anchor("https://a.example/x", "_blank");
  const cases = [
    ["target _blank https", { path: [span, blank] }, "https://a.example/x"],
    ["target _blank http", { path: [anchor("http://a.example/", "_blank")] }, "http://a.example/"],
    ["target _blank mailto", { path: [anchor("mailto:a@b.example", "_blank")] }, "mailto:a@b.example"],
    ["target _blank tel", { path: [anchor("tel:+100", "_blank")] }, "tel:+100"],
    ["target _blank ftp stays", { path: [anchor("ftp://a.example/", "_blank")] }, null],
    ["target _blank own scheme stays", { path: [anchor("korvane://x/y", "_blank")] }, null],
    ["plain https stays", { path: [anchor("https://a.example/")] }, null],
    ["plain https with Ctrl", { path: [anchor("https://a.example/")], ctrlKey: true }, "https://a.example/"],
    ["plain https with Shift", { path: [anchor("https://a.example/")], shiftKey: true }, "https://a.example/"],
    ["Meta held", { path: [blank], metaKey: true }, null],
    ["Alt held", { path: [blank], altKey: true }, null],
    ["other button", { path: [blank], button: 1 }, null],
    ["already prevented", { path: [blank], defaultPrevented: true }, null],
    ["no anchor", { path: [span] }, null],
    ["anchor without address", { path: [anchor("", "_blank")] }, null],
    ["lower-case tag name", { path: [{ tagName: "a", href: "https://a.example/l", target: "_blank" }] }, "https://a.example/l"],
    ["first anchor counts", { path: [anchor("ftp://inner/", "_blank"), blank] }, null],
    ["unparsable address", { path: [anchor("https://", "_blank")] }, null],
  ];
  for (const [name, fields, opened] of cases) {
    const { window, calls } = pageWithBridge();
    let listener = null;
    window.addEventListener = (type, handler, options) => {
      assert.equal(type, "click");
      assert.ok(!options, "listens in the bubbling phase");
      listener = handler;
    };
    window.URL = URL;
    run("opener/scripts/link_interception.js", window);
    const event = click(fields);
    listener(event);
    const wanted = opened === null ? [] : [["plugin:opener|open_url", { url: opened }]];
    assert.deepEqual(calls, wanted, name);
    assert.equal(event.prevented, opened !== null, name + ": default prevented");
  }
});

await test("link interception without the bridge leaves the click to the view", () => {
  let listener = null;
  const window = { addEventListener: (type, handler) => (listener = handler), URL };
  run("opener/scripts/link_interception.js", window);
  const event = {
    defaultPrevented: false, button: 0, metaKey: false, altKey: false, ctrlKey: false,
    shiftKey: false, prevented: false,
    composedPath: () => [{ tagName: "A", href: "https://a.example/", target: "_blank" }],
    preventDefault() { this.prevented = true; },
  };
  listener(event);
  assert.equal(event.prevented, false);
});

process.exit(failures === 0 ? 0 : 1);
