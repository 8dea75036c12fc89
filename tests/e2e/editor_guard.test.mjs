// What guards the user's forms: windows of one program that stay in step, restores that cannot
// empty everything by mistake, and deletions and replacements that can be taken back.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { openBrowser, openEditor, withSample, savedData, until, toastText } from "./editor_harness.mjs";
import { api } from "../lib/program.mjs";

let browser;
before(async () => { browser = await openBrowser(); });
after(async () => { await browser.close(); });

const UNDO = "↩️ ביטול";
const CONFLICT = "הטפסים שונו בחלון אחר של התוכנה, ולכן נטענו כאן מחדש. השינוי האחרון בחלון הזה לא נשמר: כדאי לבדוק אותו.";
const NOT_BACKUP = "בקובץ הזה אין רשימת טפסים, ולכן הוא לא קובץ גיבוי. לא השתנה כלום.";

const curForm = (d) => d.forms.find((f) => f.id === d.cur);
const shown = (page, id) => page.evaluate((i) => !document.getElementById(i).hidden, id);
const toast = (page, ms = 5000) => until("a toast", () => toastText(page), ms);
const toastButtons = (page) => page.$$eval("#toastBtns button", (b) => b.map((x) => x.textContent));

async function secondWindow(h, context = h.context) {
  const page = await context.newPage();
  page.errors = [];
  page.on("pageerror", (e) => page.errors.push(String(e)));
  await page.goto(h.url);
  await until("the loaded forms", async () => (await page.$$("#eList [data-e]")).length > 0);
  return page;
}

async function chooseFile(page, file) {
  if (!(await shown(page, "bkDlg"))) await page.click("#bkBtn");
  const fc = page.waitForEvent("filechooser");
  await page.click("#bkOpen");
  await (await fc).setFiles(file);
}

test("a save in one window is taken at once by the other windows of the program", () =>
  withSample(browser, async (h, a) => {
    const b = await secondWindow(h);
    const tripId = await a.getAttribute("#eList .on", "data-e");
    await a.fill('[data-f="title"]', "טיול שנתי");
    await until("the other window to take the rename", async () =>
      (await b.inputValue('[data-f="title"]')) === "טיול שנתי" && (await b.textContent("#eList .on b")) === "🚌 טיול שנתי");
    await b.fill('[data-f="intro"]', "מכתב מהחלון השני");
    let d = await savedData(h, (x) => curForm(x).intro === "מכתב מהחלון השני");
    assert.equal(curForm(d).title, "טיול שנתי", "the rename made in the first window stays");
    await until("the first window to take the letter", async () => (await a.inputValue('[data-f="intro"]')) === "מכתב מהחלון השני");

    // Each window keeps the form it shows, and a window that is typing keeps its caret.
    await a.click("#eList [data-e]:not(.on)");
    await savedData(h, (x) => x.cur !== tripId);
    await b.waitForTimeout(300);
    assert.equal(await b.getAttribute("#eList .on", "data-e"), tripId);
    await b.focus('[data-f="intro"]');
    await b.keyboard.press("End");
    await a.fill('[data-f="title"]', "חוג שחמט");
    await until("the other window to take it", async () => (await b.textContent("#eList")).includes("חוג שחמט"));
    await b.keyboard.type(" נוסף");
    d = await savedData(h, (x) => x.forms.some((f) => f.intro === "מכתב מהחלון השני נוסף"));
    assert.ok(d.forms.some((f) => f.title === "חוג שחמט"));
    assert.equal(await toastText(b), null, "taking the other window's save is silent");
    assert.deepEqual(b.errors, []);
  }));

test("the other windows take the document as it was saved, mended where the page held a lone surrogate", () =>
  withSample(browser, async (h, a) => {
    const b = await secondWindow(h);
    // Typed in by a script: a lone surrogate cannot be typed, nor pass the driver's protocol.
    await a.evaluate(() => {
      const el = document.querySelector('[data-f="intro"]');
      el.value = "מכתב \ud800 סוף";
      el.dispatchEvent(new Event("input", { bubbles: true }));
    });
    const d = await savedData(h, (x) => curForm(x).intro.startsWith("מכתב "));
    assert.equal(curForm(d).intro, "מכתב \ufffd סוף");
    // Compared inside the page: the driver's protocol would mend a lone surrogate on its way out.
    await until("the other window to take the saved letter", () =>
      b.evaluate(() => document.querySelector('[data-f="intro"]').value === "מכתב \ufffd סוף"));
    assert.deepEqual(b.errors, []);
  }));

test("a save made from an older document is refused; the window takes the newer one and says so", () =>
  withSample(browser, async (h, a) => {
    // A window of another browser profile hears no broadcast; only the program can stop it.
    const other = await browser.newContext({ viewport: { width: 1400, height: 900 }, locale: "he-IL" });
    try {
      const b = await secondWindow(h, other);
      await a.fill('[data-f="title"]', "טיול שנתי");
      await savedData(h, (x) => curForm(x).title === "טיול שנתי");
      await b.fill('[data-f="intro"]', "מכתב ישן");
      const t = await toast(b);
      assert.deepEqual(t, { text: CONFLICT, bad: true });
      assert.equal(await b.inputValue('[data-f="title"]'), "טיול שנתי");
      assert.equal(await b.textContent("#eList .on b"), "🚌 טיול שנתי");
      let d = await savedData(h, () => true);
      assert.equal(curForm(d).title, "טיול שנתי");
      assert.notEqual(curForm(d).intro, "מכתב ישן");

      // From the newer document the next change saves, and keeps the rename.
      await b.fill('[data-f="intro"]', "מכתב חדש");
      d = await savedData(h, (x) => curForm(x).intro === "מכתב חדש");
      assert.equal(curForm(d).title, "טיול שנתי");
      assert.deepEqual(b.errors, []);
    } finally {
      await other.close();
    }

    // The revision as the server hands it out and checks it.
    const st = await api(h, "/api/state");
    assert.equal(typeof st.json.rev, "number");
    const stale = await api(h, "/api/data?rev=" + (st.json.rev - 1), st.json.data);
    assert.equal(stale.status, 409);
    assert.equal(typeof stale.json.error, "string");
    const fresh = await api(h, "/api/data?rev=" + st.json.rev, st.json.data);
    assert.equal(fresh.status, 200);
    assert.deepEqual(fresh.json, { ok: true, rev: st.json.rev + 1 });
  }));

test("a file without a list of forms, or with none in it, is refused and nothing is replaced", () =>
  withSample(browser, async (h, page) => {
    const cases = [
      ['{"hello":[1,2,3]}', NOT_BACKUP],
      ["[1, 2, 3]", NOT_BACKUP],
      ['{"forms":"x"}', NOT_BACKUP],
      ['{"forms":[],"settings":{"org":"x"}}', "בקובץ אין טפסים. לא השתנה כלום."],
    ];
    for (const [text, message] of cases) {
      if (await toastText(page)) await page.click("#toastX");
      const file = path.join(h.root, "odd.json");
      fs.writeFileSync(file, text);
      await chooseFile(page, file);
      const t = await toast(page);
      assert.deepEqual(t, { text: message, bad: true }, text);
      assert.equal(await shown(page, "askDlg"), false, text);
      assert.equal(await shown(page, "bkDlg"), true);
    }
    const d = await savedData(h, () => true);
    assert.equal(d.forms.length, 2);
    assert.equal(d.settings.org, "תלמוד תורה ״נטעי אורה״");
  }));

test("replacing wears the danger look, keeps the replaced forms as a backup and is undone from its toast", () =>
  withSample(browser, async (h, page) => {
    const backup = path.join(h.root, "other.velto");
    fs.writeFileSync(backup, JSON.stringify({
      forms: [{ id: "x1", title: "טופס מגיבוי", fields: [] }, { id: "x2", title: "עוד טופס", fields: [] }],
      cur: "x2", settings: { org: "מוסד אחר" },
    }));
    const before = await savedData(h, () => true);
    await chooseFile(page, backup);
    await until("the restore question", () => shown(page, "askDlg"));
    assert.equal(await page.textContent("#askText"),
      "בקובץ יש 2 טפסים. אפשר להוסיף את אלה שחסרים (2), או להחליף הכל: הטפסים שיש עכשיו יימחקו, ועותק שלהם יישמר בגיבויים האוטומטיים.");
    assert.equal(await page.getAttribute("#askYes", "class"), "btn", "adding is the harmless, plain choice");
    assert.equal(await page.getAttribute("#askAlt", "class"), "btn btn--bad", "replacing is the danger");
    assert.equal(await page.evaluate(() => document.activeElement.id), "askYes", "Enter adds, never replaces");
    await page.click("#askAlt");
    let d = await savedData(h, (x) => x.forms.length === 2 && x.forms[0].id === "x1");
    assert.equal(d.settings.org, "מוסד אחר");
    const t = await toast(page);
    assert.deepEqual(t, { text: "הטפסים הוחלפו ב-2 הטפסים מהגיבוי. הטפסים הקודמים נשמרו בגיבויים האוטומטיים.", bad: false });
    assert.deepEqual(await toastButtons(page), [UNDO]);

    // The document as it was before the replace, kept beside the daily backups.
    const kept = fs.readdirSync(path.join(h.app, "backups")).filter((n) => /^data-\d{4}-\d{2}-\d{2}_\d{6}\.json$/.test(n));
    assert.equal(kept.length, 1, "one backup of the replaced document");
    const old = JSON.parse(fs.readFileSync(path.join(h.app, "backups", kept[0]), "utf8"));
    assert.deepEqual(old.forms.map((f) => f.id), before.forms.map((f) => f.id));

    await page.click("#toastBtns button");
    d = await savedData(h, (x) => x.forms.length === 2 && x.forms[0].id === before.forms[0].id);
    assert.deepEqual(d, { ...before, forms: d.forms });
    assert.deepEqual(d.forms.map(({ updated, ...f }) => f), before.forms.map(({ updated, ...f }) => f));
    assert.equal(await page.inputValue('[data-f="title"]'), curForm(before).title);

    // The kept document is listed and restores like any backup.
    await savedData(h, () => true);
    await chooseFile(page, backup);
    await until("the restore question", () => shown(page, "askDlg"));
    await page.click("#askAlt");
    await savedData(h, (x) => x.forms[0].id === "x1");
    await page.click("#bkBtn");
    await page.click("#bkAuto");
    await until("the list", () => shown(page, "bkList"));
    const entry = page.locator("#bkList [data-day]", { hasText: "לפני החלפה" }).first();
    assert.match(await entry.textContent(), /^\d{1,2}\.\d{1,2}\.\d{4} \d\d:\d\d · לפני החלפה$/);
    await entry.click();
    await until("the restore question", () => shown(page, "askDlg"));
    assert.match(await page.textContent("#askText"), /^בגיבוי מ-\d{1,2}\.\d{1,2}\.\d{4} \(לפני החלפה בשעה \d\d:\d\d\) יש 2 טפסים\./);
  }));

test("adding from a backup says how many forms it added, and the list says what a click does", async () => {
  const backups = {
    "2025-01-05": { forms: [{ id: "a", title: "א", fields: [] }, { id: "b", title: "ב", fields: [] }], cur: "a", settings: {} },
    "2025-01-06": { forms: [{ id: "a", title: "א", fields: [] }], cur: "a", settings: {} },
  };
  const h = await openEditor(browser, { backups, data: { forms: [{ id: "a", title: "א", fields: [] }], cur: "a", settings: {} } });
  const { page } = h;
  try {
    await page.click("#bkBtn");
    await page.click("#bkAuto");
    await until("the list", () => shown(page, "bkList"));
    assert.equal(await page.textContent("#bkList .mini"),
      "לחיצה על יום משחזרת את הטפסים מהגיבוי של אותו יום: אפשר לבחור להוסיף את מה שחסר או להחליף הכל.");
    assert.equal(await page.getAttribute('#bkList [data-day="2025-01-05"]', "title"), "שחזור מהגיבוי של 5.1.2025");
    for (const [day, text, count] of [["2025-01-06", "כל הטפסים שבגיבוי כבר נמצאים כאן. לא נוסף כלום.", 1],
      ["2025-01-05", "נוסף טופס אחד מהגיבוי.", 2]]) {
      if (!(await shown(page, "bkDlg"))) { await page.click("#bkBtn"); await page.click("#bkAuto"); }
      await page.click(`#bkList [data-day="${day}"]`);
      await until("the restore question", () => shown(page, "askDlg"));
      await page.click("#askYes");
      assert.deepEqual(await toast(page), { text, bad: false });
      await savedData(h, (x) => x.forms.length === count);
    }
    assert.deepEqual(h.errors, []);
  } finally {
    await h.done();
  }
});

test("a deleted field and a deleted form come back from the toast's undo, in their places", () =>
  withSample(browser, async (h, page) => {
    const before = curForm(await savedData(h, () => true));
    await page.locator("#editor .fc").nth(1).locator("[data-del]").click();
    assert.deepEqual(await toast(page), { text: "השדה ״כיתה״ נמחק.", bad: false });
    assert.deepEqual(await toastButtons(page), [UNDO]);
    await savedData(h, (x) => curForm(x).fields.length === before.fields.length - 1);
    assert.match(await page.textContent("#eList .on span"), new RegExp("^" + (before.fields.length - 1) + " שדות"));
    await page.click("#toastBtns button");
    let d = await savedData(h, (x) => curForm(x).fields.length === before.fields.length);
    assert.deepEqual(curForm(d).fields, before.fields);
    assert.equal(await page.locator("#editor .fc").nth(1).locator(".lb").inputValue(), "כיתה");
    assert.match(await page.textContent("#eList .on span"), new RegExp("^" + before.fields.length + " שדות"));

    const all = await savedData(h, () => true);
    await page.click("#eDel");
    await page.click("#askYes");
    assert.deepEqual(await toast(page), { text: "הטופס ״" + before.title + "״ נמחק.", bad: false });
    await savedData(h, (x) => x.forms.length === 1);
    await page.click("#toastBtns button");
    d = await savedData(h, (x) => x.forms.length === 2);
    assert.deepEqual(d.forms.map((f) => f.id), all.forms.map((f) => f.id));
    assert.equal(d.cur, before.id);
    assert.deepEqual(curForm(d).fields, before.fields);
    assert.equal(await page.inputValue('[data-f="title"]'), before.title);
  }));
