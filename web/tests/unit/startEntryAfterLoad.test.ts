import { describe, expect, it } from "vitest";
import {
  startEntryAfterLoad,
  startEntryAfterLoadPlugin,
} from "../../buildPlugins/startEntryAfterLoad.ts";

const ENTRY = '<script type="module" crossorigin src="/assets/index-Ab12.js"></script>';
const page = (head: string) =>
  `<!doctype html><html><head><title>t</title>${head}<link rel="stylesheet" href="/a.css"></head>` +
  `<body><div id="root"><p>first</p></div></body></html>`;

// The loader's own script text, out of the transformed page.
function loaderOf(html: string): string {
  const match = /<script>([\s\S]*?)<\/script>/.exec(html);
  if (!match) throw new Error("no loader");
  return match[1];
}

describe("startEntryAfterLoad", () => {
  it("replaces the entry tag and nothing else", () => {
    const html = startEntryAfterLoad(page(ENTRY));
    expect(html).not.toContain('type="module"');
    expect(html.replace(/<script>[\s\S]*?<\/script>/, "")).toBe(page(""));
    expect(loaderOf(html)).toContain('entry.src = "/assets/index-Ab12.js";');
  });

  it.each([
    ["no script at all", page("")],
    ["a classic script only", page('<script src="/x.js"></script>')],
    ["a module script without crossorigin", page('<script type="module" src="/x.js"></script>')],
  ])("refuses a page without the build's entry tag: %s", (_, html) => {
    expect(() => startEntryAfterLoad(html)).toThrow(/no entry script tag/);
  });

  it("writes the address as a script string that cannot end the inline script", () => {
    const html = startEntryAfterLoad(
      page(ENTRY.replace("/assets/index-Ab12.js", "/a</script>b.js")),
    );
    expect(loaderOf(html)).toContain('entry.src = "/a\\u003c/script>b.js";');
    expect(html.match(/<\/script>/g)).toHaveLength(1);
  });

  it("adds the entry as a module script only once the page has loaded", () => {
    const loader = loaderOf(startEntryAfterLoad(page(ENTRY)));
    new Function(loader)();
    const entries = () => document.head.querySelectorAll('script[type="module"]');
    expect(entries()).toHaveLength(0);
    window.dispatchEvent(new Event("load"));
    expect(entries()).toHaveLength(1);
    const entry = entries()[0] as HTMLScriptElement;
    expect(entry.getAttribute("src")).toBe("/assets/index-Ab12.js");
    expect(entry.crossOrigin).toBe("");
    window.dispatchEvent(new Event("load"));
    expect(entries()).toHaveLength(1);
    entry.remove();
  });
});

describe("startEntryAfterLoadPlugin", () => {
  type Handler = (html: string, context: { filename: string }) => string;
  const plugin = startEntryAfterLoadPlugin("/web/index.html");
  const handler = (plugin.transformIndexHtml as { handler: Handler }).handler;

  it.each([
    ["/web/index.html", true],
    ["/web/tests/browser/harness.html", false],
    ["/other/index.html", false],
  ])("%s changed: %s", (filename, changed) => {
    const html = page(ENTRY);
    expect(handler(html, { filename }) !== html).toBe(changed);
  });

  it("runs in the build only", () => {
    expect(plugin.apply).toBe("build");
  });
});
