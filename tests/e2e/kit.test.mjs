// The copies page in real Chromium against the running program: print jobs, their window, the
// sheets as drawn, the fitting of half-page copies, and the page's own printing and closing.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { SRC, makeHome, removeHome, start, stop, api, calls, until, sleep, openBrowser } from "../lib/program.mjs";

const require = createRequire(import.meta.url);
const { Core, SOURCE } = require(path.join(SRC, "tests/lib/joined.js"));
const SHOTS = process.env.ZEMRILO_SHOTS || path.join(os.tmpdir(), "zemrilo-kit-shots");
const GONE = "החלון הזה כבר לא פעיל. אפשר לפתוח אותו שוב מהתוכנה.";

// Every start of the browser: its arguments and the window's address given with --app= (or "").
const appArgs = (h) => calls(h, "chromium").map(({ args }) => ({ args, app: (args.find((x) => x.startsWith("--app=")) || "").slice(6) }));

// Posts a print job and gives the copies window's address once the window was started.
async function print(h, job, parts = []) {
  const before = appArgs(h).length;
  const r = await api(h, "/api/print", { data: job, parts });
  assert.equal(r.status, 200);
  assert.deepEqual(r.json, { ok: true });
  const w = await until("the copies window", () => appArgs(h).slice(before).find((c) => c.app.includes("/kit")), 15000);
  return w;
}

const jobID = (url) => new URL(url).searchParams.get("job");
const plainKit = (h, url) => h.base + "/kit?job=" + jobID(url);

function shot(page, name) {
  fs.mkdirSync(SHOTS, { recursive: true });
  return page.screenshot({ path: path.join(SHOTS, name + ".png"), fullPage: true });
}

// The program's own picture stands in for a school's logo.
const LOGO = "data:image/png;base64," + fs.readFileSync(path.join(SRC, "web/ui/logo.png")).toString("base64");

const SETTINGS = {
  org: "תלמוד תורה אור החיים",
  sub: "רשת חינוך תורנית",
  phone: "02-6543210",
  address: "רחוב הנביאים 12, ירושלים",
  logo: LOGO,
  signer: "הנהלת התלמוד תורה",
};

function tripJob(personal = true) {
  const d = Core.sample();
  d.settings = { ...d.settings, logo: LOGO };
  return { data: d, form: d.forms[0], personal, copies: 1 };
}

let h, browser;
before(async () => {
  h = await start(makeHome("zemrilo-kit-", { prefs: { accepted: true } }), { own: true });
  browser = await openBrowser();
});
after(async () => {
  if (browser) await browser.close();
  if (h) {
    await stop(h);
    removeHome(h);
  }
});

async function newPage(stubPrint = true) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 800 }, locale: "he-IL" });
  if (stubPrint)
    await context.addInitScript(() => {
      window.__prints = [];
      window.print = () => { window.__prints.push(performance.now()); };
    });
  const page = await context.newPage();
  page.errors = [];
  page.on("pageerror", (e) => page.errors.push(String(e)));
  return { context, page };
}

test("a print job opens a 1000 by 800 window on the copies page of its job", async () => {
  const job = tripJob();
  const w = await print(h, job);
  assert.ok(w.app.startsWith(h.base + "/kit?auto=1&job="), w.app);
  assert.match(jobID(w.app), /^[0-9a-f]{20}$/);
  assert.ok(w.args.includes("--window-size=1000,800"), w.args.join(" "));
  // The window's address loads the job that was posted.
  const page = await (await fetch(plainKit(h, w.app))).text();
  assert.ok(page.includes("Core.unpack(" + JSON.stringify(job).replace(/</g, "\\u003c") + ")"));
});

test("a print body whose parts is not a list of strings answers 400 and opens no window", async () => {
  for (const body of ['{"data":{},"parts":"x"}', '{"data":{},"parts":[1,2]}', '{"data":{},"parts":{}}', "[]", ""]) {
    const before = appArgs(h).length;
    const r = await api(h, "/api/print", body);
    assert.equal(r.status, 400, body);
    assert.deepEqual(r.json, { error: "המידע שנשלח לא תקין" }, body);
    await sleep(300);
    assert.equal(appArgs(h).length, before, "a window was started for " + body);
  }
});

test("the copies page without a job or with an unknown one answers 404 with the Hebrew text", async () => {
  for (const q of ["", "?job=", "?job=00000000000000000000", "?auto=1"]) {
    const res = await fetch(h.base + "/kit" + q);
    assert.equal(res.status, 404, q);
    assert.equal(res.headers.get("content-type"), "text/plain; charset=utf-8");
    assert.equal(await res.text(), GONE + "\n");
  }
});

test("the copies page carries the Core script exactly as the tests join it", async () => {
  const w = await print(h, tripJob());
  const res = await fetch(plainKit(h, w.app));
  assert.equal(res.status, 200);
  const page = await res.text();
  assert.ok(page.includes(SOURCE), "the served script is the joined web/core/core.js");
  assert.equal(page.includes("@@include"), false);
});

test("the sheets are drawn right to left on A4, one per copy, with the credit line", async () => {
  const job = tripJob();
  const w = await print(h, job);
  const { context, page } = await newPage();
  try {
    await page.goto(plainKit(h, w.app));
    const drawn = await page.evaluate(() => {
      const box = (el) => el.getBoundingClientRect();
      const sheets = [...document.querySelectorAll(".pg.sheet")];
      const first = sheets[0];
      return {
        dir: document.documentElement.dir,
        lang: document.documentElement.lang,
        direction: getComputedStyle(document.body).direction,
        title: document.title,
        css: document.getElementById("kitcss").textContent,
        scripts: document.body.querySelectorAll("script").length,
        sheets: sheets.length,
        names: sheets.map((s) => s.querySelector(".ln span").textContent),
        h1: first.querySelector("h1").textContent,
        logoRight: box(first.querySelector(".lh img")).right,
        nameLeft: box(first.querySelector(".lh .o")).left,
        nameRight: box(first.querySelector(".lh .o")).right,
        dateLeft: box(first.querySelector(".lh .dt")).left,
        dateRight: box(first.querySelector(".lh .dt")).right,
        bodyLeft: box(document.body).left,
        bodyRight: box(document.body).right,
        bodyWidthMM: box(document.body).width / (96 / 25.4),
        signDate: box(first.querySelector(".sg > div:first-child")).left,
        signName: box(first.querySelector(".sg > div:last-child")).left,
        credits: document.querySelectorAll(".cr").length,
        wrapper: [...document.body.children].map((c) => c.tagName),
        creditLast: document.querySelector("main").lastElementChild.className,
        credit: document.querySelector(".cr").textContent,
      };
    });
    assert.deepEqual(page.errors, []);
    assert.equal(drawn.dir, "rtl");
    assert.equal(drawn.lang, "he");
    assert.equal(drawn.direction, "rtl");
    assert.equal(drawn.title, job.form.title);
    assert.equal(drawn.css, Core.kitParts(job).css);
    assert.equal(drawn.scripts, 0, "the inline script replaced itself with the copies");
    assert.equal(drawn.sheets, 6);
    assert.deepEqual(drawn.names, Core.names(job.form));
    assert.equal(drawn.h1, job.form.title);
    // Logo at the right edge, the name block beside it, the date block at the left.
    assert.ok(drawn.logoRight > drawn.nameRight - 1 && drawn.nameLeft > drawn.dateLeft, JSON.stringify(drawn));
    assert.ok(drawn.logoRight > drawn.bodyRight - 5, "logo at the right edge");
    assert.ok(drawn.dateLeft < drawn.bodyLeft + 5, "date at the left edge");
    // On screen the copies are as wide as on paper: A4 less two 14 mm margins.
    assert.ok(Math.abs(drawn.bodyWidthMM - 182) < 0.5, String(drawn.bodyWidthMM));
    // The date half of the signature row stands at the right.
    assert.ok(drawn.signDate > drawn.signName);
    assert.equal(drawn.credits, 1);
    // The sheets and then the credit, all inside the page's one main landmark.
    assert.deepEqual(drawn.wrapper, ["MAIN"]);
    assert.equal(drawn.creditLast, "cr");
    assert.equal(drawn.credit, Core.CREDIT);

    // As printed: A4 portrait, one page per copy, Hebrew left to be read right to left.
    const pdf = await page.pdf({ preferCSSPageSize: true });
    const text = pdf.toString("latin1");
    const boxes = [...text.matchAll(/\/MediaBox\s*\[\s*0 0 ([\d.]+) ([\d.]+)\s*\]/g)];
    assert.equal(boxes.length, 6);
    for (const b of boxes) {
      assert.ok(Math.abs(Number(b[1]) - 595.28) < 1 && Math.abs(Number(b[2]) - 841.89) < 1, b[0]);
    }
    await shot(page, "kit-trip-copies");
  } finally {
    await context.close();
  }
});

test("a half-page job puts two copies on each sheet, the odd one alone on the last", async () => {
  const form = Core.form({
    title: "אישור השתתפות בחוג",
    intro: "הורים יקרים,\nהחוג יתקיים בימי שלישי בשעה ___________.",
    half: true,
    names: "אבי כהן\nבני לוי\nגדי מזרחי",
    fields: [
      { type: "line", label: "שם התלמיד", name: true },
      { type: "yesno", label: "מאשר השתתפות" },
      { type: "sign", label: "חתימת ההורה" },
    ],
  });
  const w = await print(h, { data: { settings: SETTINGS }, form, personal: true });
  const { context, page } = await newPage();
  try {
    await page.goto(plainKit(h, w.app));
    const sheets = await page.evaluate(() => [...document.querySelectorAll(".pg")].map((s) => ({
      cls: s.className,
      names: [...s.querySelectorAll(".copy .ln span")].map((x) => x.textContent),
    })));
    assert.deepEqual(sheets, [
      { cls: "pg sheet half", names: ["אבי כהן", "בני לוי"] },
      { cls: "pg sheet half", names: ["גדי מזרחי"] },
    ]);
    const pdf = await page.pdf({ preferCSSPageSize: true });
    assert.equal([...pdf.toString("latin1").matchAll(/\/Type\s*\/Page[^s]/g)].length, 2);
    await shot(page, "kit-half-sheet");
  } finally {
    await context.close();
  }
});

test("FIT shrinks a too-tall half-page copy to fit its half on paper and leaves a short one at zoom 1", async () => {
  const lines = Array.from({ length: 40 }, (_, i) => "שורה " + (i + 1) + " של מכתב ארוך מאוד להורים על הטיול השנתי").join("\n");
  // Paragraphs that would fit in the 1000 pixels of the window but wrap onto more lines on paper.
  const para = "הורים יקרים, אנו שמחים להודיע כי ביום שלישי הקרוב נצא לטיול שנתי לגן הלאומי עין חמד, שם נלמד על הצמחייה והמעיינות של הרי ירושלים ונערוך פעילות משותפת לכל שכבת הגיל. ";
  const wrapped = Array.from({ length: 4 }, () => para + para).join("\n");
  const make = (intro) => ({
    data: { settings: SETTINGS },
    form: { title: "טופס חצי עמוד", intro, half: true, fields: [{ type: "line", label: "שם" }, { type: "sign", label: "" }] },
    personal: false,
    copies: 2,
  });
  const { context, page } = await newPage();
  // Every half-page copy as laid out for paper: print media on the 182 mm of the content area.
  const onPaper = async () => {
    await page.emulateMedia({ media: "print" });
    await page.setViewportSize({ width: Math.round(182 * 96 / 25.4), height: 800 });
    const r = await page.evaluate(() => [...document.querySelectorAll(".half .copy")].map((c) => {
      const b = c.firstElementChild;
      const st = getComputedStyle(c);
      const av = c.clientHeight - parseFloat(st.paddingTop) - parseFloat(st.paddingBottom);
      const hgt = b.getBoundingClientRect().height;
      return { zoom: b.style.zoom, fits: hgt <= av + 0.5, hgt, av };
    }));
    await page.emulateMedia({ media: "screen" });
    await page.setViewportSize({ width: 1000, height: 800 });
    return r;
  };
  try {
    for (const [name, intro] of [["lines", lines], ["wrapped", wrapped]]) {
      await page.goto(plainKit(h, (await print(h, make(intro))).app));
      const copies = await onPaper();
      assert.equal(copies.length, 2);
      for (const c of copies) {
        assert.match(c.zoom, /^0\.\d{1,3}$/, name + ": a too-tall copy is scaled, to three decimals at most");
        assert.ok(c.fits, name + ": the scaled copy fits its half: " + JSON.stringify(c));
      }
      await shot(page, "kit-half-fitted-" + name);
    }

    await page.goto(plainKit(h, (await print(h, make("קצר."))).app));
    for (const c of await onPaper()) assert.equal(c.zoom, "1");
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
  }
});

test("with auto=1 the page opens the print dialog 500 ms after loading and closes 200 ms after printing", async () => {
  const w = await print(h, tripJob(false));
  const { context, page } = await newPage();
  try {
    // A window opened by a script may close itself, as the program's own copies window does.
    await page.goto(h.base + "/kit");
    const [popup] = await Promise.all([page.waitForEvent("popup"), page.evaluate((u) => { window.open(u); }, w.app)]);
    await popup.waitForLoadState("load");
    const early = await popup.evaluate(() => ({ prints: window.__prints.length, now: performance.now() }));
    if (early.now < 450) assert.equal(early.prints, 0, "print was called before 500 ms");
    await until("the print call", () => popup.evaluate(() => window.__prints.length === 1));
    const at = await popup.evaluate(() => window.__prints[0]);
    assert.ok(at >= 500, "print was called after " + at + " ms");
    await sleep(700);
    assert.equal(await popup.evaluate(() => window.__prints.length), 1, "print is called once");
    assert.equal(popup.isClosed(), false, "the window stays open until printing ends");

    const closed = new Promise((r) => popup.once("close", () => r(performance.now())));
    const t0 = performance.now();
    await popup.evaluate(() => window.dispatchEvent(new Event("afterprint")));
    const t1 = await Promise.race([closed, sleep(5000).then(() => null)]);
    assert.ok(t1 !== null, "the window did not close after printing");
    assert.ok(t1 - t0 >= 180, "closed " + (t1 - t0) + " ms after printing");
  } finally {
    await context.close();
  }
});

test("without auto=1 the page neither prints nor closes", async () => {
  const w = await print(h, tripJob(false));
  for (const q of ["", "&x=auto=1", "&xauto=1"]) {
    const { context, page } = await newPage();
    try {
      await page.goto(h.base + "/kit");
      const [popup] = await Promise.all([page.waitForEvent("popup"), page.evaluate((u) => { window.open(u); }, plainKit(h, w.app) + q)]);
      await popup.waitForLoadState("load");
      await sleep(1200);
      assert.equal(await popup.evaluate(() => window.__prints.length), 0, q);
      await popup.evaluate(() => window.dispatchEvent(new Event("afterprint")));
      await sleep(600);
      assert.equal(popup.isClosed(), false, q);
      assert.equal(await popup.evaluate(() => document.querySelectorAll(".pg").length), 1, q);
    } finally {
      await context.close();
    }
  }
});

test("the copies page keeps the program alive with a heartbeat to /alive", async () => {
  const w = await print(h, tripJob(false));
  const { context, page } = await newPage();
  try {
    const beats = [];
    page.on("request", (r) => { if (new URL(r.url()).pathname === "/alive") beats.push({ t: performance.now(), m: r.method() }); });
    const t0 = performance.now();
    await page.goto(plainKit(h, w.app));
    await until("two heartbeats", () => beats.length >= 2, 30000);
    assert.ok(beats.every((b) => b.m === "GET"));
    assert.ok(beats[0].t - t0 >= 4500, "first beat after " + (beats[0].t - t0) + " ms");
    assert.ok(beats[1].t - beats[0].t >= 4500);
  } finally {
    await context.close();
  }
});

test("text from the job is printed as text and cannot end the page's script", async () => {
  const form = {
    title: "</script><b>כותרת</b>",
    intro: "<img src=x onerror=alert(1)> __TOKEN__",
    names: "דנה <כהן>\n",
    fields: [{ type: "line", label: "שם <b>", name: true }],
  };
  const w = await print(h, { data: { settings: { org: "<i>בית ספר</i>" } }, form, personal: true });
  const { context, page } = await newPage();
  try {
    const dialogs = [];
    page.on("dialog", (d) => { dialogs.push(d.message()); d.dismiss(); });
    await page.goto(plainKit(h, w.app));
    const seen = await page.evaluate(() => ({
      h1: document.querySelector("h1").textContent,
      intro: document.querySelector(".intro").textContent,
      name: document.querySelector(".ln span").textContent,
      org: document.querySelector(".lh .o b").textContent,
      imgs: document.querySelectorAll(".intro img, h1 b").length,
      title: document.title,
    }));
    assert.deepEqual(page.errors, []);
    assert.deepEqual(dialogs, []);
    assert.equal(seen.h1, "</script><b>כותרת</b>");
    assert.equal(seen.intro, "<img src=x onerror=alert(1)> __TOKEN__");
    assert.equal(seen.name, "דנה <כהן>");
    assert.equal(seen.org, "<i>בית ספר</i>");
    assert.equal(seen.imgs, 0);
    assert.equal(seen.title, "</script><b>כותרת</b>");
  } finally {
    await context.close();
  }
});

test("a tear-off slip sits under a dashed line with the scissors on it", async () => {
  const job = tripJob();
  job.form.names = "יוסף כהנוביץ";
  const w = await print(h, job);
  const { context, page } = await newPage();
  try {
    await page.goto(plainKit(h, w.app));
    const tear = await page.evaluate(() => {
      const t = document.querySelector(".tear");
      const st = getComputedStyle(t);
      const sc = getComputedStyle(t, "::before");
      return {
        border: st.borderTopStyle,
        scissors: sc.content,
        heading: t.querySelector("h2").textContent,
        greeting: t.previousElementSibling.textContent,
      };
    });
    assert.equal(tear.border, "dashed");
    assert.equal(tear.scissors, '"✂"');
    assert.equal(tear.heading, "✂ " + job.form.title + " · ספח להחזרה");
    assert.equal(tear.greeting, "בברכה," + job.data.settings.signer);
    const el = await page.$(".tear");
    fs.mkdirSync(SHOTS, { recursive: true });
    await page.screenshot({ path: path.join(SHOTS, "kit-tear-slip.png"), clip: await (async () => {
      const b = await el.boundingBox();
      return { x: 0, y: Math.max(0, b.y - 60), width: 1000, height: b.height + 80 };
    })() });
  } finally {
    await context.close();
  }
});

test("a logo written once for the whole page prints exactly the pages it printed in every copy", async () => {
  const job = tripJob(true);
  job.form.half = true;
  const w = await print(h, job);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "zemrilo-logo-"));
  try {
    const { context, page } = await newPage();
    await page.goto(plainKit(h, w.app), { waitUntil: "load" });
    await page.pdf({ path: path.join(dir, "once.pdf"), preferCSSPageSize: true, printBackground: true });
    // The same copies with the picture's address in every letterhead, as they were made before.
    const k = Core.kitParts(job);
    assert.equal(k.body.indexOf(LOGO), -1);
    const before = k.body.split('<img alt="">').join('<img src="' + Core.esc(LOGO) + '" alt="">');
    const css = k.css.slice(0, k.css.lastIndexOf(".lh img{content:"));
    await page.setContent('<!DOCTYPE html><html lang="he" dir="rtl"><head><meta charset="utf-8"><style>' + css +
      "</style></head><body>" + before + "</body></html>", { waitUntil: "load" });
    await page.evaluate((fit) => new Function(fit)(), Core.FIT);
    await page.pdf({ path: path.join(dir, "every.pdf"), preferCSSPageSize: true, printBackground: true });
    await context.close();
    const pictures = (name) => {
      execFileSync("pdftoppm", ["-png", "-r", "60", path.join(dir, name + ".pdf"), path.join(dir, name)]);
      return fs.readdirSync(dir).filter((f) => f.startsWith(name + "-")).sort().map((f) => fs.readFileSync(path.join(dir, f)));
    };
    const once = pictures("once"), every = pictures("every");
    assert.equal(once.length, 3);
    assert.equal(every.length, 3);
    once.forEach((p, i) => assert.ok(p.equals(every[i]), "page " + (i + 1) + " differs"));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// WCAG's contrast of two sRGB colours given as [r, g, b] in 0..255.
function contrast(a, b) {
  const lum = (c) => {
    const [r, g, bl] = c.map((x) => x / 255).map((x) => (x <= 0.04045 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4));
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

// The darkest pixel of a binary PPM picture, as [r, g, b].
function darkest(ppm) {
  const head = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(ppm.toString("latin1", 0, 40));
  let best = [255, 255, 255];
  for (let i = head[0].length; i + 2 < ppm.length; i += 3) {
    const c = [ppm[i], ppm[i + 1], ppm[i + 2]];
    if (c[0] + c[1] + c[2] < best[0] + best[1] + best[2]) best = c;
  }
  return best;
}

test("the printed credit line stays small and quiet but reads at 4.5:1 or more on its paper", async () => {
  const w = await print(h, tripJob());
  const { context, page } = await newPage();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "zemrilo-credit-"));
  try {
    await page.goto(plainKit(h, w.app), { waitUntil: "load" });
    await page.emulateMedia({ media: "print" });
    const st = await page.evaluate(() => {
      const cr = document.querySelector(".cr");
      const rgb = (t) => t.match(/\d+(\.\d+)?/g).slice(0, 4).map(Number);
      // The paper under it: the first ancestor with a colour of its own.
      let ground = null;
      for (let el = cr; el && !ground; el = el.parentElement) {
        const c = rgb(getComputedStyle(el).backgroundColor);
        if (c.length < 4 || c[3] > 0) ground = c.slice(0, 3);
      }
      return {
        color: rgb(getComputedStyle(cr).color),
        ground: ground || [255, 255, 255],
        size: parseFloat(getComputedStyle(cr).fontSize),
        text: parseFloat(getComputedStyle(document.body).fontSize),
      };
    });
    assert.equal(st.color.length, 3, "an opaque colour: " + st.color);
    const ratio = contrast(st.color, st.ground);
    assert.ok(ratio >= 4.5, "credit " + st.color + " on " + st.ground + ": " + ratio.toFixed(2) + ":1");
    assert.ok(st.size <= 8 * 96 / 72 + 0.01 && st.size < st.text, "the credit stays small: " + st.size + "px");

    // On the printed page itself: the ink of the credit line at the foot of the first sheet.
    const pdf = path.join(dir, "copies.pdf");
    await page.pdf({ path: pdf, preferCSSPageSize: true, printBackground: true });
    const dpi = 200, foot = Math.round(14 / 25.4 * dpi), pageH = Math.round(297 / 25.4 * dpi);
    execFileSync("pdftoppm", ["-f", "1", "-l", "1", "-r", String(dpi), "-x", "0", "-y", String(pageH - foot),
      "-W", String(Math.round(210 / 25.4 * dpi)), "-H", String(foot), pdf, path.join(dir, "foot")]);
    const ink = darkest(fs.readFileSync(path.join(dir, fs.readdirSync(dir).find((f) => f.startsWith("foot")))));
    const printed = contrast(ink, [255, 255, 255]);
    assert.ok(printed > 1.5, "the credit line is printed in the page's foot");
    assert.ok(printed >= 4.5, "the printed credit's ink " + ink + " reads at " + printed.toFixed(2) + ":1");
  } finally {
    await context.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
