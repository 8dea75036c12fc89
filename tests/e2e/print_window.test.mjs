// The copies window as the program opens it, headed on a virtual X display: the real print window
// that a secretary sees, and a sheet printed through it, with the profile the program gives the window.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { SRC, makeHome, removeHome, start, stop, api, calls, until, standIn, sleep } from "../lib/program.mjs";

const require = createRequire(import.meta.url);
const { Core } = require(path.join(SRC, "tests/lib/joined.js"));
const { chromium } = createRequire(path.join(SRC, "package.json"))("playwright-core");
const SHOTS = process.env.ZEMRILO_SHOTS || path.join(os.tmpdir(), "zemrilo-print-shots");

let h, xvfb, display, screenFile, kiosk;

// Xvfb picks a free display itself and keeps its screen as an XWD file in a folder of ours.
async function startX(dir) {
  const proc = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1400x1000x24", "-fbdir", dir, "-nolisten", "tcp"],
    { stdio: ["ignore", "ignore", "ignore", "pipe"] });
  let out = "";
  proc.stdio[3].on("data", (b) => { out += b; });
  const n = await until("the X display", () => (/^\d+\n/.test(out) ? out.trim() : null), 15000);
  return { proc, display: ":" + n };
}

// The screen as a PNG, read from Xvfb's XWD file (32 bits a pixel, blue first).
function screenPng(file, out) {
  const d = fs.readFileSync(file);
  const headerSize = d.readUInt32BE(0), w = d.readUInt32BE(16), hgt = d.readUInt32BE(20);
  const bpl = d.readUInt32BE(48), colours = d.readUInt32BE(76);
  const at = headerSize + colours * 12;
  const raw = Buffer.alloc((w * 3 + 1) * hgt);
  for (let y = 0; y < hgt; y++) {
    for (let x = 0; x < w; x++) {
      const s = at + y * bpl + x * 4, o = y * (w * 3 + 1) + 1 + x * 3;
      raw[o] = d[s + 2]; raw[o + 1] = d[s + 1]; raw[o + 2] = d[s];
    }
  }
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (b) => { let c = -1; for (const x of b) c = crcTable[(c ^ x) & 0xff] ^ (c >>> 8); return (c ^ -1) >>> 0; };
  const chunk = (type, data) => {
    const td = Buffer.concat([Buffer.from(type), data]);
    const len = Buffer.alloc(4); len.writeUInt32BE(data.length);
    const sum = Buffer.alloc(4); sum.writeUInt32BE(crc(td));
    return Buffer.concat([len, td, sum]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0); ihdr.writeUInt32BE(hgt, 4); ihdr[8] = 8; ihdr[9] = 2;
  fs.writeFileSync(out, Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", ihdr),
    chunk("IDAT", zlib.deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]));
}

function job(half = false) {
  const d = Core.sample();
  const f = d.forms[0];
  f.half = half;
  return { data: d, form: f, personal: true, copies: 1 };
}

before(async () => {
  h = makeHome("zemrilo-print-", { prefs: { accepted: true } });
  const fb = path.join(h.root, "fb");
  fs.mkdirSync(fb);
  ({ proc: xvfb, display } = await startX(fb));
  screenFile = path.join(fb, "Xvfb_screen0");
  h.env.DISPLAY = display;
  // The copies window is the real browser with the program's own arguments; the test adds only the
  // door it looks through, and for the printed sheet the browser's unattended printing.
  kiosk = path.join(h.root, "kiosk");
  standIn(h, "chromium", [
    'case "$*" in *"/kit?"*)',
    `  if [ -e "${kiosk}" ]; then exec /usr/bin/chromium "$@" --kiosk-printing; fi`,
    '  exec /usr/bin/chromium "$@" --remote-debugging-port=0;;',
    "esac",
  ].join("\n"));
  await start(h, { own: true });
});

after(async () => {
  if (h) endBrowsers();
  if (h) await stop(h);
  xvfb?.kill();
  if (h && !process.env.ZEMRILO_KEEP_TMP) removeHome(h);
});

const profile = () => path.join(h.cache, "Lumekrastin", "window");

// The stand-in execs the browser, so the process id in the name of each recorded call is the
// browser's own; ending it ends the window and its helpers.
function endBrowsers() {
  for (const f of fs.readdirSync(h.log)) {
    const m = /^chromium-\d+-(\d+)$/.exec(f);
    if (!m) continue;
    try {
      // Only while that id is still one of these browsers: a number may be given out again.
      if (!fs.readFileSync(`/proc/${m[1]}/cmdline`, "utf8").includes(profile())) continue;
      process.kill(Number(m[1]), "SIGKILL");
    } catch {}
  }
}

test("the print window of the copies offers no browser headers and footers", { timeout: 300000 }, async () => {
  const before = calls(h, "chromium").length;
  const r = await api(h, "/api/print", { data: job(), parts: [] });
  assert.equal(r.status, 200);
  await until("the copies window", () => calls(h, "chromium").length > before, 15000);
  const portFile = path.join(profile(), "DevToolsActivePort");
  const port = await until("the window's debugging port", () => {
    try { return fs.readFileSync(portFile, "utf8").split("\n")[0]; } catch { return null; }
  }, 30000);
  // Pages opened after connecting are not always announced, so connect once the print window is there.
  await until("the print window", async () => {
    const list = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
    return list.some((t) => t.url.startsWith("chrome://print"));
  }, 30000);
  const browser = await chromium.connectOverCDP("http://127.0.0.1:" + port);
  try {
    const preview = await until("the print window's page", () =>
      browser.contexts().flatMap((c) => c.pages()).find((p) => p.url().startsWith("chrome://print")) || null, 30000);
    const look = () => preview.evaluate(() => {
      const all = [];
      const walk = (root) => {
        for (const el of root.querySelectorAll("*")) {
          if (el.id === "headerFooter" || el.id === "cssBackground") all.push(el);
          if (el.shadowRoot) walk(el.shadowRoot);
        }
      };
      walk(document);
      const shown = (el) => !!(el && el.getClientRects().length);
      const bg = all.find((e) => e.id === "cssBackground");
      if (!shown(bg)) return null;
      return { headerFooter: all.filter((e) => e.id === "headerFooter").some(shown), background: shown(bg) };
    });
    await until("the print options", look, 30000);
    // The options are drawn before the preview has read the document's page setup, and settle after.
    await until("the preview of the copies", () => preview.evaluate(() => {
      const walk = (root) => [...root.querySelectorAll("*")].some((el) => el.tagName === "IFRAME" || (el.shadowRoot && walk(el.shadowRoot)));
      return walk(document);
    }), 30000);
    await until("the header and footer option to go", async () => (await look())?.headerFooter === false, 15000).catch(() => {});
    await sleep(1000);
    assert.deepEqual(await look(), { headerFooter: false, background: true });
    await sleep(1500);
    fs.mkdirSync(SHOTS, { recursive: true });
    screenPng(screenFile, path.join(SHOTS, "print-window.png"));
  } finally {
    await browser.close().catch(() => {});
    endBrowsers();
  }
});

test("a sheet printed through the print window carries no date, address or title of the browser", { timeout: 300000 }, async () => {
  // The program's window profile, set as a secretary's would be after choosing to save as PDF once.
  const out = path.join(h.root, "printed");
  fs.mkdirSync(out, { recursive: true });
  fs.mkdirSync(path.join(profile(), "Default"), { recursive: true });
  const state = { version: 2, recentDestinations: [{ id: "Save as PDF", origin: "local", account: "" }], selectedDestinationId: "Save as PDF", isHeaderFooterEnabled: true };
  fs.writeFileSync(path.join(profile(), "Default", "Preferences"), JSON.stringify({
    printing: { print_preview_sticky_settings: { appState: JSON.stringify(state) } },
    savefile: { default_directory: out },
  }));
  for (const half of [false, true]) {
    for (const f of fs.readdirSync(out)) fs.rmSync(path.join(out, f));
    fs.writeFileSync(kiosk, "");
    const r = await api(h, "/api/print", { data: job(half), parts: [] });
    assert.equal(r.status, 200);
    const pdf = await until("the printed PDF", () => fs.readdirSync(out).find((f) => f.endsWith(".pdf")) || null, 120000);
    await sleep(500);
    endBrowsers();
    const file = path.join(out, pdf);
    const text = execFileSync("pdftotext", ["-layout", file, "-"], { encoding: "utf8" });
    assert.ok(!/\d+\/\d+\/\d+/.test(text), "no date of the browser: " + text.slice(0, 200));
    assert.ok(!text.includes("127.0.0.1") && !text.includes("/kit"), "no address");
    assert.ok(!/\b\d+\/\d+\s*$/m.test(text), "no page numbers");
    assert.ok(text.includes("Quorvell"), "the program's own credit line is there");
    const pages = Number(/^Pages:\s+(\d+)$/m.exec(execFileSync("pdfinfo", [file], { encoding: "utf8" }))[1]);
    assert.equal(pages, half ? 3 : 6, "one sheet per name, or per two names");
    for (const name of ["יוסף כהנוביץ", "יעקב רוזנטל"]) {
      assert.ok(text.replace(/\s+/g, " ").includes(name.split(" ")[0]), name);
    }
    fs.mkdirSync(SHOTS, { recursive: true });
    execFileSync("pdftoppm", ["-png", "-r", "60", "-f", "1", "-l", "1", file, path.join(SHOTS, half ? "printed-half" : "printed-full")]);
  }
});
