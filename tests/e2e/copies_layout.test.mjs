// How the copies sit on paper in real Chromium: the date of a form without a letterhead, one scale
// for both copies of a half-page sheet, and long captions that wrap instead of leaving the page.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { SRC, makeHome, removeHome, start, stop, api, calls, until, openBrowser, sleep } from "../lib/program.mjs";

const require = createRequire(import.meta.url);
const { Core } = require(path.join(SRC, "tests/lib/joined.js"));
const SHOTS = process.env.ZEMRILO_SHOTS || path.join(os.tmpdir(), "zemrilo-kit-shots");
const MM = 96 / 25.4;

let h, browser;
before(async () => {
  h = await start(makeHome("zemrilo-layout-", { prefs: { accepted: true }, pdf: true }), { own: true });
  browser = await openBrowser();
});
after(async () => {
  if (browser) await browser.close();
  if (h) {
    await stop(h);
    removeHome(h);
  }
});

// Posts a print job and opens its copies page, as the print window would but without printing.
async function copies(job) {
  const before = calls(h, "chromium").length;
  const r = await api(h, "/api/print", { data: job, parts: [] });
  assert.equal(r.status, 200);
  const url = await until("the copies window", () => calls(h, "chromium").slice(before)
    .map((c) => (c.args.find((x) => x.startsWith("--app=")) || "").slice(6)).find((u) => u.includes("/kit")), 15000);
  const context = await browser.newContext({ viewport: { width: 1000, height: 800 }, locale: "he-IL" });
  const page = await context.newPage();
  page.errors = [];
  page.on("pageerror", (e) => page.errors.push(String(e)));
  await page.goto(h.base + "/kit?job=" + new URL(url).searchParams.get("job"));
  await page.waitForLoadState("load");
  return { page, context };
}

// A picture to look at. A busy browser now and then cannot capture at the first try.
async function shot(page, name) {
  fs.mkdirSync(SHOTS, { recursive: true });
  for (let tries = 1; ; tries++) {
    try {
      return await page.screenshot({ path: path.join(SHOTS, name + ".png"), fullPage: true });
    } catch (e) {
      if (tries === 3 || !/Unable to capture screenshot/.test(String(e))) throw e;
      await sleep(500);
    }
  }
}

test("a form's date is printed whenever it is set, letterhead or not", async () => {
  for (const [settings, letterhead] of [[{}, false], [{ org: "מוסד" }, true]]) {
    const form = { title: "טופס", date: "2026-12-19", fields: [] };
    const { page, context } = await copies({ data: { settings }, form, personal: false, copies: 1 });
    try {
      const dt = await page.evaluate(() => [...document.querySelectorAll(".copy .dt")].map((e) => e.innerText));
      assert.deepEqual(dt, ["19.12.2026\n" + Core.heb("2026-12-19")], JSON.stringify(settings));
      assert.equal(await page.evaluate(() => !!document.querySelector(".copy .lh .o b")), letterhead);
      if (!letterhead) await shot(page, "kit-date-without-letterhead");
    } finally {
      await context.close();
    }
  }
});

test("both copies of a half-page sheet take the smaller of their two scales", async () => {
  const long = Array.from({ length: 12 }, (_, i) => "שורה " + (i + 1) + " של מכתב להורים").join("\n");
  const form = {
    title: "אישור חצי עמוד", intro: long, half: true,
    // The second name wraps onto a second line, so its copy is the taller one.
    names: "דן\n" + "שם ארוך מאוד של תלמיד ".repeat(8) + "\nרון\nגיל",
    fields: [{ type: "line", label: "שם התלמיד", name: true, half: true }, { type: "line", label: "כיתה", half: true },
      { type: "line", label: "הערות", lines: 3 }, { type: "sign", label: "חתימת ההורה" }],
  };
  const { page, context } = await copies({ data: { settings: { org: "מוסד" } }, form, personal: true });
  try {
    const sheets = await page.evaluate(() => [...document.querySelectorAll(".pg.half")].map((s) =>
      [...s.querySelectorAll(".copy > .in")].map((b) => b.style.zoom)));
    assert.equal(sheets.length, 2);
    const [first, second] = sheets;
    assert.equal(first.length, 2);
    assert.match(first[0], /^0\.\d+$/, "the sheet had to shrink");
    assert.equal(first[0], first[1], "one scale for both copies: " + first);
    assert.equal(second[0], second[1], "and on the next sheet: " + second);
    assert.ok(Number(second[0]) > Number(first[0]), "each sheet has its own scale: " + sheets);
    // Each copy fits its half at that scale.
    const fits = await page.evaluate(() => [...document.querySelectorAll(".half .copy")].every((c) => {
      const st = getComputedStyle(c);
      return c.firstElementChild.getBoundingClientRect().height <= c.clientHeight - parseFloat(st.paddingTop) - parseFloat(st.paddingBottom) + 0.5;
    }));
    assert.ok(fits);
    await shot(page, "kit-half-one-scale");
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
  }
});

// A 400-character caption, long options, long table headings, long half-width captions and a long
// signature label: everything that once pushed the two-column grid past the page.
const CAPTION = ("נא לכתוב כאן את שמות כל האנשים שיכולים לאסוף את הילד מהמוסד בסוף היום ").repeat(6).slice(0, 400);
function longForm(half) {
  return {
    title: "טופס עם כותרות ארוכות", half,
    fields: [
      { type: "line", label: CAPTION },
      { type: "line", label: "שם ההורה שמגיע לאסוף את התלמיד בימים שבהם אין הסעה מאורגנת", half: true },
      { type: "date", label: "תאריך", half: true },
      { type: "check", label: CAPTION.slice(0, 120), options: ["אפשרות ארוכה מאוד שיש בה הרבה מילים ועוד מילים ועוד".repeat(2), "קצר", "x".repeat(80)] },
      { type: "yesno", label: CAPTION.slice(0, 200) },
      { type: "table", label: CAPTION.slice(0, 150), cols: Array.from({ length: 6 }, (_, i) => "עמודה ארוכה מספר " + (i + 1) + " עם עוד מילים"), rows: 2 },
      { type: "heading", label: "ש".repeat(300) },
      { type: "sign", label: CAPTION.slice(0, 160) },
    ],
  };
}

test("long captions wrap onto further lines and nothing leaves the page", async () => {
  for (const half of [false, true]) {
    const { page, context } = await copies({ data: { settings: {} }, form: longForm(half), personal: false, copies: 2 });
    try {
      await page.emulateMedia({ media: "print" });
      await page.setViewportSize({ width: Math.round(182 * MM), height: 800 });
      const r = await page.evaluate((mm) => {
        const box = document.querySelector(".copy > .in");
        // The page's content area, whatever zoom the copy was given.
        const area = document.querySelector(".copy").getBoundingClientRect();
        const out = [];
        for (const el of box.querySelectorAll("*")) {
          const b = el.getBoundingClientRect();
          if (!b.width) continue;
          if (b.left < area.left - 1 || b.right > area.right + 1) out.push(el.tagName + "." + el.className + " " + Math.round(b.left) + ".." + Math.round(b.right));
        }
        const first = box.querySelector(".ln");
        const cap = first.querySelector("b").getBoundingClientRect();
        const line = first.querySelector("span").getBoundingClientRect();
        // The boxes are measured as drawn, after the copy's zoom; the line height is the style's own.
        const zoom = parseFloat(box.style.zoom) || 1;
        const lineHeight = parseFloat(getComputedStyle(first.querySelector("b")).lineHeight) * zoom;
        return {
          out, capLines: Math.round(cap.height / lineHeight),
          lineWidthMM: line.width / mm, lineBelow: line.bottom >= cap.bottom - 1,
          zoom: box.style.zoom, area: [area.left, area.right],
          fits: box.getBoundingClientRect().height <= box.parentElement.clientHeight + 0.5,
        };
      }, MM);
      assert.deepEqual(r.out, [], "half " + half + ": elements past the edge");
      assert.ok(r.capLines >= 2, "the long caption wraps: " + r.capLines + " lines");
      assert.ok(r.lineWidthMM >= 25, "its writing line comes after it and stays usable: " + r.lineWidthMM);
      assert.ok(r.lineBelow);
      if (half) assert.ok(r.fits, "the half copy fits its half: " + JSON.stringify(r));
      await page.emulateMedia({ media: "screen" });
      await shot(page, "kit-long-captions" + (half ? "-half" : ""));
      assert.deepEqual(page.errors, []);
    } finally {
      await context.close();
    }
  }
  // As a PDF, the way a secretary gets it, with every page looked at.
  const r = await api(h, "/api/pdf", { name: "כותרות ארוכות", data: { data: { settings: {} }, form: longForm(false), personal: false, copies: 1 }, parts: [] });
  assert.equal(r.status, 200, r.text);
  fs.mkdirSync(SHOTS, { recursive: true });
  execFileSync("pdftoppm", ["-png", "-r", "50", r.json.path, path.join(SHOTS, "pdf-long-captions")]);
  const text = execFileSync("pdftotext", ["-layout", r.json.path, "-"], { encoding: "utf8" });
  assert.ok(text.includes("עמודה"), "the table headings are on the page");
});
