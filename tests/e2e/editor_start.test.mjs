import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { openBrowser, openEditor, savedData, until } from "./editor_harness.mjs";

let browser;
before(async () => { browser = await openBrowser(); });
after(async () => { await browser.close(); });

const visible = (page, id) => page.evaluate((i) => {
  const el = document.getElementById(i);
  return !!el && !el.hidden && el.getClientRects().length > 0;
}, id);

test("a new user gets the empty page, the terms, then the sample question, and the sample is saved", async () => {
  const h = await openEditor(browser, { accepted: false });
  const { page } = h;
  try {
    await until("the terms", () => visible(page, "about"));
    assert.equal(await page.textContent("#eList"), "אין טפסים.");
    assert.match(await page.textContent("#editor .empty"), /^עוד אין טפסים/);
    assert.equal(await page.isVisible("#e1"), true);
    assert.equal(await page.isVisible("#e2"), true);
    assert.equal(await visible(page, "firstRun"), true);
    assert.equal(await page.isDisabled("#startBtn"), true);
    // Nothing is saved by merely starting.
    assert.equal(fs.existsSync(path.join(h.app, "data.json")), false);

    await page.check("#agree");
    await page.click("#startBtn");
    await until("the sample question", () => visible(page, "askDlg"));
    assert.equal(await visible(page, "about"), false);
    assert.equal(await page.textContent("#askTitle"), "להתחיל עם דוגמה?");
    assert.equal(await page.textContent("#askYes"), "🧪 עם דוגמה");
    assert.equal(await page.textContent("#askAlt"), "➕ טופס חדש");

    // A stopped clock holds back the usual delayed save: only a save sent at once reaches the disk.
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 1000);
    await page.click("#askYes");
    await until("two forms in the list", async () => (await page.$$("#eList [data-e]")).length === 2);
    const first = await page.textContent("#eList [data-e].on b");
    assert.equal(first, "🚌 אישור הורים ליציאה לטיול");
    assert.match(await page.textContent("#eList [data-e].on span"), /^7 שדות · 6 שמות · \d{1,2}\.\d{1,2}\.\d{4}$/);

    await page.click("#orgBtn");
    const org = await page.inputValue("#oOrg");
    assert.ok(org.length > 0, "the sample institution fills the settings");
    assert.equal(await page.inputValue("#oSigner"), "הנהלת התלמוד תורה");

    // Loading the sample saves at once, not after the typing delay.
    const d = await savedData(h, (x) => x.forms && x.forms.length === 2);
    await page.clock.resume();
    assert.equal(d.settings.org, org);
    assert.deepEqual(d.forms.map((f) => f.kind), ["trip", "reg"]);
    assert.equal(d.cur, d.forms[0].id);
    assert.equal(d.forms[1].title, "טופס רישום לחוג משניות");
    const prefs = JSON.parse(fs.readFileSync(path.join(h.app, "prefs.json"), "utf8"));
    assert.equal(prefs.accepted, true);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.done();
  }
});

test("a user who accepted the terms sees neither the terms nor the sample question", async () => {
  const h = await openEditor(browser, { accepted: true });
  const { page } = h;
  try {
    await page.waitForTimeout(600);
    assert.equal(await visible(page, "about"), false);
    assert.equal(await visible(page, "askDlg"), false);
    assert.equal(await page.textContent("#eList"), "אין טפסים.");
  } finally {
    await h.done();
  }
});

test("the first-run alternative opens the template chooser, and a template makes a dated current form", async () => {
  const h = await openEditor(browser, { accepted: false });
  const { page } = h;
  try {
    await until("the terms", () => visible(page, "about"));
    await page.check("#agree");
    await page.click("#startBtn");
    await until("the sample question", () => visible(page, "askDlg"));
    await page.click("#askAlt");
    await until("the template chooser", () => visible(page, "tDlg"));
    const names = await page.$$eval("#tList [data-t]", (b) => b.map((x) => x.getAttribute("data-t")));
    assert.deepEqual(names, ["trip", "reg", "consent", "pay", "early", "health", "loan", "new", "empty"]);
    await page.click('#tList [data-t="pay"]');
    assert.equal(await visible(page, "tDlg"), false);
    assert.equal(await page.inputValue('[data-f="title"]'), "טופס תשלום");
    const today = await page.evaluate(() => Core.today());
    assert.equal(await page.inputValue('[data-f="date"]'), today);
    const d = await savedData(h, (x) => x.forms && x.forms.length === 1);
    assert.equal(d.forms[0].kind, "pay");
    assert.equal(d.forms[0].date, today);
    assert.equal(d.settings.org, "", "a template brings no institution");
  } finally {
    await h.done();
  }
});

test("loading the sample over a named institution keeps every setting, the logo included", async () => {
  const logo = "data:image/png;base64,iVBORw0KGgo=";
  const settings = { org: "בית ספר אורים", sub: "", phone: "03-1234567", address: "", logo, signer: "המנהלת" };
  const data = { forms: [], cur: "", settings };
  const h = await openEditor(browser, { data });
  const { page } = h;
  try {
    await until("the empty state", () => page.isVisible("#e2"));
    await page.click("#e2");
    const d = await savedData(h, (x) => x.forms && x.forms.length === 2);
    assert.deepEqual(d.settings, settings);
  } finally {
    await h.done();
  }
});

test("the served page carries the marks a second copy looks for, and no placeholder is left", async () => {
  const h = await openEditor(browser);
  try {
    const html = await (await fetch(h.url)).text();
    assert.equal(/<html[^>]* data-app="([A-Za-z]+)"/.exec(html)[1], "Lumekrastin");
    assert.equal(/<html[^>]* data-version="([0-9.]+)"/.exec(html)[1], "1.0.0");
    assert.ok(html.includes("<title>Zemrilo | Quorvell</title>"));
    assert.deepEqual(html.match(/__[A-Z]+__/g), null);
    // The toasts name the output folder by the path the program answers; on Windows by its usual name.
    assert.equal(html.split('"מסמכים\\\\Zemrilo"').length - 1, 1, "the Windows name of the output folder");
    // One script element: Core, then Base, then the page script.
    const scripts = html.match(/<script>[\s\S]*?<\/script>/g);
    assert.equal(scripts.length, 1);
    const s = scripts[0];
    const core = s.indexOf("var Core"), base = s.indexOf("var Base"), own = s.indexOf("firstRunDone: askSample");
    assert.ok(core >= 0 && core < base && base < own);
    assert.equal(await h.page.title(), "Zemrilo | Quorvell");
  } finally {
    await h.done();
  }
});
