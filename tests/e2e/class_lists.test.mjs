// Class lists in the settings, filling a form's names from one, and the tick-off list printed to a
// real PDF: the real program, its page in Chromium, the file read back with poppler.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { openBrowser, openEditor, savedData, until, toastText, shot, axeFindings, makePng, SHOTS } from "./editor_harness.mjs";

let browser;
before(async () => { browser = await openBrowser(); });
after(async () => { await browser.close(); });

const FORTY = Array.from({ length: 40 }, (_, i) => (i === 0 ? "כהן\tדוד" : "תלמיד " + (i + 1)));
const PAY = {
  id: "pay1", title: "תשלום לטיול", date: "2026-12-15", names: "",
  fields: [
    { id: "a", type: "line", label: "שם התלמיד", name: true },
    { id: "b", type: "line", label: "סכום ₪" },
    { id: "c", type: "sign", label: "חתימה" },
  ],
};
const DATA = { forms: [PAY], cur: "pay1", settings: { org: "ת״ת נטעי אורה", phone: "02-5371846", address: "הרקפות 17" } };

// A dialog moves the focus into itself 30 ms after it opens; typing before that could lose keys.
const settled = (page, id) => page.waitForFunction((i) => document.getElementById(i).contains(document.activeElement), id);
const shown = (page, sel) => page.evaluate((s) => { const e = document.querySelector(s); return !!e && !e.hidden; }, sel);
const opts = (page, sel) => page.$$eval(sel + " option", (o) => o.map((x) => x.textContent));

test("a class list made in the settings fills a form's names, and the form keeps its own copy", async () => {
  const h = await openEditor(browser, { data: DATA });
  try {
    const page = h.page;
    await until("the form", () => page.isVisible('[data-f="names"]'));
    assert.deepEqual(await opts(page, '[data-f="list"]'), ["📋 רשימה", "⚙️ עריכת הרשימות"]);

    await page.click("#orgBtn");
    await settled(page, "oDlg");
    assert.equal(await shown(page, "#oLsNone"), true);
    assert.equal(await shown(page, "#oLsEd"), false);
    await page.click("#oLsNew");
    assert.equal(await shown(page, "#oLsEd"), true);
    assert.equal(await page.inputValue("#oLsName"), "כיתה 1");
    // An empty list fills nothing.
    await page.click('#oDlg [data-close="oDlg"].x');
    await page.selectOption('[data-f="list"]', { label: "כיתה 1 (0)" });
    assert.deepEqual(await toastText(page), { text: "ברשימה ״כיתה 1״ עוד אין שמות.", bad: true });
    await page.click("#orgBtn");
    await settled(page, "oDlg");
    await page.fill("#oLsName", "כיתה ג׳1");
    await page.fill("#oLsNames", FORTY.join("\n") + "\n\n");
    assert.equal(await page.textContent("#oLsCount"), "40 שמות");
    await shot(page, "lists-settings");
    assert.deepEqual(await axeFindings(page), [], "the lists in the settings are reachable and named");
    const d = await savedData(h, (x) => x.lists && x.lists.length === 1 && x.lists[0].names.includes("תלמיד 40"));
    assert.equal(d.lists[0].name, "כיתה ג׳1");
    await page.click('#oDlg [data-close="oDlg"].x');

    // The form's choice names the list with its count; choosing it fills the names.
    assert.deepEqual(await opts(page, '[data-f="list"]'), ["📋 רשימה", "כיתה ג׳1 (40)", "⚙️ עריכת הרשימות"]);
    await page.selectOption('[data-f="list"]', { label: "כיתה ג׳1 (40)" });
    const names = await page.inputValue('[data-f="names"]');
    assert.equal(names.split("\n").length, 40);
    assert.equal(names.split("\n")[0], "כהן דוד", "the spreadsheet's tab reads as one space");
    assert.equal(await page.textContent("#nCount"), "40 שמות");
    assert.equal(await page.inputValue('[data-f="list"]'), "", "the choice goes back to its caption");
    assert.ok(await page.evaluate(() => document.activeElement.matches('[data-f="list"]')), "the focus stays on the choice");
    await page.locator(".nlist").scrollIntoViewIfNeeded();
    await shot(page, "lists-form");
    await savedData(h, (x) => x.forms[0].names.split("\n").length === 40);

    // Changing the list later leaves the form's names as they were printed.
    await page.click("#orgBtn");
    await settled(page, "oDlg");
    await page.fill("#oLsNames", "אחר");
    await savedData(h, (x) => x.lists[0].names === "אחר");
    await page.keyboard.press("Escape");
    assert.equal((await page.inputValue('[data-f="names"]')).split("\n").length, 40);

    // Filling a form that has other names asks first; cancelling keeps them.
    await page.selectOption('[data-f="list"]', { label: "כיתה ג׳1 (1)" });
    assert.equal(await shown(page, "#askDlg"), true);
    assert.match(await page.textContent("#askText"), /בטופס יש כבר 40 שמות/);
    await page.keyboard.press("Escape");
    assert.equal((await page.inputValue('[data-f="names"]')).split("\n").length, 40);
    await page.selectOption('[data-f="list"]', { label: "כיתה ג׳1 (1)" });
    await page.click("#askYes");
    assert.equal(await page.inputValue('[data-f="names"]'), "אחר");
    assert.ok(await page.evaluate(() => document.activeElement.matches('[data-f="list"]')), "after the question too");

    // By keyboard: the arrow keys go through the entries without filling; Enter fills; leaving
    // without Enter fills nothing.
    await page.fill('[data-f="names"]', "");
    await page.focus('[data-f="list"]');
    await page.keyboard.press("ArrowDown");
    assert.equal(await page.inputValue('[data-f="list"]'), d.lists[0].id);
    await page.keyboard.press("ArrowDown");
    assert.equal(await page.inputValue('[data-f="list"]'), "+", "the last entry is reached");
    assert.equal(await shown(page, "#oDlg"), false, "going through does not open the settings");
    await page.keyboard.press("ArrowUp");
    assert.equal(await page.inputValue('[data-f="names"]'), "");
    await page.keyboard.press("Tab");
    assert.equal(await page.inputValue('[data-f="names"]'), "");
    assert.equal(await page.inputValue('[data-f="list"]'), "", "a choice not taken goes back to its caption");
    await page.focus('[data-f="list"]');
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    assert.equal(await page.inputValue('[data-f="names"]'), "אחר");
    assert.ok(await page.evaluate(() => document.activeElement.matches('[data-f="list"]')), "the focus stays on the choice");

    // "⚙️ עריכת הרשימות" opens the settings at the lists.
    await page.selectOption('[data-f="list"]', { label: "⚙️ עריכת הרשימות" });
    assert.equal(await shown(page, "#oDlg"), true);
    await page.waitForFunction(() => document.activeElement === document.getElementById("oLs"));
    assert.equal(await page.inputValue("#oLsName"), "כיתה ג׳1");

    // Deleting the list asks, and forms keep their names.
    await page.click("#oLsDel");
    await page.click("#askYes");
    assert.equal(await shown(page, "#oLsNone"), true);
    await savedData(h, (x) => x.lists.length === 0 && x.forms[0].names === "אחר");
    assert.deepEqual(h.errors, []);
  } finally {
    await h.done();
  }
});

test("a backup brings its class lists: add keeps the present ones, replace takes the backup's", async () => {
  const mine = { id: "m1", name: "שלי", names: "א" };
  const h = await openEditor(browser, { data: { ...DATA, lists: [mine] } });
  try {
    const page = h.page;
    await until("the form", () => page.isVisible('[data-f="names"]'));
    const file = path.join(h.root, "backup.velto");
    fs.writeFileSync(file, JSON.stringify({
      forms: [{ id: "other", title: "טופס אחר" }],
      lists: [{ id: "m1", name: "ישנה", names: "ב" }, { id: "b2", name: "כיתה ד׳", names: "ג\nד" }],
    }));
    await page.click("#bkBtn");
    await page.click("#bkOpen").catch(() => {});
    await page.setInputFiles("#bkFile", file);
    await until("the question", () => shown(page, "#askDlg"));
    await page.click("#askYes");
    let d = await savedData(h, (x) => x.lists && x.lists.length === 2);
    assert.deepEqual(d.lists.map((l) => [l.id, l.name]), [["m1", "שלי"], ["b2", "כיתה ד׳"]]);

    await page.click("#bkBtn");
    await page.setInputFiles("#bkFile", file);
    await until("the question", () => shown(page, "#askDlg"));
    await page.click("#askAlt");
    d = await savedData(h, (x) => x.lists && x.lists[0].name === "ישנה");
    assert.deepEqual(d.lists.map((l) => [l.id, l.name]), [["m1", "ישנה"], ["b2", "כיתה ד׳"]]);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.done();
  }
});

test("a tick-off list of 40 names saved as PDF: two A4 pages, the header row on both", async () => {
  const logo = "data:image/png;base64," + makePng(300, 120).toString("base64");
  const h = await openEditor(browser, { data: { ...DATA, settings: { ...DATA.settings, logo }, forms: [{ ...PAY, names: FORTY.join("\n") }] } });
  try {
    const page = h.page;
    await until("the form", () => page.isVisible('[data-f="names"]'));
    await page.click("#prBtn");
    assert.equal(await page.textContent("#prK"), "📋 רשימת מעקב (40 שמות)");
    assert.deepEqual(await axeFindings(page), []);
    assert.equal(await page.isDisabled('input[name=pm][value=t]'), false);
    await page.check('input[name=pm][value=t]');
    const req = page.waitForRequest((r) => r.url().endsWith("/api/pdf"));
    await page.click("#prPdf");
    const body = (await req).postDataJSON();
    assert.equal(body.name, "תשלום לטיול - רשימת מעקב");
    assert.equal(body.data.track, true);
    assert.equal(body.data.personal, false);
    const t = await until("the toast", () => toastText(page), 120000);
    assert.equal(t.bad, false, t.text);

    const file = path.join(h.out, "תשלום לטיול - רשימת מעקב.pdf");
    assert.ok(fs.existsSync(file));
    assert.match(execFileSync("pdfinfo", [file], { encoding: "utf8" }), /^Pages:\s+2$/m);
    const flat = (s) => s.replace(/[^\p{L}\p{N}]+/gu, "");
    for (const p of [1, 2]) {
      const text = flat(execFileSync("pdftotext", ["-f", String(p), "-l", String(p), file, "-"], { encoding: "utf8" }));
      for (const head of ["שם", "הוחזר", "שולם", "הערות"]) assert.ok(text.includes(flat(head)), `page ${p} has the heading ${head}`);
    }
    const all = flat(execFileSync("pdftotext", [file, "-"], { encoding: "utf8" }));
    for (const nm of ["כהן דוד", "תלמיד 2", "תלמיד 40"]) assert.ok(all.includes(flat(nm)), nm);
    assert.ok(all.includes(flat("ת״ת נטעי אורה")), "the letterhead");
    const images = execFileSync("pdfimages", ["-list", file], { encoding: "utf8" }).split("\n").slice(2).filter(Boolean);
    assert.deepEqual(images.map((l) => Number(l.trim().split(/\s+/)[0])), [1], "the logo heads the first page only");
    fs.mkdirSync(SHOTS, { recursive: true });
    execFileSync("pdftoppm", ["-png", "-r", "60", file, path.join(SHOTS, "track")]);

    // A title longer than a file name keeps the list's name at the end of the file's.
    const long = "תשלום לטיול השנתי של כיתות ה׳ ו-ו׳ בחודש אדר כולל הסעה וארוחת צהריים";
    await page.fill('[data-f="title"]', long);
    await page.click("#prBtn");
    const req2 = page.waitForRequest((r) => r.url().endsWith("/api/pdf"));
    await page.click("#prPdf");
    const name2 = (await req2).postDataJSON().name;
    assert.ok(name2.endsWith(" - רשימת מעקב") && long.startsWith(name2.slice(0, -" - רשימת מעקב".length)), name2);
    assert.ok([...name2].length <= 60, name2);
    await until("the second PDF", () => fs.existsSync(path.join(h.out, name2 + ".pdf")), 120000);

    // The next opening keeps the tick-off choice while the form has names; without names it is off.
    await page.click("#prBtn");
    assert.equal(await page.isChecked('input[name=pm][value=t]'), true);
    await page.keyboard.press("Escape");
    await page.fill('[data-f="names"]', "");
    await page.click("#prBtn");
    assert.equal(await page.isDisabled('input[name=pm][value=t]'), true);
    assert.equal(await page.isChecked('input[name=pm][value=n]'), true);
    assert.equal(await page.textContent("#prK"), "📋 רשימת מעקב (קודם מדביקים שמות)");
    assert.deepEqual(h.errors, []);
  } finally {
    await h.done();
  }
});
