// The page as a person sees it, at the two window sizes the program is used at. The screenshots go
// to $ZEMRILO_SHOTS (or a folder in the temporary directory) for a human look.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { openBrowser, openEditor, savedData, until, makePng, shot } from "./editor_harness.mjs";

let browser;
before(async () => { browser = await openBrowser(); });
after(async () => { await browser.close(); });

const SIZES = [
  { width: 1400, height: 900, side: 220, prev: 430 },
  { width: 1200, height: 800, side: 220, prev: 430 },
];

function longForm() {
  const types = ["line", "date", "check", "yesno", "text", "heading", "table", "sign"];
  const fields = [];
  for (let i = 0; i < 40; i++) {
    const type = types[i % types.length];
    const f = { id: "f" + i, type, label: type === "text" ? "פסקה של טקסט חופשי שנכתבת לאורך כל השורה, מספר " + i : "שדה מספר " + i, half: i % 3 === 0 };
    if (type === "check") f.options = ["אפשרות א", "אפשרות ב", "אפשרות ג"];
    if (type === "table") { f.cols = ["פריט", "כמות", "הערות"]; f.rows = 3; }
    if (type === "line") { f.lines = 2; f.name = i === 0; }
    fields.push(f);
  }
  const names = Array.from({ length: 120 }, (_, i) => "תלמיד מספר " + (i + 1)).join("\n");
  return { id: "long", kind: "reg", title: "טופס ארוך מאוד עם הרבה שדות", intro: "הורים יקרים,\nנא למלא ___________ עד ___________.", fields, names, tear: true, tearText: "אני מאשר.", date: "2026-03-05", updated: 5 };
}

// Geometry a person would notice: sideways scrolling, columns out of order, overlapping boxes.
async function layout(page) {
  return page.evaluate(() => {
    const r = (sel) => document.querySelector(sel).getBoundingClientRect();
    const side = r(".side"), ed = r("#editor"), prev = r(".prev"), top = r(".top");
    return {
      sideways: document.documentElement.scrollWidth - document.documentElement.clientWidth,
      side: { left: side.left, right: side.right, width: side.width },
      editor: { left: ed.left, right: ed.right, width: ed.width },
      prev: { left: prev.left, right: prev.right, width: prev.width },
      topHeight: top.height,
    };
  });
}

function checkColumns(g, size) {
  assert.ok(g.sideways <= 0, "no sideways scrolling at " + size.width);
  assert.equal(Math.round(g.side.width), size.side);
  assert.equal(Math.round(g.prev.width), size.prev);
  assert.ok(g.side.left >= g.editor.right + 13, "the list stands right of the editor");
  assert.ok(g.editor.left >= g.prev.right + 13, "the editor stands right of the preview");
  assert.ok(g.editor.width > 300, "the editor keeps room to work in");
  assert.ok(g.topHeight < 88, "the top bar stays one row, under the sticky columns' offset");
}

async function dialogFits(page, id) {
  const box = await page.evaluate((i) => {
    const b = document.querySelector("#" + i + " .dlg").getBoundingClientRect();
    return { top: b.top, bottom: b.bottom, left: b.left, right: b.right, w: innerWidth, h: innerHeight };
  }, id);
  assert.ok(box.top >= 19 && box.bottom <= box.h - 19 && box.left >= 19 && box.right <= box.w - 19, id + " fits the window");
}

for (const size of SIZES) {
  const tag = size.width + "x" + size.height;

  test("the empty page and the terms look right at " + tag, async () => {
    const h = await openEditor(browser, { accepted: false, viewport: size });
    try {
      await until("the terms", () => h.page.isVisible("#about"));
      await shot(h.page, tag + "-terms");
      await h.page.check("#agree");
      await h.page.click("#startBtn");
      await until("the sample question", () => h.page.isVisible("#askDlg"));
      await shot(h.page, tag + "-sample-question");
      await h.page.click('#askDlg .foot [data-close="askDlg"]');
      checkColumns(await layout(h.page), size);
      assert.equal(await h.page.isHidden("#pvf"), true, "no blank page stands in the preview");
      await shot(h.page, tag + "-empty");
      await h.page.click("#eNew");
      await dialogFits(h.page, "tDlg");
      await shot(h.page, tag + "-templates");
    } finally {
      await h.done();
    }
  });

  test("the sample, its print and settings dialogs look right at " + tag, async () => {
    const h = await openEditor(browser, { viewport: size });
    const { page } = h;
    try {
      await page.click("#e2");
      await savedData(h, (d) => d.forms && d.forms.length === 2);
      await page.waitForTimeout(400);
      checkColumns(await layout(page), size);
      const pv = await page.evaluate(() => {
        const p = document.getElementById("pv"), f = document.getElementById("pvf").getBoundingClientRect();
        const b = p.getBoundingClientRect();
        return { inner: p.clientWidth, fw: f.width, gapRight: b.right - f.right };
      });
      assert.ok(Math.abs(pv.fw - (pv.inner - 24)) < 1, "the page fills the preview less its margins");
      assert.ok(Math.abs(pv.gapRight - 12) < 1.5, "12px to the right of the page");
      await shot(page, tag + "-sample");

      await page.click("#prBtn");
      await dialogFits(page, "prDlg");
      await shot(page, tag + "-print");
      await page.keyboard.press("Escape");

      const logo = path.join(h.root, "logo.png");
      fs.writeFileSync(logo, makePng(300, 100));
      await page.click("#orgBtn");
      const fc = page.waitForEvent("filechooser");
      await page.click("#oLogoBtn");
      await (await fc).setFiles(logo);
      await until("the logo", () => page.isVisible("#oLogoImg"));
      await dialogFits(page, "oDlg");
      await shot(page, tag + "-settings");
      await page.keyboard.press("Escape");

      await page.click("#bkBtn");
      await page.click("#bkAuto");
      await until("the backups list", () => page.isVisible("#bkList"));
      await dialogFits(page, "bkDlg");
      await shot(page, tag + "-backup");
    } finally {
      await h.done();
    }
  });

  test("a long form looks right at " + tag, async () => {
    const data = { forms: [longForm()], cur: "long", settings: { org: "תלמוד תורה \"אור\"", phone: "02-5555555", signer: "ההנהלה" } };
    const h = await openEditor(browser, { data, viewport: size });
    const { page } = h;
    try {
      await until("the cards", async () => (await page.locator("#editor .fc").count()) === 40);
      await page.waitForTimeout(400);
      checkColumns(await layout(page), size);
      // Every card stays inside the editor column, whatever its extras.
      const over = await page.evaluate(() => {
        const ed = document.getElementById("editor").getBoundingClientRect();
        return [...document.querySelectorAll("#editor .fc, #editor .fc *")].filter((e) => {
          const b = e.getBoundingClientRect();
          return b.width && (b.left < ed.left - 0.5 || b.right > ed.right + 0.5);
        }).length;
      });
      assert.equal(over, 0);
      assert.equal(await page.textContent("#pvInfo"), "העותק של תלמיד מספר 1 (מתוך 120)");
      await shot(page, tag + "-long");
      await page.evaluate(() => window.scrollTo(0, 2400));
      await page.waitForTimeout(200);
      await shot(page, tag + "-long-scrolled");
      await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
      await page.waitForTimeout(200);
      await shot(page, tag + "-long-end");
    } finally {
      await h.done();
    }
  });
}
