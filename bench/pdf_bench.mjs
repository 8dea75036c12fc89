// Figures for the PDF export: node bench/pdf_bench.mjs (build the program first; ZEMRILO_BIN may
// point at it, else build-print/zemrilo or build/zemrilo is used). Prints times only; nothing fails.
//
// Each export through "/api/pdf" is set beside a plain headless print of the same copies page by
// the same browser with the same arguments, run by hand: the floor for an export of this design.
import { spawn, spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const require = createRequire(import.meta.url);
const SRC = path.resolve(path.dirname(new URL(import.meta.url).pathname), "..");
const Core = require(path.join(SRC, "web/core/core.js"));
const BIN = process.env.ZEMRILO_BIN ||
  ["build-print/zemrilo", "build/zemrilo"].map((p) => path.join(SRC, p)).find((p) => fs.existsSync(p));

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (t) => [...t].sort((a, b) => a - b)[t.length >> 1];
const ms = (t) => (t / 1000).toFixed(2).padStart(7) + " s";

const root = fs.mkdtempSync(path.join(os.tmpdir(), "zemrilo-pdfbench-"));
const bin = path.join(root, "bin");
const log = path.join(root, "browser");
const docs = path.join(root, "docs");
fs.mkdirSync(bin);
// Window starts are recorded and end there; PDF runs go on to the real browser.
fs.writeFileSync(path.join(bin, "chromium"), [
  "#!/bin/sh",
  `printf '%s\\n' "$@" > "${log}.tmp" && mv "${log}.tmp" "${log}-$(date +%s%N)"`,
  'case "$*" in *--print-to-pdf=*) exec /usr/bin/chromium "$@";; esac',
  "",
].join("\n"));
fs.writeFileSync(path.join(bin, "xdg-open"), "#!/bin/sh\n");
fs.chmodSync(path.join(bin, "chromium"), 0o755);
fs.chmodSync(path.join(bin, "xdg-open"), 0o755);
const env = { HOME: root, XDG_CONFIG_HOME: path.join(root, "config"), XDG_CACHE_HOME: path.join(root, "cache"),
  XDG_DOCUMENTS_DIR: docs, PATH: bin + ":/usr/bin:/bin" };

const runs = () => fs.readdirSync(root).filter((f) => f.startsWith("browser-")).sort()
  .map((f) => fs.readFileSync(path.join(root, f), "utf8").replace(/\n$/, "").split("\n"));

async function startApp() {
  for (;;) {
    const proc = spawn(BIN, [], { env, stdio: "ignore" });
    let base = null;
    for (let i = 0; i < 200 && !base && proc.exitCode === null; i++) {
      const w = runs().map((a) => a.find((x) => x.startsWith("--app="))).find(Boolean);
      if (w) base = w.slice(6).replace(/\/$/, "");
      else await sleep(50);
    }
    await sleep(300);
    if (base && proc.exitCode === null) {
      const page = await (await fetch(base + "/")).text();
      const at = page.indexOf('var TOKEN = "');
      return { proc, base, token: page.slice(at + 13, at + 13 + 48) };
    }
    // Another copy holds the port: it got the window and this one ended.
    for (const f of fs.readdirSync(root)) if (f.startsWith("browser-")) fs.rmSync(path.join(root, f));
    await sleep(2000);
  }
}

// A logo of about 390 KB: the program logo padded out inside a PNG text chunk, which every
// decoder skips, so the picture stays real.
function bigLogo() {
  const png = fs.readFileSync(path.join(SRC, "web/ui/logo.png"));
  const pad = Buffer.alloc(292000 - png.length, 0x41);
  const crcTable = [...Array(256)].map((_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => { let c = ~0; for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8); return ~c >>> 0; };
  const body = Buffer.concat([Buffer.from("tEXtpad\0"), pad]);
  const len = Buffer.alloc(4); len.writeUInt32BE(body.length - 4);
  const sum = Buffer.alloc(4); sum.writeUInt32BE(crc(body));
  const out = Buffer.concat([png.subarray(0, 33), len, body, sum, png.subarray(33)]);
  return "data:image/png;base64," + out.toString("base64");
}

function makeJob(count, logo = "") {
  const d = Core.sample();
  d.settings.logo = logo;
  const form = d.forms[0];
  form.names = Array.from({ length: count }, (_, i) => "תלמיד מספר " + (i + 1)).join("\n");
  return { data: d, form, personal: true, copies: 1 };
}

const app = await startApp();
console.log(`browser: ${spawnSync("/usr/bin/chromium", ["--version"], { encoding: "utf8" }).stdout.trim()}`);
try {
  const logo = bigLogo();
  for (const [count, times, pic] of [[1, 5, ""], [500, 3, ""], [1, 3, logo], [500, 1, logo]]) {
    const exported = [], plain = [];
    let size = 0, pages = 0;
    for (let i = 0; i < times; i++) {
      const a = Date.now();
      const res = await fetch(app.base + "/api/pdf", {
        method: "POST",
        headers: { "X-Token": app.token, "Content-Type": "application/json" },
        body: JSON.stringify({ name: "bench", data: makeJob(count, pic), parts: [] }),
      });
      const out = await res.json();
      exported.push(Date.now() - a);
      if (res.status !== 200) throw new Error("export failed: " + JSON.stringify(out));
      size = fs.statSync(out.path).size;
      pages = Number(/Pages:\s+(\d+)/.exec(spawnSync("pdfinfo", [out.path], { encoding: "utf8" }).stdout)[1]);

      // The same browser, arguments and page, by hand.
      const args = runs().filter((r) => r.some((x) => x.startsWith("--print-to-pdf="))).pop();
      const byHand = args.map((x) => (x.startsWith("--print-to-pdf=") ? "--print-to-pdf=" + path.join(root, "plain.pdf") : x));
      const b = Date.now();
      spawnSync("/usr/bin/chromium", byHand, { stdio: "ignore", env });
      plain.push(Date.now() - b);
      if (!fs.existsSync(path.join(root, "plain.pdf"))) throw new Error("the plain print wrote nothing");
      fs.rmSync(path.join(root, "plain.pdf"));
    }
    const e = median(exported), p = median(plain);
    console.log(`${String(count).padStart(3)} cop${count === 1 ? "y  " : "ies"}${pic ? ", 390 KB logo" : "             "}: export median ${ms(e)}   plain headless print median ${ms(p)}` +
      `   ratio ${(e / p).toFixed(2)}   (${pages} pages, ${(size / 1024).toFixed(0)} KB, ${times} runs)`);
  }
} finally {
  app.proc.kill("SIGKILL");
  fs.rmSync(root, { recursive: true, force: true });
}
