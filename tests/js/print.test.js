"use strict";
// The copies as Chromium lays them out and prints them.
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const fs = require("node:fs");
const os = require("node:os");
const { spawnSync } = require("node:child_process");

const { Core, SOURCE } = require("../lib/joined.js");

let chromium = null;
try {
  ({ chromium } = require(path.join(__dirname, "../../node_modules/playwright-core")));
} catch (e) {
  chromium = null;
}
const skip = chromium ? false : "playwright-core is not installed in node_modules";

let browser, page, dir;
test.before(async () => {
  if (skip) return;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "core-print-"));
  const args = process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [];
  browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args });
  page = await browser.newPage({ viewport: { width: 794, height: 1123 } });
});
test.after(async () => {
  if (browser) await browser.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// Draws a job the way the copies page does and gives the zoom of every half-page box.
async function draw(job) {
  await page.setContent('<!DOCTYPE html><html lang="he" dir="rtl"><head><meta charset="utf-8"><style id="kitcss"></style></head><body></body></html>');
  await page.addScriptTag({ content: SOURCE });
  return page.evaluate((j) => {
    const k = Core.kitParts(Core.unpack(j), []);
    document.title = k.title;
    document.getElementById("kitcss").textContent = k.css;
    document.body.innerHTML = k.body;
    new Function(Core.FIT)();
    return [...document.querySelectorAll(".half .copy")].map((c) => {
      const box = c.firstElementChild;
      const st = getComputedStyle(c);
      const room = c.clientHeight - parseFloat(st.paddingTop) - parseFloat(st.paddingBottom);
      return { zoom: box.style.zoom, height: box.getBoundingClientRect().height, room };
    });
  }, job);
}

// Prints the drawn page to PDF and gives the text of each printed page.
async function printed(name) {
  const file = path.join(dir, name + ".pdf");
  await page.pdf({ path: file, preferCSSPageSize: true, printBackground: true });
  const info = spawnSync("pdfinfo", [file], { encoding: "utf8" }).stdout;
  const count = Number(/Pages:\s+(\d+)/.exec(info)[1]);
  const pages = [];
  for (let i = 1; i <= count; i++) {
    pages.push(spawnSync("pdftotext", ["-layout", "-f", String(i), "-l", String(i), file, "-"], { encoding: "utf8" }).stdout);
  }
  return { info, pages };
}

const lastLine = (t) => t.split("\n").filter((l) => l.trim()).pop();

test("every printed sheet is A4 with the credit line once at its foot, and no sheet more", { skip }, async () => {
  const d = Core.sample();
  const three = { ...d.forms[0], names: "אבי כהן\nבני לוי\nגדי מור" };
  const cases = [
    ["one", { data: d, form: Core.TEMPLATES.pay.make(), copies: 1 }, 1],
    ["three", { data: d, form: Core.TEMPLATES.pay.make(), copies: 3 }, 3],
    ["half", { data: d, form: { ...three, half: true }, personal: true }, 2],
    ["personal", { data: d, form: three, personal: true }, 3]
  ];
  for (const [name, job, sheets] of cases) {
    await draw(job);
    const { info, pages } = await printed(name);
    assert.match(info, /Page size:\s+59[45]\.\d+ x 841\.\d+ pts \(A4\)/, name);
    assert.equal(pages.length, sheets, name + " sheets");
    pages.forEach((t, i) => {
      assert.equal(t.split("quorvell.example").length - 1, 1, `${name} page ${i + 1} has one credit line`);
      assert.match(lastLine(t), /quorvell\.example/, `${name} page ${i + 1} ends with the credit line`);
    });
  }
});

test("a long full-page copy runs on to further sheets, each with the credit line", { skip }, async () => {
  const form = Core.TEMPLATES.new.make();
  form.intro = Array.from({ length: 40 }, (_, i) => "שורה " + (i + 1) + " של מכתב ארוך").join("\n");
  await draw({ data: Core.sample(), form, copies: 1 });
  const { pages } = await printed("long");
  assert.ok(pages.length >= 2, "pages " + pages.length);
  for (const t of pages) assert.equal(t.split("quorvell.example").length - 1, 1);
});

test("FIT shrinks a too-tall half-page copy to fit its half and leaves a short one at zoom 1", { skip }, async () => {
  const tall = Core.TEMPLATES.reg.make();
  tall.half = true;
  const short = Core.TEMPLATES.empty.make();
  short.half = true;
  const d = Core.sample();
  const [t1, t2] = await draw({ data: d, form: tall, copies: 2 });
  for (const c of [t1, t2]) {
    assert.ok(Number(c.zoom) < 1 && Number(c.zoom) > 0.3, "zoom " + c.zoom);
    assert.ok(c.height <= c.room, `scaled height ${c.height} within ${c.room}`);
  }
  // The second copy has less room under its cut line; both take its scale, so their text is of one size.
  assert.equal(t1.zoom, t2.zoom);
  const [s1] = await draw({ data: d, form: short, copies: 1 });
  assert.equal(s1.zoom, "1");
  const full = await draw({ data: d, form: Core.TEMPLATES.reg.make(), copies: 1 });
  assert.deepEqual(full, [], "full-page copies are not scaled");
});

test("a half-page sheet prints both copies on one A4 page", { skip }, async () => {
  const form = Core.TEMPLATES.reg.make();
  form.half = true;
  await draw({ data: Core.sample(), form, copies: 4 });
  const { pages } = await printed("halfreg");
  assert.equal(pages.length, 2);
  for (const t of pages) assert.equal(t.split("טופס רישום").length - 1, 2);
});
