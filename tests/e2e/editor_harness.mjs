// Shared by the editor's browser tests: the real program in a temporary home, with stand-in desktop
// programs first on PATH, and a real Chromium driving its page.
import { spawn, execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";

const require = createRequire(import.meta.url);
export const { chromium } = require("playwright-core");

export const BIN = process.env.ZEMRILO_BIN;
export const SHOTS = process.env.ZEMRILO_SHOTS || path.join(os.tmpdir(), "zemrilo-editor-shots");

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function until(what, fn, ms = 10000) {
  const end = Date.now() + ms;
  let last;
  for (;;) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error("timed out waiting for " + what + (last instanceof Error ? ": " + last.message : ""));
    await sleep(50);
  }
}

function standIn(dir, name, log, realForPdf) {
  const body = [
    "#!/bin/sh",
    `f="${log}/${name}-$(date +%s%N)-$$"`,
    'printf "%s\\n" "$@" > "$f.tmp" && mv "$f.tmp" "$f"',
  ];
  if (realForPdf) body.push('case "$*" in *--print-to-pdf=*) exec /usr/bin/chromium "$@";; esac');
  body.push("exit 0", "");
  const p = path.join(dir, name);
  fs.writeFileSync(p, body.join("\n"));
  fs.chmodSync(p, 0o755);
}

// A temporary home: configuration, cache and Documents inside it, stand-ins on PATH.
export function makeHome({ accepted = true, data, prefs, backups } = {}) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "zemrilo-editor-"));
  const h = {
    root,
    home: path.join(root, "home"),
    config: path.join(root, "home", "config"),
    cache: path.join(root, "home", "cache"),
    docs: path.join(root, "home", "Documents"),
    bin: path.join(root, "bin"),
    log: path.join(root, "calls"),
  };
  for (const d of [h.home, h.config, h.cache, h.docs, h.bin, h.log]) fs.mkdirSync(d, { recursive: true });
  h.app = path.join(h.config, "Lumekrastin");
  h.out = path.join(h.docs, "Zemrilo");
  fs.mkdirSync(h.app, { recursive: true });
  standIn(h.bin, "chromium", h.log, true);
  standIn(h.bin, "xdg-open", h.log, false);
  standIn(h.bin, "gdbus", h.log, false);
  if (prefs !== undefined || accepted)
    fs.writeFileSync(path.join(h.app, "prefs.json"), JSON.stringify(prefs !== undefined ? prefs : { accepted: true }));
  if (data !== undefined) fs.writeFileSync(path.join(h.app, "data.json"), typeof data === "string" ? data : JSON.stringify(data));
  if (backups) {
    fs.mkdirSync(path.join(h.app, "backups"), { recursive: true });
    for (const [day, doc] of Object.entries(backups))
      fs.writeFileSync(path.join(h.app, "backups", "data-" + day + ".json"), JSON.stringify(doc));
  }
  return h;
}

// Every recorded call of a stand-in, oldest first, as its list of arguments.
export function calls(h, name) {
  return fs.readdirSync(h.log)
    .filter((f) => f.startsWith(name + "-") && !f.endsWith(".tmp"))
    .map((f) => ({ f, t: BigInt(f.slice(name.length + 1).split("-")[0]) }))
    .sort((a, b) => (a.t < b.t ? -1 : a.t > b.t ? 1 : 0))
    .map((x) => x.f)
    .map((f) => fs.readFileSync(path.join(h.log, f), "utf8").replace(/\n$/, "").split("\n"));
}

export function readData(h) {
  try {
    return JSON.parse(fs.readFileSync(path.join(h.app, "data.json"), "utf8"));
  } catch {
    return null;
  }
}

function spawnApp(h) {
  const env = {
    HOME: h.home,
    XDG_CONFIG_HOME: h.config,
    XDG_CACHE_HOME: h.cache,
    XDG_DOCUMENTS_DIR: h.docs,
    TMPDIR: h.root,
    PATH: h.bin + ":/usr/bin:/bin",
    LANG: "C.UTF-8",
  };
  for (const f of fs.readdirSync(h.log)) fs.rmSync(path.join(h.log, f));
  const proc = spawn(BIN, [], { env, stdio: ["ignore", "ignore", "pipe"] });
  h.proc = proc;
  h.stderr = "";
  proc.stderr.on("data", (b) => { h.stderr += b; });
  h.exited = new Promise((r) => proc.on("exit", r));
}

// Starts the program and gives the address its first window was opened at. A copy of the same
// version already on the port (another test run on this machine) would get our window and our
// program would end; then we wait for the port and try again.
export async function startApp(h) {
  const end = Date.now() + 120000;
  for (;;) {
    spawnApp(h);
    const url = await until("the first window", () => {
      for (const a of calls(h, "chromium")) {
        const app = a.find((x) => x.startsWith("--app="));
        if (app && !app.includes("/kit")) return app.slice(6);
      }
      return null;
    });
    await sleep(400);
    if (h.proc.exitCode === null && h.proc.signalCode === null) {
      h.url = url;
      h.addr = new URL(url).host;
      return url;
    }
    if (Date.now() > end) throw new Error("the program kept handing over to another copy");
    await sleep(1000 + Math.random() * 2000);
  }
}

export async function stopApp(h) {
  if (!h.proc || h.proc.exitCode !== null) return;
  h.proc.kill("SIGTERM");
  const t = setTimeout(() => { if (h.proc.exitCode === null) h.proc.kill("SIGKILL"); }, 3000);
  await h.exited;
  clearTimeout(t);
}

export function cleanHome(h) {
  try { fs.rmSync(h.root, { recursive: true, force: true }); } catch { /* left for the OS */ }
}

export async function launch() {
  return chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: ["--no-sandbox"] });
}

// One program and one page: the usual shape of an editor test.
export async function openEditor(browser, opts = {}) {
  const h = makeHome(opts);
  await startApp(h);
  const context = await browser.newContext({
    viewport: opts.viewport || { width: 1400, height: 900 },
    locale: "he-IL",
    timezoneId: "Asia/Jerusalem",
  });
  const page = await context.newPage();
  h.errors = [];
  page.on("pageerror", (e) => h.errors.push(String(e)));
  await page.goto(h.url);
  await page.waitForFunction(() => typeof Base === "object" && typeof Core === "object");
  h.page = page;
  h.context = context;
  h.done = async () => {
    await context.close().catch(() => {});
    await stopApp(h);
    cleanHome(h);
  };
  return h;
}

// Waits until data.json holds what the check looks for (saves are debounced).
export async function savedData(h, check, ms = 5000) {
  return until("data.json to be saved", () => {
    const d = readData(h);
    return d && check(d) ? d : null;
  }, ms);
}

// A token-carrying call, as the page would make it.
export async function api(h, p, body) {
  const token = await h.page.evaluate(() => TOKEN);
  const res = await fetch("http://" + h.addr + p, {
    method: body === undefined ? "GET" : "POST",
    headers: { "X-Token": token, "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: res.status, body: await res.json().catch(() => null) };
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

// A PNG of the given size: a colour gradient, so it is a picture and not a blank.
export function makePng(w, h) {
  const raw = Buffer.alloc((w * 3 + 1) * h);
  for (let y = 0; y < h; y++) {
    raw[y * (w * 3 + 1)] = 0;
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
    chunk("IHDR", ihdr), chunk("IDAT", zlib.deflateSync(raw)), chunk("IEND", Buffer.alloc(0)),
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

export function pdfText(file) {
  return execFileSync("pdftotext", ["-layout", file, "-"], { encoding: "utf8" });
}

// Texts of the visible toast, or null.
export async function toastText(page) {
  return page.evaluate(() => {
    const t = document.getElementById("toast");
    return t && !t.hidden ? { text: document.getElementById("toastText").textContent, bad: t.classList.contains("bad") } : null;
  });
}
