// The print step as a secretary meets it: names pasted from a spreadsheet, the warnings of the print
// dialog, the copies choice, Ctrl+P, the buttons that need a form, and where the files went.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { openBrowser, openEditor, withSample, savedData, until, toastText, shot } from "./editor_harness.mjs";

let browser;
before(async () => { browser = await openBrowser(); });
after(async () => { await browser.close(); });

const shown = (page, id) => page.evaluate((i) => !document.getElementById(i).hidden, id);
const note = (page) => page.evaluate(() => {
  const el = document.getElementById("prNote");
  return el && !el.hidden ? el.textContent : "";
});
const frameText = (page) => page.evaluate(() => {
  const d = document.getElementById("pvf").contentDocument;
  return d && d.body ? d.body.textContent : "";
});

test("names pasted from a spreadsheet keep one space between their columns", () =>
  withSample(browser, async (h, page) => {
    await page.fill('[data-f="names"]', "כהן\tדוד\nלוי\t\tשרה\t\n  מזרחי \t יוסף  ");
    await until("the preview", () => page.evaluate(() => document.getElementById("pvInfo").textContent === "העותק של כהן דוד (מתוך 3)"));
    await until("the name on the copy", async () => (await frameText(page)).includes("כהן דוד"));
    await page.click("#prBtn");
    const req = page.waitForRequest((r) => r.url().endsWith("/api/print"));
    await page.click("#prGo");
    const job = (await req).postDataJSON().data;
    assert.equal(job.personal, true);
    assert.equal(job.form.names, "כהן\tדוד\nלוי\t\tשרה\t\n  מזרחי \t יוסף  ", "the list is stored as pasted");
  }));

test("past 500 names the count and the print dialog say that only the first 500 are printed", () =>
  withSample(browser, async (h, page) => {
    const many = Array.from({ length: 600 }, (_, i) => "תלמיד " + (i + 1)).join("\n");
    await page.fill('[data-f="names"]', many);
    assert.equal(await page.textContent("#nCount"), "600 שמות · רק 500 השמות הראשונים יודפסו");
    await page.click("#prBtn");
    assert.equal(await page.textContent("#prP"), "עותק אישי לכל שם ברשימה (500 עותקים)");
    assert.equal(await note(page), "רק 500 השמות הראשונים יודפסו.");
    await page.keyboard.press("Escape");
    await page.fill('[data-f="names"]', many.split("\n").slice(0, 500).join("\n"));
    assert.equal(await page.textContent("#nCount"), "500 שמות");
    await page.click("#prBtn");
    assert.equal(await note(page), "");
  }));

test("personal copies of a form without a name field are flagged before printing", () =>
  withSample(browser, async (h, page) => {
    const warn = "בטופס אין שדה שמסומן ״למלא מהרשימה״, ולכן השמות לא ייכתבו בעותקים.";
    await page.locator("#editor .fc").first().locator('[data-k="name"]').uncheck();
    await page.click("#prBtn");
    assert.equal(await page.isChecked('input[name=pm][value=p]'), true);
    assert.equal(await note(page), warn);
    await shot(page, "print-dialog-no-name-field");
    // Blank copies carry no names, so nothing is missing from them.
    await page.check('input[name=pm][value=n]');
    assert.equal(await note(page), "");
    await page.check('input[name=pm][value=p]');
    assert.equal(await note(page), warn);
    await page.keyboard.press("Escape");
    await page.locator("#editor .fc").first().locator('[data-k="name"]').check();
    await page.click("#prBtn");
    assert.equal(await note(page), "");
  }));

test("typing a number of blank copies chooses blank copies", () =>
  withSample(browser, async (h, page) => {
    for (const how of ["type", "focus"]) {
      await page.click("#prBtn");
      await page.waitForFunction(() => document.getElementById("prDlg").contains(document.activeElement));
      assert.equal(await page.isChecked('input[name=pm][value=p]'), true);
      if (how === "type") {
        await page.click("#prC");
        await page.keyboard.press("Control+A");
        await page.keyboard.type("7");
      } else {
        await page.focus("#prC");
      }
      assert.equal(await page.isChecked('input[name=pm][value=n]'), true, how);
      const req = page.waitForRequest((r) => r.url().endsWith("/api/print"));
      await page.click("#prGo");
      const job = (await req).postDataJSON().data;
      assert.equal(job.personal, false, how);
      assert.equal(job.copies, 7, how);
    }
  }));

test("Ctrl+P opens the program's own print dialog and never prints the editor", () =>
  withSample(browser, async (h, page) => {
    await page.evaluate(() => {
      window.__printed = 0;
      window.print = () => { window.__printed++; };
      window.__prevented = [];
      window.addEventListener("keydown", (e) => { if (e.code === "KeyP") window.__prevented.push(e.defaultPrevented); });
    });
    await page.focus('[data-f="intro"]');
    await page.keyboard.press("Control+P");
    assert.equal(await shown(page, "prDlg"), true);
    await page.keyboard.press("Escape");
    // With the Hebrew layout the same key gives the letter פ.
    await page.evaluate(() => document.activeElement.dispatchEvent(new KeyboardEvent("keydown",
      { key: "פ", code: "KeyP", ctrlKey: true, bubbles: true, cancelable: true })));
    assert.equal(await shown(page, "prDlg"), true);
    await page.keyboard.press("Escape");
    assert.deepEqual(await page.evaluate(() => [window.__printed, window.__prevented]), [0, [true, true]]);
  }));

test("print and Word are disabled while there is no form, and enabled with one", async () => {
  const h = await openEditor(browser);
  const { page } = h;
  try {
    await until("the empty state", () => page.isVisible("#e2"));
    assert.equal(await page.isDisabled("#prBtn"), true);
    assert.equal(await page.isDisabled("#wordBtn"), true);
    await page.keyboard.press("Control+P");
    assert.equal(await shown(page, "prDlg"), false);
    await page.click("#e2");
    assert.equal(await page.isDisabled("#prBtn"), false);
    assert.equal(await page.isDisabled("#wordBtn"), false);
    await page.click("#eDel");
    await page.click("#askYes");
    await page.click("#eDel");
    await page.click("#askYes");
    await until("the empty state", () => page.isVisible("#e2"));
    assert.equal(await page.isDisabled("#prBtn"), true);
    assert.equal(await page.isDisabled("#wordBtn"), true);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.done();
  }
});

test("the export toasts name the folder where the files really are", () =>
  withSample(browser, async (h, page) => {
    const folder = "\u2068" + h.out + "\u2069";
    await page.click("#wordBtn");
    await page.click("#wGo");
    let t = await until("a toast", () => toastText(page), 30000);
    assert.equal(t.text, 'קובץ ה-Word נשמר בתיקייה "' + folder + '" ונפתח.');
    await page.click("#bkBtn");
    await page.click("#bkSave");
    await until("the backup toast", async () => ((await toastText(page)) || {}).text?.startsWith("קובץ הגיבוי"));
    t = await toastText(page);
    assert.equal(t.text, 'קובץ הגיבוי נשמר בתיקייה "' + folder + '".');
    assert.ok(path.isAbsolute(h.out));
  }));

test("a half-page copy shrunk below 80 % is flagged under the preview", () =>
  withSample(browser, async (h, page) => {
    const warn = () => page.evaluate(() => {
      const el = document.getElementById("pvWarn");
      return el && !el.hidden ? el.textContent : "";
    });
    await page.check('[data-f="half"]');
    await page.waitForTimeout(600);
    assert.equal(await warn(), "", "the sample's trip fits a half page well enough");
    await page.fill('[data-f="intro"]', Array.from({ length: 30 }, (_, i) => "שורה " + i).join("\n"));
    await until("the warning", async () => /^הטופס ארוך מחצי דף, ולכן הוא מוקטן ל-\d\d% בהדפסה\. כדאי לקצר אותו או להדפיס טופס אחד בדף\.$/.test(await warn()));
    await shot(page, "preview-shrunk-warning");
    await page.uncheck('[data-f="half"]');
    await until("no warning", async () => (await warn()) === "");
  }));
