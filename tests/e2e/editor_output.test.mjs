import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { openBrowser, openEditor, withSample, savedData, until, calls, toastText, SHOTS } from "./editor_harness.mjs";

let browser;
before(async () => { browser = await openBrowser(); });
after(async () => { await browser.close(); });

const curForm = (d) => d.forms.find((f) => f.id === d.cur);
const shown = (page, id) => page.evaluate((i) => !document.getElementById(i).hidden, id);

// Exports can be quicker than a look at the overlay, so every text it shows is recorded.
async function recordBusy(page) {
  await page.evaluate(() => {
    window.busySeen = [];
    const note = () => {
      if (!document.getElementById("busy").hidden) window.busySeen.push(document.getElementById("busyText").textContent);
    };
    new MutationObserver(note).observe(document.getElementById("busy"), { attributes: true, childList: true, subtree: true, characterData: true });
  });
}
const busySeen = (page) => page.evaluate(() => [...new Set(window.busySeen)]);

async function toast(page, ms = 10000) {
  return until("a toast", () => toastText(page), ms);
}

test("the print dialog offers personal copies only when the form has names", () =>
  withSample(browser, async (h, page) => {
    await page.click("#prBtn");
    assert.equal(await shown(page, "prDlg"), true);
    assert.equal(await page.textContent("#prP"), "עותק אישי לכל שם ברשימה (6 עותקים)");
    assert.equal(await page.isDisabled('input[name=pm][value=p]'), false);
    assert.equal(await page.isChecked('input[name=pm][value=p]'), true);
    await page.click('#prDlg [data-close="prDlg"].x');

    await page.click("#eList [data-e]:not(.on)");
    await page.click("#prBtn");
    assert.equal(await page.textContent("#prP"), "עותק אישי לכל שם (קודם מדביקים שמות ב״👥 עותק אישי לכל שם״)");
    assert.equal(await page.isDisabled('input[name=pm][value=p]'), true);
    assert.equal(await page.isChecked('input[name=pm][value=n]'), true);
    await page.keyboard.press("Escape");
    assert.equal(await shown(page, "prDlg"), false);

    // Pasting seven names turns the choice on again.
    await page.fill('[data-f="names"]', "א\nב\nג\nד\nה\nו\nז");
    await page.click("#prBtn");
    assert.equal(await page.textContent("#prP"), "עותק אישי לכל שם ברשימה (7 עותקים)");
    assert.equal(await page.isChecked('input[name=pm][value=p]'), true);
  }));

test("/api/print gets the whole job with the copies clamped, and a print window opens on it", () =>
  withSample(browser, async (h, page) => {
    await page.click("#eList [data-e]:not(.on)");
    const cases = [["0", 1], ["700", 500], ["2.6", 3], ["", 1], ["12", 12]];
    for (const [typed, want] of cases) {
      await page.click("#prBtn");
      // The dialog moves the focus into itself 30 ms after opening; typing before that could lose keys.
      await page.waitForFunction(() => document.getElementById("prDlg").contains(document.activeElement));
      await page.fill("#prC", typed);
      assert.equal(await page.inputValue("#prC"), typed, "the copies input holds what was typed");
      const req = page.waitForRequest((r) => r.url().endsWith("/api/print"));
      const res = page.waitForResponse((r) => r.url().endsWith("/api/print"));
      await page.click("#prGo");
      const body = (await req).postDataJSON();
      assert.equal((await res).status(), 200);
      assert.equal(await shown(page, "prDlg"), false);
      assert.deepEqual(body.parts, []);
      assert.equal(body.data.copies, want, "typed " + JSON.stringify(typed));
      assert.equal(body.data.personal, false);
      assert.equal(body.data.form.title, "טופס רישום לחוג משניות");
      assert.equal(body.data.data.forms.length, 2);
      assert.equal(await page.inputValue("#prC"), typed, "the dialog keeps its copies number");
    }
    // The last job reached a print window, and its copies page holds the job.
    const win = await until("a print window", () => {
      const kit = calls(h, "chromium").map((c) => c.args.find((x) => x.includes("/kit?auto=1&job="))).filter(Boolean);
      return kit.length === cases.length ? kit.at(-1) : null;
    });
    const job = new URL(win.slice("--app=".length)).searchParams.get("job");
    const kit = await (await fetch("http://" + h.addr + "/kit?job=" + job)).text();
    assert.ok(kit.includes('"copies":12'));

    // Personal copies still send the copies number.
    await page.click("#eList [data-e]:not(.on)");
    await page.click("#prBtn");
    const req = page.waitForRequest((r) => r.url().endsWith("/api/print"));
    await page.click("#prGo");
    const body = (await req).postDataJSON();
    assert.equal(body.data.personal, true);
    assert.equal(body.data.copies, 12);
  }));

test("a real PDF export shows its busy text, ends with its toast and leaves one sheet per name", () =>
  withSample(browser, async (h, page) => {
    await page.click("#prBtn");
    await recordBusy(page);
    await page.click("#prPdf");
    const t = await toast(page, 120000);
    assert.deepEqual(await busySeen(page), ["מכינים PDF..."]);
    assert.equal(t.text, 'קובץ ה-PDF נשמר בתיקייה "\u2068' + h.out + '\u2069".');
    assert.equal(t.bad, false);
    assert.equal(await shown(page, "busy"), false);
    const file = path.join(h.out, "אישור הורים ליציאה לטיול.pdf");
    assert.ok(fs.existsSync(file), "the PDF is in the output folder");
    assert.equal(fs.readFileSync(file).subarray(0, 5).toString(), "%PDF-");
    const info = execFileSync("pdfinfo", [file], { encoding: "utf8" });
    assert.match(info, /^Pages:\s+6$/m);
    fs.mkdirSync(SHOTS, { recursive: true });
    execFileSync("pdftoppm", ["-png", "-r", "50", "-f", "1", "-l", "1", file, path.join(SHOTS, "pdf-page")]);

    assert.deepEqual(await page.$$eval("#toastBtns button", (b) => b.map((x) => x.textContent)), ["📁 לתיקייה"]);
    await page.click("#toastBtns button");
    assert.equal(await shown(page, "toast"), false);
    await until("the folder to open", () => calls(h, "xdg-open").some((c) => c.args[0] === h.out));
  }));

test("a Word export ends with its toast and writes a file that LibreOffice opens", () =>
  withSample(browser, async (h, page) => {
    await recordBusy(page);
    await page.click("#wordBtn");
    // The sample's trip letter has names, so the Word choice first asks which file to make.
    await until("the Word dialog", () => shown(page, "wDlg"));
    await page.check("input[name=wm][value=f]");
    await page.click("#wGo");
    const t = await toast(page, 30000);
    assert.deepEqual(await busySeen(page), ["מכינים קובץ Word..."]);
    assert.equal(t.text, 'קובץ ה-Word נשמר בתיקייה "\u2068' + h.out + '\u2069" ונפתח.');
    assert.equal(await shown(page, "busy"), false);
    const file = path.join(h.out, "אישור הורים ליציאה לטיול.docx");
    assert.ok(fs.existsSync(file));
    const out = path.join(h.root, "lo");
    execFileSync("libreoffice", ["-env:UserInstallation=file://" + path.join(h.root, "lo-profile"),
      "--headless", "--convert-to", "pdf", "--outdir", out, file], { stdio: "ignore", timeout: 120000 });
    const pdf = path.join(out, "אישור הורים ליציאה לטיול.pdf");
    assert.ok(fs.existsSync(pdf), "LibreOffice read the Word file");
    const text = execFileSync("pdftotext", [pdf, "-"], { encoding: "utf8" });
    assert.ok(text.includes("Quorvell"), "the credit line is in the document");
    fs.mkdirSync(SHOTS, { recursive: true });
    execFileSync("pdftoppm", ["-png", "-r", "50", "-f", "1", "-l", "1", pdf, path.join(SHOTS, "docx-page")]);
    await until("the file to open", () => calls(h, "xdg-open").some((c) => c.args[0] === file));
  }));

test("a backup file is saved, read back through the file chooser and restored both ways", () =>
  withSample(browser, async (h, page) => {
    await page.click("#bkBtn");
    assert.equal(await shown(page, "bkList"), false);
    await page.click("#bkSave");
    const t = await toast(page);
    assert.equal(t.text, 'קובץ הגיבוי נשמר בתיקייה "\u2068' + h.out + '\u2069".');
    const file = path.join(h.out, "גיבוי טפסים.velto");
    const saved = JSON.parse(fs.readFileSync(file, "utf8"));
    assert.equal(saved.forms.length, 2);
    const [trip, reg] = saved.forms;
    await page.click('#bkDlg [data-close="bkDlg"].x');

    // Delete the registration form, rename the trip, change the institution.
    await page.click("#eList [data-e]:not(.on)");
    await page.click("#eDel");
    await page.click("#askYes");
    await page.fill('[data-f="title"]', "טיול אחר");
    await page.click("#orgBtn");
    await page.fill("#oOrg", "מוסד חדש");
    await page.keyboard.press("Escape");
    await savedData(h, (d) => d.forms.length === 1 && d.settings.org === "מוסד חדש");

    const choose = async () => {
      if (!(await shown(page, "bkDlg"))) await page.click("#bkBtn");
      const fc = page.waitForEvent("filechooser");
      await page.click("#bkOpen");
      await (await fc).setFiles(file);
      await until("the restore question", () => shown(page, "askDlg"));
    };
    await choose();
    assert.equal(await page.textContent("#askTitle"), "מה לעשות עם הגיבוי?");
    assert.equal(await page.textContent("#askText"), "בקובץ יש 2 טפסים. אפשר להוסיף את אלה שחסרים (1), או להחליף הכל: הטפסים שיש עכשיו יימחקו, ועותק שלהם יישמר בגיבויים האוטומטיים.");
    assert.equal(await page.textContent("#askYes"), "➕ להוסיף את מה שחסר");
    assert.equal(await page.textContent("#askAlt"), "🔁 להחליף הכל");
    await page.click("#askYes");
    assert.equal(await shown(page, "bkDlg"), false);
    let d = await savedData(h, (x) => x.forms.length === 2);
    assert.deepEqual(d.forms.map((f) => f.id), [trip.id, reg.id]);
    assert.equal(d.forms[0].title, "טיול אחר", "adding keeps the forms that are there");
    assert.equal(d.settings.org, "מוסד חדש", "adding keeps a named institution");

    // The same file again adds nothing.
    await choose();
    assert.equal(await page.textContent("#askText"), "בקובץ יש 2 טפסים. אפשר להוסיף את אלה שחסרים (0), או להחליף הכל: הטפסים שיש עכשיו יימחקו, ועותק שלהם יישמר בגיבויים האוטומטיים.");
    await page.click("#askYes");
    await page.waitForTimeout(300);
    assert.equal((await page.$$("#eList [data-e]")).length, 2);

    // Cancel leaves everything, the backup dialog included.
    await choose();
    await page.click('#askDlg .foot [data-close="askDlg"]');
    assert.equal(await shown(page, "bkDlg"), true);
    assert.equal(await page.inputValue('[data-f="title"]'), "טיול אחר");

    await choose();
    await page.click("#askAlt");
    d = await savedData(h, (x) => x.settings.org === saved.settings.org && x.forms[0].title === trip.title);
    assert.deepEqual(d.forms.map((f) => f.title), [trip.title, reg.title]);
    assert.equal(d.cur, saved.cur);
    assert.equal(await page.inputValue('[data-f="title"]'), trip.title);
    assert.equal(await shown(page, "bkDlg"), false);
  }));

test("a file that is not JSON is refused with the message for it", () =>
  withSample(browser, async (h, page) => {
    const bad = path.join(h.root, "notes.velto");
    fs.writeFileSync(bad, "שלום, זה לא גיבוי");
    await page.click("#bkBtn");
    const fc = page.waitForEvent("filechooser");
    await page.click("#bkOpen");
    await (await fc).setFiles(bad);
    const t = await toast(page);
    assert.deepEqual(t, { text: "הקובץ לא נראה כמו קובץ גיבוי.", bad: true });
    assert.equal(await shown(page, "askDlg"), false);
    assert.equal(await shown(page, "bkDlg"), true);
    assert.equal((await savedData(h, () => true)).forms.length, 2);
  }));

test("the automatic backups list shows the newest 12 days and restores the chosen one", async () => {
  const backups = {};
  for (let i = 1; i <= 15; i++) {
    const day = "2025-01-" + String(i).padStart(2, "0");
    backups[day] = { forms: [{ id: "b" + i, title: "גיבוי " + i, fields: [] }], cur: "b" + i,
      settings: { org: "מוסד " + i } };
  }
  const h = await openEditor(browser, { backups });
  const { page } = h;
  try {
    await page.click("#bkBtn");
    await page.click("#bkAuto");
    await until("the list", () => shown(page, "bkList"));
    const days = await page.$$eval("#bkList [data-day]", (b) => b.map((x) => [x.getAttribute("data-day"), x.textContent]));
    assert.equal(days.length, 12);
    assert.deepEqual(days[0], ["2025-01-15", "15.1.2025"]);
    assert.deepEqual(days[11], ["2025-01-04", "4.1.2025"]);

    await page.click('#bkList [data-day="2025-01-10"]');
    await until("the restore question", () => shown(page, "askDlg"));
    assert.equal(await page.textContent("#askText"), "בגיבוי מ-10.1.2025 יש 1 טפסים. אפשר להוסיף את אלה שחסרים (1), או להחליף הכל: הטפסים שיש עכשיו יימחקו, ועותק שלהם יישמר בגיבויים האוטומטיים.");
    await page.click("#askYes");
    const d = await savedData(h, (x) => x.forms.length === 1);
    assert.equal(d.forms[0].title, "גיבוי 10");
    assert.equal(d.cur, "b10", "with no current form the first added one becomes current");
    assert.equal(d.settings.org, "מוסד 10", "an unnamed institution takes the backup's settings");
    assert.equal(await page.inputValue('[data-f="title"]'), "גיבוי 10");

    // A day that vanished after listing reports the server's message and keeps the dialog.
    await page.click("#bkBtn");
    await page.click("#bkAuto");
    await until("the list", () => page.isVisible('#bkList [data-day="2025-01-09"]'));
    fs.rmSync(path.join(h.app, "backups", "data-2025-01-09.json"));
    if (await toastText(page)) await page.click("#toastX");
    await page.click('#bkList [data-day="2025-01-09"]');
    const t = await toast(page);
    assert.deepEqual(t, { text: "לא נמצא", bad: true });
    assert.equal(await shown(page, "bkDlg"), true);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.done();
  }
});

test("without automatic backups the list says so", async () => {
  const h = await openEditor(browser);
  try {
    await h.page.click("#bkBtn");
    await h.page.click("#bkAuto");
    await until("the list", () => shown(h.page, "bkList"));
    assert.equal(await h.page.textContent("#bkList"), "עוד אין גיבויים אוטומטיים.");
    assert.equal(await h.page.$$eval("#bkList [data-day]", (b) => b.length), 0);
  } finally {
    await h.done();
  }
});
