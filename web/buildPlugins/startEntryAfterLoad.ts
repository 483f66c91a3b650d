import type { Plugin } from "vite";

// The tag the build writes for the page's entry chunk.
const ENTRY_TAG = /<script type="module" crossorigin src="([^"]+)"><\/script>/;

// The entry tag replaced by a loader that adds it once the page has loaded. The web view shows
// nothing of a page whose content is this small while any of its scripts is still pending, so with
// the entry in the document the first screen of the HTML would wait for the whole entry chunk to
// load and run. Started from the load event, the entry runs after the first screen is shown, and
// its first render replaces it.
export function startEntryAfterLoad(html: string): string {
  const match = ENTRY_TAG.exec(html);
  if (!match) throw new Error("startEntryAfterLoad: the page has no entry script tag");
  // A script string that cannot end the inline script it stands in.
  const source = JSON.stringify(match[1]).replace(/</g, "\\u003c");
  const loader =
    "<script>\n" +
    '      addEventListener("load", () => {\n' +
    '        const entry = document.createElement("script");\n' +
    '        entry.type = "module";\n' +
    '        entry.crossOrigin = "";\n' +
    `        entry.src = ${source};\n` +
    "        document.head.append(entry);\n" +
    "      }, { once: true });\n" +
    "    </script>";
  return html.slice(0, match.index) + loader + html.slice(match.index + match[0].length);
}

// Applies the above to the page's own index.html in the production build; other pages (the
// browser tests' harness) and the development server keep their tags.
export function startEntryAfterLoadPlugin(pagePath: string): Plugin {
  return {
    name: "korvane-start-entry-after-load",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler: (html, context) =>
        context.filename === pagePath ? startEntryAfterLoad(html) : html,
    },
  };
}
