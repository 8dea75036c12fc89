// Figures for the copies page: node bench/kit_ready.mjs (build the program first; ZEMRILO_BIN may
// point at it, else build-print/zemrilo or build/zemrilo is used). Prints times only; nothing fails.
//
// 1. Core.kitParts for 500 personal copies with a logo of about 390 KB, in Node.js and in Chromium.
// 2. The copies page of such a job, from the start of loading until it is ready to print (the load
//    event: every copy's logo decoded and the half-page copies fitted), with print stubbed out.
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import crypto from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";

const require = createRequire(import.meta.url);
const SRC = path.resolve(path.dirname(new URL(import.meta.url).pathname), "..");
const { chromium } = require(path.join(SRC, "node_modules/playwright-core"));
const Core = require(path.join(SRC, "web/core/core.js"));
const BIN = process.env.ZEMRILO_BIN ||
  ["build-print/zemrilo", "build/zemrilo"].map((p) => path.join(SRC, p)).find((p) => fs.existsSync(p));

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (t) => [...t].sort((a, b) => a - b)[t.length >> 1];
const fmt = (ms) => ms.toFixed(1).padStart(8) + " ms";

function crc32(buf) {
  let c = ~0;
  for (const b of buf) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  }
  return ~c >>> 0;
}

// A real PNG of noise, which does not compress: its data address is about `chars` long.
function noisePng(chars) {
  const bytes = Math.floor((chars - 22) * 3 / 4) - 200;
  const side = Math.floor(Math.sqrt(bytes / 3));
  const raw = Buffer.alloc((side * 3 + 1) * side);
  crypto.randomFillSync(raw);
  for (let y = 0; y < side; y++) raw[y * (side * 3 + 1)] = 0;
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const td = Buffer.concat([Buffer.from(type), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(td));
    return Buffer.concat([len, td, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(side, 0);
  ihdr.writeUInt32BE(side, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  const png = Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", ihdr),
    chunk("IDAT", zlib.deflateSync(raw, { level: 0 })), chunk("IEND", Buffer.alloc(0))]);
  return "data:image/png;base64," + png.toString("base64");
}

function makeJob(logo, count) {
  const d = Core.sample();
  d.settings.logo = logo;
  const form = d.forms[0];
  form.names = Array.from({ length: count }, (_, i) => "תלמיד מספר " + (i + 1)).join("\n");
  return { data: d, form, personal: true, copies: 1 };
}

async function startApp() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "zemrilo-bench-"));
  const bin = path.join(root, "bin");
  const log = path.join(root, "windows");
  fs.mkdirSync(bin);
  fs.writeFileSync(path.join(bin, "chromium"), `#!/bin/sh\nprintf '%s\\n' "$@" >> "${log}"\n`);
  fs.writeFileSync(path.join(bin, "xdg-open"), "#!/bin/sh\n");
  fs.chmodSync(path.join(bin, "chromium"), 0o755);
  fs.chmodSync(path.join(bin, "xdg-open"), 0o755);
  const env = { HOME: root, XDG_CONFIG_HOME: path.join(root, "config"), XDG_CACHE_HOME: path.join(root, "cache"),
    XDG_DOCUMENTS_DIR: path.join(root, "docs"), PATH: bin + ":/usr/bin:/bin" };
  let proc = spawn(BIN, [], { env, stdio: "ignore" });
  for (let i = 0; i < 2000; i++) {
    // Another copy holding the port gets a window and this one ends: wait for the port.
    if (proc.exitCode !== null) {
      fs.rmSync(log, { force: true });
      await sleep(2000);
      proc = spawn(BIN, [], { env, stdio: "ignore" });
      continue;
    }
    const app = fs.existsSync(log) && fs.readFileSync(log, "utf8").split("\n").find((l) => l.startsWith("--app="));
    if (app) {
      await sleep(300);
      if (proc.exitCode !== null) continue;
      const base = app.slice(6).replace(/\/$/, "");
      const page = await (await fetch(base + "/")).text();
      const at = page.indexOf('var TOKEN = "');
      return { proc, root, base, token: page.slice(at + 13, at + 13 + 48), log };
    }
    await sleep(50);
  }
  throw new Error("no window was opened");
}

// Posts a print job and gives the copies page of its job (without auto=1).
async function postJob(app, job) {
  const before = fs.readFileSync(app.log, "utf8").length;
  const res = await fetch(app.base + "/api/print", {
    method: "POST",
    headers: { "X-Token": app.token, "Content-Type": "application/json" },
    body: JSON.stringify({ data: job, parts: [] }),
  });
  if (res.status !== 200) throw new Error("print answered " + res.status);
  for (let i = 0; i < 200; i++) {
    const line = fs.readFileSync(app.log, "utf8").slice(before).split("\n").find((l) => l.includes("/kit?"));
    if (line) return app.base + "/kit?job=" + new URL(line.slice(6)).searchParams.get("job");
    await sleep(25);
  }
  throw new Error("no copies window was opened");
}

const logo = noisePng(390000);
console.log(`logo: a ${Buffer.from(logo.slice(22), "base64").length} byte PNG, ${logo.length} characters as a data address`);

const job500 = makeJob(logo, 500);
const nodeTimes = [];
for (let i = 0; i < 8; i++) {
  const a = process.hrtime.bigint();
  const k = Core.kitParts(job500);
  nodeTimes.push(Number(process.hrtime.bigint() - a) / 1e6);
  if (i === 0) console.log(`body of 500 copies: ${(k.body.length / 1e6).toFixed(1)} M characters`);
}
console.log(`kitParts, 500 personal copies, Node.js             median ${fmt(median(nodeTimes.slice(1)))}`);

const app = await startApp();
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: ["--no-sandbox"] });
try {
  for (const count of [1, 500]) {
    const url = await postJob(app, makeJob(logo, count));
    const runs = count === 1 ? 7 : 4;
    const ready = [], script = [], inPage = [];
    for (let i = 0; i < runs; i++) {
      const context = await browser.newContext({ viewport: { width: 1000, height: 800 } });
      await context.addInitScript(() => { window.print = () => {}; });
      const page = await context.newPage();
      await page.goto(url, { waitUntil: "load", timeout: 120000 });
      const t = await page.evaluate(() => {
        const n = performance.getEntriesByType("navigation")[0];
        return { ready: n.loadEventEnd - n.startTime, script: n.domContentLoadedEventStart - n.startTime };
      });
      ready.push(t.ready);
      script.push(t.script);
      if (count === 500 && i < 2) {
        inPage.push(await page.evaluate((j) => {
          const a = performance.now();
          Core.kitParts(j);
          return performance.now() - a;
        }, makeJob(logo, count)));
      }
      await context.close();
    }
    const label = count === 1 ? "1 copy   " : "500 copies";
    console.log(`copies page, ${label}: copies drawn (DOMContentLoaded) median ${fmt(median(script))}`);
    console.log(`copies page, ${label}: ready to print (load)           median ${fmt(median(ready))}`);
    if (inPage.length) console.log(`kitParts, 500 personal copies, in Chromium          median ${fmt(median(inPage))}`);
  }
} finally {
  await browser.close();
  app.proc.kill("SIGKILL");
  fs.rmSync(app.root, { recursive: true, force: true });
}
