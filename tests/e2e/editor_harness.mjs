// Shared by the editor's browser tests: the real program in a temporary home (tests/lib/program.mjs),
// its chromium stand-in passing PDF exports on to the real browser, and a real Chromium driving its page.
import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { SRC, makeHome, removeHome, start, stop, until } from "../lib/program.mjs";

export { calls, until, openBrowser } from "../lib/program.mjs";

export const SHOTS = process.env.ZEMRILO_SHOTS || path.join(os.tmpdir(), "zemrilo-editor-shots");

function readData(h) {
  try {
    return JSON.parse(fs.readFileSync(path.join(h.app, "data.json"), "utf8"));
  } catch {
    return null;
  }
}

// A program that gets SIGTERM has three seconds to end by itself.
export const stopApp = (h) => stop(h, "SIGTERM");

// Keeps the promise of the page's Base.start, so a test can wait until the stored document is drawn.
function watchStart() {
  let real;
  Object.defineProperty(window, "Base", {
    configurable: true,
    get() { return real; },
    set(v) {
      const start = v.start;
      v.start = function (...args) {
        const p = start.apply(this, args);
        window.__started = p.then(() => {}, () => {});
        return p;
      };
      real = v;
    },
  });
}

// One program and one page: the usual shape of an editor test. The terms are accepted unless
// `accepted` is false or `prefs` says otherwise; `data` and `backups` are stored before the start.
// A `zoom` of 2 shows the page as the browser does at 200 %: half the CSS pixels, each drawn twice.
// `ahead` gets the page and the program before the page is opened (to route its requests, say); with `loaded` false the
// test goes on as soon as the page is there, without waiting for the stored document.
export async function openEditor(browser, { accepted = true, prefs, data, backups, viewport, zoom = 1, ahead, loaded = true } = {}) {
  const h = makeHome("zemrilo-editor-", {
    prefs: prefs !== undefined ? prefs : accepted ? { accepted: true } : undefined,
    data,
    backups,
    pdf: true,
  });
  await start(h, { own: true });
  const size = viewport || { width: 1400, height: 900 };
  const context = await browser.newContext({
    viewport: { width: Math.round(size.width / zoom), height: Math.round(size.height / zoom) },
    deviceScaleFactor: zoom,
    locale: "he-IL",
    timezoneId: "Asia/Jerusalem",
  });
  h.context = context;
  h.done = async () => {
    await context.close().catch(() => {});
    await stopApp(h);
    removeHome(h);
  };
  try {
    await context.addInitScript(watchStart);
    const page = await context.newPage();
    h.errors = [];
    page.on("pageerror", (e) => h.errors.push(String(e)));
    if (ahead) await ahead(page, h);
    await page.goto(h.url);
    if (loaded) {
      await page.waitForFunction(() => typeof Base === "object" && typeof Core === "object" && window.__started);
      // A test acts on the loaded document, as a person does, not on the blank one drawn before it.
      await page.evaluate(() => window.__started.then(() => new Promise((r) => setTimeout(r, 0))));
    }
    h.page = page;
  } catch (e) {
    // The program must not outlive a failed start: the next test wants its port.
    await h.done();
    throw e;
  }
  return h;
}

// Waits until data.json holds what the check looks for (saves are debounced).
export async function savedData(h, check, ms = 20000) {
  return until("data.json to be saved", () => {
    const d = readData(h);
    return d && check(d) ? d : null;
  }, ms);
}

// A program with the sample loaded through the page, so the forms are the page's own; `fn` gets
// the program and its page, and the page may raise no error meanwhile.
export async function withSample(browser, fn, opts) {
  const h = await openEditor(browser, opts);
  try {
    await until("the empty state", () => h.page.isVisible("#e2"));
    await h.page.click("#e2");
    await savedData(h, (d) => d.forms && d.forms.length === 2);
    await fn(h, h.page);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.done();
  }
}

let crcTable = null;
function crc32(buf) {
  if (!crcTable) {
    crcTable = new Int32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      crcTable[n] = c;
    }
  }
  let c = -1;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ -1) >>> 0;
}

// A PNG of the given size: a colour gradient, so it is a picture and not a blank. With `noise`,
// random pixels stored without compression, so the file is as large as its pixels.
export function makePng(w, h, { noise = false } = {}) {
  const raw = Buffer.alloc((w * 3 + 1) * h);
  if (noise) crypto.randomFillSync(raw);
  for (let y = 0; y < h; y++) {
    raw[y * (w * 3 + 1)] = 0;
    if (noise) continue;
    for (let x = 0; x < w; x++) {
      const o = y * (w * 3 + 1) + 1 + x * 3;
      raw[o] = (x * 255 / w) | 0;
      raw[o + 1] = (y * 255 / h) | 0;
      raw[o + 2] = 160;
    }
  }
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const td = Buffer.concat([Buffer.from(type), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(td));
    return Buffer.concat([len, td, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr[8] = 8; ihdr[9] = 2; ihdr[10] = 0; ihdr[11] = 0; ihdr[12] = 0;
  return Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk("IHDR", ihdr), chunk("IDAT", zlib.deflateSync(raw, noise ? { level: 0 } : {})), chunk("IEND", Buffer.alloc(0)),
  ]);
}

// Width and height of a PNG data address.
export function pngSize(dataUrl) {
  const prefix = "data:image/png;base64,";
  if (!dataUrl.startsWith(prefix)) throw new Error("not a PNG data address: " + dataUrl.slice(0, 40));
  const b = Buffer.from(dataUrl.slice(prefix.length), "base64");
  return { w: b.readUInt32BE(16), h: b.readUInt32BE(20) };
}

export function shot(page, name) {
  fs.mkdirSync(SHOTS, { recursive: true });
  return page.screenshot({ path: path.join(SHOTS, name + ".png") });
}

// Texts of the visible toast, or null.
export async function toastText(page) {
  return page.evaluate(() => {
    const t = document.getElementById("toast");
    return t && !t.hidden ? { text: document.getElementById("toastText").textContent, bad: t.classList.contains("bad") } : null;
  });
}

const AXE = fs.readFileSync(createRequire(path.join(SRC, "package.json")).resolve("axe-core/axe.min.js"), "utf8");

// axe-core's findings on the page as it stands, frames included, of the given impacts.
export async function axeFindings(page, impacts = ["serious", "critical"]) {
  for (const f of page.frames()) await f.addScriptTag({ content: AXE });
  const found = await page.evaluate(async () => {
    const r = await window.axe.run(document, { runOnly: ["wcag2a", "wcag2aa", "wcag21aa", "best-practice"], iframes: true });
    return r.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(" ")) }));
  });
  return found.filter((v) => impacts.includes(v.impact));
}

