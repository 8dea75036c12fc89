// Figures for the copies page: node bench/kit_ready.mjs (build the program first; ZEMRILO_BIN may
// point at it, else build/zemrilo is used). Prints times only; nothing fails.
//
// 1. Core.kitParts for 500 personal copies with a logo of about 390 KB, in Node.js and in Chromium.
// 2. The copies page of such a job, from the start of loading until it is ready to print (the load
//    event: every copy's logo decoded and the half-page copies fitted), with print stubbed out.
import { createRequire } from "node:module";
import path from "node:path";
import { SRC, makeHome, removeHome, start, stop, api, windows, sleep, openBrowser } from "../tests/lib/program.mjs";
import { makePng } from "../tests/e2e/editor_harness.mjs";

const require = createRequire(import.meta.url);
const { Core } = require(path.join(SRC, "tests/lib/joined.js"));

const median = (t) => [...t].sort((a, b) => a - b)[t.length >> 1];
const fmt = (ms) => ms.toFixed(1).padStart(8) + " ms";

// A real PNG of noise, which does not compress: its data address is about `chars` long.
function noisePng(chars) {
  const bytes = Math.floor((chars - 22) * 3 / 4) - 200;
  const side = Math.floor(Math.sqrt(bytes / 3));
  return "data:image/png;base64," + makePng(side, side, { noise: true }).toString("base64");
}

function makeJob(logo, count) {
  const d = Core.sample();
  d.settings.logo = logo;
  const form = d.forms[0];
  form.names = Array.from({ length: count }, (_, i) => "תלמיד מספר " + (i + 1)).join("\n");
  return { data: d, form, personal: true, copies: 1 };
}

// Posts a print job and gives the copies page of its job (without auto=1).
async function postJob(app, job) {
  const before = windows(app).length;
  const res = await api(app, "/api/print", { data: job, parts: [] });
  if (res.status !== 200) throw new Error("print answered " + res.status);
  for (let i = 0; i < 200; i++) {
    const kit = windows(app).slice(before).find((u) => u.includes("/kit?"));
    if (kit) return `http://${app.addr}/kit?job=` + new URL(kit).searchParams.get("job");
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

const app = await start(makeHome("zemrilo-bench-"), { own: true });
const browser = await openBrowser();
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
  await stop(app);
  removeHome(app);
}
