// Figures for the PDF export: node bench/pdf_bench.mjs (build the program first; ZEMRILO_BIN may
// point at it, else build/zemrilo is used). Prints times only; nothing fails.
//
// Each export through "/api/pdf" is set beside a plain headless print of the same copies page by
// the same browser with the same arguments, run by hand: the floor for an export of this design.
import { spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import path from "node:path";
import { SRC, makeHome, removeHome, start, stop, api, calls } from "../tests/lib/program.mjs";

const require = createRequire(import.meta.url);
const { Core } = require(path.join(SRC, "tests/lib/joined.js"));

const median = (t) => [...t].sort((a, b) => a - b)[t.length >> 1];
const ms = (t) => (t / 1000).toFixed(2).padStart(7) + " s";

// The browser's runs: window starts are recorded and end there; PDF runs go on to the real browser.
const runs = (h) => calls(h, "chromium").map((c) => c.args);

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

const app = await start(makeHome("zemrilo-pdfbench-", { pdf: true }), { own: true });
console.log(`browser: ${spawnSync("/usr/bin/chromium", ["--version"], { encoding: "utf8" }).stdout.trim()}`);
try {
  const logo = bigLogo();
  for (const [count, times, pic] of [[1, 5, ""], [500, 3, ""], [1, 3, logo], [500, 1, logo]]) {
    const exported = [], plain = [];
    let size = 0, pages = 0;
    for (let i = 0; i < times; i++) {
      const a = Date.now();
      const res = await api(app, "/api/pdf", { name: "bench", data: makeJob(count, pic), parts: [] });
      const out = res.json;
      exported.push(Date.now() - a);
      if (res.status !== 200) throw new Error("export failed: " + JSON.stringify(out));
      size = fs.statSync(out.path).size;
      pages = Number(/Pages:\s+(\d+)/.exec(spawnSync("pdfinfo", [out.path], { encoding: "utf8" }).stdout)[1]);

      // The same browser, arguments and page, by hand.
      const args = runs(app).filter((r) => r.some((x) => x.startsWith("--print-to-pdf="))).pop();
      const byHand = args.map((x) => (x.startsWith("--print-to-pdf=") ? "--print-to-pdf=" + path.join(app.root, "plain.pdf") : x));
      const b = Date.now();
      spawnSync("/usr/bin/chromium", byHand, { stdio: "ignore", env: app.env });
      plain.push(Date.now() - b);
      if (!fs.existsSync(path.join(app.root, "plain.pdf"))) throw new Error("the plain print wrote nothing");
      fs.rmSync(path.join(app.root, "plain.pdf"));
    }
    const e = median(exported), p = median(plain);
    console.log(`${String(count).padStart(3)} cop${count === 1 ? "y  " : "ies"}${pic ? ", 390 KB logo" : "             "}: export median ${ms(e)}   plain headless print median ${ms(p)}` +
      `   ratio ${(e / p).toFixed(2)}   (${pages} pages, ${(size / 1024).toFixed(0)} KB, ${times} runs)`);
  }
} finally {
  await stop(app);
  removeHome(app);
}
