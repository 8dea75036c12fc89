// Time from a keystroke in the editor to the updated live preview, in a real Chromium against the
// real program. Prints figures; never fails.
//   ZEMRILO_BIN=build/zemrilo node bench/editor_preview.mjs [rounds]
import { createRequire } from "node:module";
import path from "node:path";
import { openBrowser, openEditor, savedData, until } from "../tests/e2e/editor_harness.mjs";
import { SRC } from "../tests/lib/program.mjs";

const { Core } = createRequire(import.meta.url)(path.join(SRC, "tests/lib/joined.js"));

const ROUNDS = Number(process.argv[2]) || 30;

function bigForm() {
  const types = ["line", "date", "check", "yesno", "text", "heading", "table", "sign"];
  const fields = [];
  for (let i = 0; i < 80; i++) {
    const type = types[i % types.length];
    const f = { id: "f" + i, type, label: "שדה מספר " + i, half: i % 2 === 0 };
    if (type === "check") f.options = ["אפשרות א", "אפשרות ב", "אפשרות ג", "אפשרות ד"];
    if (type === "table") { f.cols = ["פריט", "כמות", "מצב", "הערות"]; f.rows = 5; }
    if (type === "line") { f.lines = 2; f.name = i === 0; }
    fields.push(f);
  }
  const names = Array.from({ length: 500 }, (_, i) => "תלמיד " + (i + 1) + " משפחה").join("\n");
  return { id: "big", kind: "reg", title: "טופס גדול", intro: "הורים יקרים,\nנא למלא ___________ ולהחזיר.",
    fields, names, tear: true, tearText: "מאשר.", date: "2026-03-05" };
}

// Latin letters, so the browser sees real key presses. Marks the keystroke and waits for the frame's next load plus two frames (the new page painted).
async function oneKeystroke(page, ch) {
  await page.evaluate(() => {
    window.benchDone = new Promise((resolve) => {
      const input = document.querySelector('[data-f="title"]');
      const fr = document.getElementById("pvf");
      input.addEventListener("keydown", () => { window.benchT0 = performance.now(); }, { once: true });
      fr.addEventListener("load", () => {
        const loaded = performance.now();
        requestAnimationFrame(() => requestAnimationFrame(() => resolve({ loaded, painted: performance.now() })));
      }, { once: true });
    });
  });
  await page.keyboard.type(ch);
  const r = await page.evaluate(() => window.benchDone);
  const t0 = await page.evaluate(() => window.benchT0);
  return { loaded: r.loaded - t0, painted: r.painted - t0 };
}

// The cost of the copies' markup alone, for the form as saved: the part of the wait spent in Core.
async function kitCost(page, d) {
  return page.evaluate((doc) => {
    const form = doc.forms.find((f) => f.id === doc.cur);
    const job = { data: doc, form, personal: Core.names(form).length > 0, copies: 1 };
    const runs = 20, t = performance.now();
    for (let i = 0; i < runs; i++) Core.kitParts(job);
    return (performance.now() - t) / runs;
  }, d);
}

function stats(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { median: q(0.5), p90: q(0.9), max: s.at(-1) };
}
const ms = (x) => x.toFixed(1).padStart(7) + " ms";

// From a keystroke in the title to the next frame painted: what the typing itself costs, before the
// debounced preview and save. Each keystroke waits until those are done, so only its own work counts.
async function oneFrame(page, ch) {
  await page.evaluate(() => {
    window.benchFrame = new Promise((resolve) => {
      document.querySelector('[data-f="title"]').addEventListener("keydown", () => {
        const t0 = performance.now();
        requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - t0)));
      }, { once: true });
    });
  });
  await page.keyboard.type(ch);
  const ms = await page.evaluate(() => window.benchFrame);
  await new Promise((r) => setTimeout(r, 700));
  return ms;
}

async function measureFrames(browser, label, opts, prepare) {
  const h = await openEditor(browser, opts);
  try {
    await prepare(h);
    await h.page.click('[data-f="title"]');
    await h.page.keyboard.press("End");
    for (let i = 0; i < 3; i++) await oneFrame(h.page, "a");
    const t = [];
    for (let i = 0; i < ROUNDS; i++) t.push(await oneFrame(h.page, "b"));
    const forms = await h.page.evaluate(() => document.querySelectorAll("#eList [data-e]").length);
    const f = stats(t);
    console.log(`title keystroke, ${label} (${forms} forms listed), ${ROUNDS} keystrokes:`);
    console.log(`  keystroke -> next frame  median ${ms(f.median)}  p90 ${ms(f.p90)}  max ${ms(f.max)}`);
  } finally {
    await h.done();
  }
}

// 2000 forms, the most the data model keeps, made from the templates in turn.
function manyForms() {
  const keys = Object.keys(Core.TEMPLATES);
  const forms = [];
  for (let i = 0; i < 2000; i++) {
    const f = Core.TEMPLATES[keys[i % keys.length]].make();
    f.title += " " + (i + 1);
    f.updated = 1700000000000 + i;
    forms.push(f);
  }
  return { forms, cur: forms[forms.length - 1].id, settings: Core.sample().settings };
}

async function measure(browser, label, opts, prepare) {
  const h = await openEditor(browser, opts);
  try {
    await prepare(h);
    await h.page.click('[data-f="title"]');
    await h.page.keyboard.press("End");
    // Warm up the engine and the frame first.
    for (let i = 0; i < 3; i++) await oneKeystroke(h.page, "a");
    const loaded = [], painted = [];
    for (let i = 0; i < ROUNDS; i++) {
      const r = await oneKeystroke(h.page, "b");
      loaded.push(r.loaded);
      painted.push(r.painted);
    }
    const form = await h.page.evaluate(() => {
      const cards = document.querySelectorAll("#editor .fc").length;
      return { cards, names: document.getElementById("nCount").textContent };
    });
    const l = stats(loaded), p = stats(painted);
    console.log(`${label} (${form.cards} fields, ${form.names || "no names"}), ${ROUNDS} keystrokes:`);
    console.log(`  keystroke -> preview loaded   median ${ms(l.median)}  p90 ${ms(l.p90)}  max ${ms(l.max)}`);
    console.log(`  keystroke -> preview painted  median ${ms(p.median)}  p90 ${ms(p.p90)}  max ${ms(p.max)}`);
    console.log(`  of which the typing pause     ${ms(160)} (the preview waits for the typing to stop)`);
    const d = await savedData(h, (x) => x.forms && x.forms.length > 0);
    console.log(`  Core.kitParts of every copy   ${ms(await kitCost(h.page, d))} (for comparison: the preview builds the first sheet only)`);
  } finally {
    await h.done();
  }
}

async function main() {
  if (!process.env.ZEMRILO_BIN) {
    console.log("set ZEMRILO_BIN to the built program");
    return;
  }
  const browser = await openBrowser();
  try {
    const sample = async (h) => {
      await until("the empty state", () => h.page.isVisible("#e2"));
      await h.page.click("#e2");
      await savedData(h, (d) => d.forms && d.forms.length === 2);
    };
    await measureFrames(browser, "the sample", {}, sample);
    await measureFrames(browser, "2000 forms", { data: manyForms() }, async (h) => {
      await until("the list", async () => (await h.page.locator("#eList [data-e]").count()) === 2000, 30000);
    });
    await measure(browser, "sample form", {}, async (h) => {
      await until("the empty state", () => h.page.isVisible("#e2"));
      await h.page.click("#e2");
      await savedData(h, (d) => d.forms && d.forms.length === 2);
    });
    await measure(browser, "large form", { data: { forms: [bigForm()], cur: "big", settings: {
      org: "תלמוד תורה \"אור\"", sub: "הנהלת המוסד", phone: "02-5555555", address: "רחוב הגפן 3", signer: "ההנהלה" } } },
    async (h) => {
      await until("the cards", async () => (await h.page.locator("#editor .fc").count()) === 80);
    });
  } finally {
    await browser.close();
  }
}

main().catch((e) => console.log("benchmark could not run: " + (e && e.message ? e.message : e)));
