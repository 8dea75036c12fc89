"use strict";
// Figures for the Core script: node bench/core_bench.js
// Prints times only; nothing here passes or fails.
const path = require("node:path");
const crypto = require("node:crypto");
const { Core, SOURCE } = require(path.join(__dirname, "../tests/lib/joined.js"));

function time(label, runs, fn) {
  fn(); // warm up
  const t = [];
  let out;
  for (let i = 0; i < runs; i++) {
    const a = process.hrtime.bigint();
    out = fn();
    t.push(Number(process.hrtime.bigint() - a) / 1e6);
  }
  t.sort((x, y) => x - y);
  console.log(`${label.padEnd(58)} median ${t[t.length >> 1].toFixed(1).padStart(8)} ms  best ${t[0].toFixed(1).padStart(8)} ms`);
  return out;
}

// A logo of about 390 KB as a data URL, just under the 400000-character bound.
const logo = "data:image/png;base64," + crypto.randomBytes(292480).toString("base64");
const data = Core.sample();
data.settings.logo = logo;
const trip = data.forms[0];
trip.names = Array.from({ length: 500 }, (_, i) => "תלמיד מספר " + (i + 1)).join("\n");
console.log(`logo: ${logo.length} characters`);

const personal = { data, form: trip, personal: true, copies: 1 };
const k = time("kitParts, 500 personal copies, 390 KB logo", 15, () => Core.kitParts(personal));
console.log(`  body: ${(k.body.length / 1e6).toFixed(1)} M characters`);
time("kitParts, 500 blank copies, 390 KB logo", 7, () => Core.kitParts({ data, form: trip, personal: false, copies: 500 }));
const plain = Core.sample();
plain.forms[0].names = trip.names;
time("kitParts, 500 personal copies, no logo", 15, () => Core.kitParts({ data: plain, form: plain.forms[0], personal: true }));
time("kitParts, sample letter, 6 names, 390 KB logo", 50, () => Core.kitParts({ data, form: Core.sample().forms[0], personal: true }));

const big = { forms: [], settings: data.settings };
for (let i = 0; i < 2000; i++) big.forms.push(Core.TEMPLATES.reg.make());
const bigJSON = JSON.stringify(big);
time("normalize, 2000 forms of 16 fields (from JSON text)", 7, () => Core.normalize(JSON.parse(bigJSON)));
time("heb, 500 calls", 15, () => { for (let i = 0; i < 500; i++) Core.heb("2026-12-15"); });
const made = Object.keys(Core.TEMPLATES).map((key) => Core.TEMPLATES[key].make());
time("docx of all nine templates, 1000 times", 7, () => {
  for (let i = 0; i < 1000; i++) for (const f of made) Core.docx(data, f);
});

// The copies page in Chromium, when playwright-core is installed beside the tree.
async function browser() {
  let chromium;
  try {
    ({ chromium } = require(path.join(__dirname, "../node_modules/playwright-core")));
  } catch (e) {
    console.log("copies page in Chromium: skipped (playwright-core is not installed)");
    return;
  }
  const b = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox"] });
  try {
    const page = await b.newPage();
    const ready = async (job) => {
      await page.setContent("<!DOCTYPE html><html lang=\"he\" dir=\"rtl\"><head><meta charset=\"utf-8\"><style id=\"kitcss\"></style></head><body></body></html>");
      await page.addScriptTag({ content: SOURCE });
      return page.evaluate((j) => {
        const a = performance.now();
        const k = Core.kitParts(Core.unpack(j), []);
        document.title = k.title;
        document.getElementById("kitcss").textContent = k.css;
        document.body.innerHTML = k.body;
        try { new Function(Core.FIT)(); } catch (e) { /* ignored, as the page does */ }
        void document.body.offsetHeight; // layout done: what the print dialog would wait for
        return performance.now() - a;
      }, job);
    };
    const jobs = [["500 personal copies, 390 KB logo", personal], ["500 personal copies, no logo", { data: plain, form: plain.forms[0], personal: true }]];
    // Each once to warm the engine, then in turn, so that the machine's load falls on both alike.
    for (const [, job] of jobs) await ready(job);
    const times = jobs.map(() => []);
    for (let r = 0; r < 5; r++) for (let i = 0; i < jobs.length; i++) times[i].push(await ready(jobs[i][1]));
    jobs.forEach(([label], i) => {
      const t = times[i].sort((x, y) => x - y)[times[i].length >> 1];
      console.log(`${("copies page ready in Chromium, " + label).padEnd(58)} ${t.toFixed(0).padStart(8)} ms`);
    });
  } finally {
    await b.close();
  }
}
browser();
