// The first screen the page's HTML carries by itself, and the script's take-over of it.
// Registered by run.mjs; each test gets the shared browser context and the test server.

// As long as run.mjs waits: fit for a busy machine.
const WAIT_MS = 30_000;
// The key the page's boot reads the stored theme from (shell/boot.ts).
const THEME_KEY = "heroui-theme";
const LOADER_TEXT = "Setting Up Environment";
// Where the page's HTML stops on its way in for a while, as when the parser yields there: right
// after <body> (where it does stop on a busy machine), inside the root before the loader, and in
// the middle of the loader's text. Long enough for a page that may paint then to paint.
const HTML_PAUSES = ["<body>", '<div id="root">', "Setting Up"];
const PAUSE_MS = 1_000;

// What is stored under the theme key, and whether the page must be dark.
const THEMES = [
  { stored: null, dark: false },
  { stored: "light", dark: false },
  { stored: "dark", dark: true },
  { stored: "DARK", dark: false },
  { stored: "system", dark: false },
];

function equal(actual, expected, what) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${what}: expected ${e}, got ${a}`);
}

function storeTheme(stored) {
  return ({ key, value }) => {
    if (value === null) localStorage.removeItem(key);
    else localStorage.setItem(key, value);
  };
}

// Position, size and colours of a loader box, read inside the page.
function describeLoader(box) {
  const rect = (element) => {
    const r = element.getBoundingClientRect();
    return [r.x, r.y, r.width, r.height].map((v) => Math.round(v * 100) / 100);
  };
  const img = box.querySelector("img");
  const text = box.querySelector("p");
  return {
    box: rect(box),
    img: rect(img),
    imgSrc: img.getAttribute("src"),
    text: rect(text),
    message: text.textContent,
    background: getComputedStyle(box).backgroundColor,
    color: getComputedStyle(text).color,
    dark: document.documentElement.classList.contains("dark"),
  };
}

async function staticFirstScreen(context, server, stored) {
  const page = await context.newPage();
  try {
    await page.setViewportSize({ width: 800, height: 600 });
    await page.addInitScript(storeTheme(stored), { key: THEME_KEY, value: stored });
    // The page's own scripts never run: what shows is the HTML and the style sheet alone.
    let blocked = 0;
    await page.route(
      (url) => url.pathname.startsWith("/assets/") && url.pathname.endsWith(".js"),
      (route) => {
        blocked++;
        return route.abort();
      },
    );
    await page.goto(`${server.origin}/`, { waitUntil: "load" });
    const box = page.locator("#root [role=status][data-first-screen]");
    await box.waitFor({ state: "visible", timeout: WAIT_MS });
    if (blocked === 0) throw new Error("the page's entry script was not blocked");
    return await box.evaluate(describeLoader);
  } finally {
    await page.close();
  }
}

// Loads the page with its script and records, frame by frame, what the root shows, and the
// loader the script renders at the moment it replaces the HTML's own.
async function takeOver(context, server, stored, htmlPause = null) {
  const page = await context.newPage();
  try {
    await page.setViewportSize({ width: 800, height: 600 });
    await page.addInitScript(storeTheme(stored), { key: THEME_KEY, value: stored });
    await page.addInitScript(`(() => {
      const describeLoader = ${describeLoader.toString()};
      const record = (window.__firstScreen = { frames: [], takeover: null });
      new MutationObserver(() => {
        if (record.takeover) return;
        const box = document.querySelector("#root [role=status]:not([data-first-screen])");
        if (box) {
          record.takeover = describeLoader(box);
          record.takeover.staticLeft = document.querySelectorAll("[data-first-screen]").length;
        }
      }).observe(document, { childList: true, subtree: true });
      const frame = () => {
        const root = document.getElementById("root");
        record.frames.push({ text: root ? root.innerText.trim() : null, replaced: !!record.takeover });
        if (record.frames.filter((f) => f.replaced).length < 2) requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    })();`);
    server.state.nextHtmlPause = htmlPause;
    const response = await page.goto(`${server.origin}/`);
    if (!response?.ok())
      throw new Error(`the page's HTML: ${response?.status()} ${await response?.text()}`);
    await page.waitForFunction(
      () => window.__firstScreen.frames.filter((f) => f.replaced).length >= 2,
      null,
      { timeout: WAIT_MS },
    );
    return await page.evaluate(() => window.__firstScreen);
  } finally {
    await page.close();
  }
}

// Every frame, from the first one on, shows the loader: no blank frame before the script runs,
// none with half the loader, and none between the two loaders.
function checkEveryFrameShowsTheLoader(frames, row) {
  for (const [index, shown] of frames.entries()) {
    equal(shown.text, LOADER_TEXT, `${row}: frame ${index} (replaced: ${shown.replaced})`);
  }
}

export function registerFirstScreenTests(test) {
  test("the page's HTML alone shows the loader, dark from its first frame when dark is stored", async ({
    context,
    server,
  }) => {
    const backgrounds = new Map();
    for (const { stored, dark } of THEMES) {
      const shown = await staticFirstScreen(context, server, stored);
      const row = `stored ${JSON.stringify(stored)}`;
      equal(shown.message, LOADER_TEXT, `${row}: message`);
      equal(shown.dark, dark, `${row}: dark class`);
      equal(shown.img.slice(2), [32, 32], `${row}: logo size`);
      equal(shown.box, [0, 0, 800, 600], `${row}: the loader covers the window`);
      backgrounds.set(dark, shown.background);
    }
    if (backgrounds.get(true) === backgrounds.get(false)) {
      throw new Error(`dark and light first screens share the background ${backgrounds.get(true)}`);
    }
  });

  test("the script takes over the HTML's loader in one step, with nothing moving", async ({
    context,
    server,
  }) => {
    for (const { stored, dark } of THEMES) {
      const row = `stored ${JSON.stringify(stored)}`;
      const before = await staticFirstScreen(context, server, stored);
      const { frames, takeover } = await takeOver(context, server, stored);
      if (!takeover) throw new Error(`${row}: the script never rendered its loader`);
      equal(takeover.staticLeft, 0, `${row}: HTML loader elements left beside the script's`);
      const { staticLeft: _, ...after } = takeover;
      equal(after, before, `${row}: the script's loader against the HTML's`);
      equal(after.dark, dark, `${row}: dark class after the take-over`);
      checkEveryFrameShowsTheLoader(frames, row);
    }
  });

  test("no frame is painted before the HTML's whole loader is parsed, wherever the parser stops", async ({
    context,
    server,
  }) => {
    for (const after of HTML_PAUSES) {
      const row = `HTML paused after ${JSON.stringify(after)}`;
      const { frames, takeover } = await takeOver(context, server, null, { after, ms: PAUSE_MS });
      if (!takeover) throw new Error(`${row}: the script never rendered its loader`);
      checkEveryFrameShowsTheLoader(frames, row);
    }
  });
}
