// Every journey of the editor with the keyboard alone, as a secretary who does not use the mouse
// would go: after every key the focus is somewhere (never the page body) and, while a dialog is
// open, inside the top one.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { calls } from "../lib/program.mjs";
import { openBrowser, openEditor, savedData, shot, until, toastText } from "./editor_harness.mjs";

let browser;
before(async () => { browser = await openBrowser(); });
after(async () => { await browser.close(); });

// Where the focus is, and whether that is a right place for it.
function focusState() {
  const a = document.activeElement;
  const layers = [...document.querySelectorAll(".overlay")].filter((o) => !o.hidden);
  const busy = document.getElementById("busy");
  const top = !busy.hidden ? busy : layers[layers.length - 1];
  const toast = document.getElementById("toast");
  return {
    body: !a || a === document.body,
    outside: !!top && !top.contains(a) && !toast.contains(a),
    what: a ? a.id || a.getAttribute("aria-label") || a.getAttribute("data-f") || a.getAttribute("data-k") || a.textContent.trim().slice(0, 24) : "",
    top: top ? top.id : "",
  };
}

async function press(page, key) {
  await page.keyboard.press(key);
  const f = await page.evaluate(focusState);
  assert.ok(!f.body, `after ${key} the focus fell to the page body`);
  assert.ok(!f.outside, `after ${key} the focus (${f.what}) is outside the open dialog ${f.top}`);
  return f;
}

// Presses the key until the focus is on what the selector matches; never more than `max` times.
async function tabTo(page, selector, { key = "Tab", max = 40 } = {}) {
  for (let i = 0; i < max; i++) {
    if (await page.evaluate((s) => document.activeElement && document.activeElement.matches(s), selector)) return i;
    await press(page, key);
  }
  throw new Error(`${selector} not reached with ${max} presses of ${key}`);
}

const at = (page, selector) => page.evaluate((s) => !!document.activeElement && document.activeElement.matches(s), selector);
const inView = (page) => page.evaluate(() => {
  const b = document.activeElement.getBoundingClientRect(), bar = document.querySelector(".top").getBoundingClientRect();
  return b.top >= bar.bottom && b.bottom <= innerHeight;
});

test("first run, sample, a new form from a template, renaming, fields and names, all by keyboard", async () => {
  const h = await openEditor(browser, { accepted: false });
  const { page } = h;
  try {
    await until("the terms", () => page.isVisible("#about"));
    await until("the agree box focused", () => at(page, "#agree"));
    // The page behind stays out of reach, however long one tabs.
    for (let i = 0; i < 20; i++) await press(page, i % 3 ? "Tab" : "Shift+Tab");
    await tabTo(page, "#agree");
    await press(page, "Space");
    await tabTo(page, "#startBtn");
    await press(page, "Enter");
    await until("the sample question", () => page.isVisible("#askDlg"));
    assert.ok(await at(page, "#askYes"));
    await press(page, "Enter");
    await savedData(h, (d) => d.forms && d.forms.length === 2);
    await until("the title focused", () => at(page, '[data-f="title"]'));
    assert.ok(await inView(page), "the title is in sight");

    // A new form from the third template.
    const title = await page.getAttribute("#eNew", "title");
    assert.ok(title.includes("Alt+N"), "the shortcut is named in the title: " + title);
    await press(page, "Alt+N");
    await until("the templates", () => page.isVisible("#tDlg"));
    await until("the first template focused", () => at(page, "#tList [data-t]:first-child"));
    await press(page, "Tab");
    await press(page, "Tab");
    const key = await page.evaluate(() => document.activeElement.getAttribute("data-t"));
    await press(page, "Enter");
    await until("the new form's title focused", () => at(page, '[data-f="title"]'));
    assert.ok(await inView(page));
    // The template's name is selected, so typing gives the form its own title.
    assert.ok(await page.evaluate(() => {
      const t = document.activeElement;
      return t.value.length > 0 && t.selectionStart === 0 && t.selectionEnd === t.value.length;
    }), "the new form's title is selected");
    await page.keyboard.type("טיול שנתי לכיתה ה");
    let d = await savedData(h, (x) => x.forms.length === 3 && x.forms[2].title === "טיול שנתי לכיתה ה");
    assert.equal(d.forms[2].kind, key);
    assert.equal(d.cur, d.forms[2].id);

    // Adding a field deep in the form takes a few presses from the card, not the whole form.
    const n = d.forms[2].fields.length;
    await page.focus("#editor .fc:nth-child(2) .lb, #editor .fc:nth-child(2) textarea");
    const presses = await tabTo(page, "#editor .fc:nth-child(2) [data-ins]", { max: 12 });
    assert.ok(presses <= 8, presses + " presses to the card's add button");
    await press(page, "Enter");
    await until("the new card's type focused", () => at(page, '#editor .fc:nth-child(3) [data-k="type"]'));
    await press(page, "ArrowDown");
    await press(page, "Tab");
    await page.keyboard.type("תאריך הטיול");
    d = await savedData(h, (x) => x.forms[2].fields.length === n + 1 && x.forms[2].fields[2].label === "תאריך הטיול");
    assert.equal(d.forms[2].fields[2].type, "date");

    // Alt+↓ and Alt+↑ move the focused field and keep the focus in it.
    await press(page, "Alt+ArrowDown");
    d = await savedData(h, (x) => x.forms[2].fields[3].label === "תאריך הטיול");
    assert.ok(await at(page, '#editor .fc:nth-child(4) [data-k="label"]'));
    await press(page, "Alt+ArrowUp");
    await press(page, "Alt+ArrowUp");
    d = await savedData(h, (x) => x.forms[2].fields[1].label === "תאריך הטיול");
    assert.ok(await at(page, '#editor .fc:nth-child(2) [data-k="label"]'));
    assert.ok((await page.getAttribute("#editor .fc:nth-child(2) [data-mv='-1']", "title")).includes("Alt+↑"));

    // Names pasted into the list.
    await tabTo(page, '[data-f="names"]', { max: 200 });
    await page.keyboard.insertText("דנה לוי\nיוסי כהן\nמרים פרץ");
    await until("the count", async () => (await page.textContent("#nCount")).startsWith("3 שמות"));
    assert.deepEqual(h.errors, []);
  } finally {
    await h.done();
  }
});

test("print, PDF, Word, settings and saving at once, by keyboard", async () => {
  const h = await openEditor(browser);
  const { page } = h;
  try {
    await page.click("#e2");
    await savedData(h, (d) => d.forms && d.forms.length === 2);
    await until("the title focused", () => at(page, '[data-f="title"]'));

    // Ctrl+P opens the program's own print dialog on its checked choice.
    assert.ok((await page.getAttribute("#prBtn", "title")).includes("Ctrl+P"));
    await press(page, "Control+P");
    await until("the print dialog", () => page.isVisible("#prDlg"));
    assert.ok(await at(page, 'input[name="pm"][value="p"]'), "the personal copies, checked, have the focus");
    await tabTo(page, "#prGo");
    const windows = calls(h, "chromium").length;
    await press(page, "Enter");
    await until("the print window", () => calls(h, "chromium").slice(windows).some((c) => c.args.some((a) => a.includes("/kit?auto=1"))));
    assert.ok(await at(page, '[data-f="title"]'), "the focus is back where it was");

    await press(page, "Control+P");
    await until("the print dialog", () => page.isVisible("#prDlg"));
    await tabTo(page, "#prPdf");
    await press(page, "Enter");
    const pdf = await until("the PDF toast", () => toastText(page), 60000);
    assert.equal(pdf.bad, false, pdf.text);
    assert.ok(await at(page, '[data-f="title"]'));
    // The toast's button is reached by Tab from the end of the page and gives the focus back when pressed.
    await page.focus("#pv");
    await tabTo(page, "#toastBtns button", { max: 6 });
    await press(page, "Enter");
    assert.equal(await page.isVisible("#toast"), false);
    assert.ok(await at(page, "#pv"));

    // Word from the top bar.
    await page.focus('[data-f="title"]');
    await tabTo(page, "#wordBtn", { key: "Shift+Tab", max: 30 });
    await press(page, "Enter");
    await until("the Word dialog", () => page.isVisible("#wDlg"));
    assert.ok(await at(page, 'input[name="wm"]:checked'), "the checked choice has the focus");
    await tabTo(page, "#wGo");
    await press(page, "Enter");
    const word = await until("the Word toast", () => toastText(page), 60000);
    assert.equal(word.bad, false, word.text);
    assert.ok(await at(page, "#wordBtn"));

    // The institution's settings.
    await tabTo(page, "#orgBtn");
    await press(page, "Enter");
    await until("the settings", () => page.isVisible("#oDlg"));
    await until("the name focused", () => at(page, "#oOrg"));
    await press(page, "Control+A");
    await page.keyboard.type("בית ספר הגפן");
    await tabTo(page, '#oDlg [data-close="oDlg"].btn');
    await press(page, "Enter");
    assert.equal(await page.isVisible("#oDlg"), false);
    assert.ok(await at(page, "#orgBtn"));
    await savedData(h, (d) => d.settings.org === "בית ספר הגפן");

    // Ctrl+S sends at once, under a stopped clock that holds back the usual delayed save.
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 1000);
    await page.focus('[data-f="title"]');
    await page.keyboard.press("End");
    await page.keyboard.type(" מיוחד");
    const sent = page.waitForRequest((r) => new URL(r.url()).pathname === "/api/data" && r.postData().includes("מיוחד"), { timeout: 3000 });
    await press(page, "Control+S");
    await sent;
    assert.ok((await toastText(page)).text.length > 0, "the save is reported");
    assert.ok(await at(page, '[data-f="title"]'));
    assert.deepEqual(h.errors, []);
  } finally {
    await h.done();
  }
});

test("backups and deleting fields and forms, by keyboard", async () => {
  const backup = { forms: [{ id: "old", title: "טופס ישן", fields: [] }], cur: "old", settings: {} };
  const h = await openEditor(browser, { backups: { "2026-03-01": backup } });
  const { page } = h;
  try {
    await page.click("#e2");
    await savedData(h, (d) => d.forms && d.forms.length === 2);

    await page.focus("#bkBtn");
    await press(page, "Enter");
    await until("the backup dialog", () => page.isVisible("#bkDlg"));
    await until("its first button focused", () => at(page, "#bkSave"));
    await tabTo(page, "#bkAuto");
    await press(page, "Enter");
    // Today's backup comes first; the older day holds the form that is missing.
    const day = '#bkList [data-day="2026-03-01"]';
    await until("the list", () => page.isVisible(day));
    await tabTo(page, day);
    await press(page, "Enter");
    await until("the restore question", () => page.isVisible("#askDlg"));
    await until("its first choice focused", () => at(page, "#askYes"));
    await tabTo(page, '#askDlg .btn[data-close="askDlg"]');
    await press(page, "Enter");
    assert.equal(await page.isVisible("#bkDlg"), true, "cancel leaves the backup dialog open");
    assert.ok(await at(page, day), "the focus is back on the day");
    await press(page, "Enter");
    await until("the restore question", () => page.isVisible("#askDlg"));
    await press(page, "Enter");
    await savedData(h, (d) => d.forms.length === 3);
    assert.equal(await page.isVisible("#bkDlg"), false);

    // Choosing a form in the list keeps the focus on its entry, now at the top.
    await page.focus('#eList [data-e]:not(.on):has-text("רישום")');
    await press(page, "Enter");
    await until("the registration form", async () => (await page.locator("#editor .fc").count()) === 16);
    assert.ok(await at(page, "#eList [data-e]:first-child.on"));

    // Deleting a field gives the focus to the next card, the last card's to the one before.
    await page.focus("#editor .fc:nth-child(15) [data-del]");
    const next = await page.getAttribute("#editor .fc:nth-child(16)", "data-id");
    await press(page, "Enter");
    assert.equal(await page.locator("#editor .fc").count(), 15);
    assert.ok(await at(page, `#editor .fc[data-id="${next}"] [data-del]`), "the next card has the focus");
    await press(page, "Enter");
    assert.ok(await at(page, "#editor .fc:nth-child(14) [data-del]"), "the card before has the focus");

    // Deleting a form asks first, then gives the focus to the current entry of the list.
    await page.focus("#eDel");
    await press(page, "Enter");
    await until("the question", () => page.isVisible("#askDlg"));
    assert.ok(await at(page, "#askYes"));
    await press(page, "Enter");
    await savedData(h, (d) => d.forms.length === 2);
    assert.ok(await at(page, "#eList .on"));
    assert.equal(await page.getAttribute("#eList .on", "aria-current"), "true");
    assert.deepEqual(h.errors, []);
  } finally {
    await h.done();
  }
});

test("arrowing a field's type through the others and back brings its options, columns and fill back", async () => {
  const fields = [
    { id: "l1", type: "line", label: "שם התלמיד", half: false, value: "כיתה ג׳", name: true, lines: 3 },
    { id: "c1", type: "check", label: "הסעה", half: true, value: "", name: false, options: ["הלוך", "חזור", "הלוך וחזור"] },
    { id: "t1", type: "table", label: "ציוד", half: false, value: "", name: false, cols: ["פריט", "כמות", "הערה"], rows: 7 },
  ];
  const data = { forms: [{ id: "f1", title: "טיול", fields, updated: 1 }], cur: "f1", settings: {} };
  const h = await openEditor(browser, { data });
  const { page } = h;
  // What the type's own keys are on a field that was never that type before.
  const fresh = { line: { lines: 1 }, check: { options: ["", ""] }, table: { cols: ["", ""], rows: 4 } };
  const expected = (orig, type) => type === orig.type ? orig :
    { id: orig.id, type, label: orig.label, half: orig.half, value: "", name: false, ...(fresh[type] || {}) };
  try {
    const types = await page.evaluate(() => Object.keys(Core.FT));
    const cases = [
      { at: 1, keys: ["ArrowDown", "ArrowDown", "ArrowUp", "ArrowUp"] },
      { at: 2, keys: [...Array(5).fill("ArrowDown"), ...Array(5).fill("ArrowUp")] },
      { at: 3, keys: [...Array(6).fill("ArrowUp"), ...Array(6).fill("ArrowDown")] },
    ];
    for (const c of cases) {
      const orig = fields[c.at - 1], sel = `#editor .fc:nth-child(${c.at}) [data-k="type"]`;
      await page.focus(`#editor .fc:nth-child(${c.at}) .lb`);
      await tabTo(page, sel, { key: "Shift+Tab", max: 3 });
      let type = orig.type;
      for (const key of c.keys) {
        await press(page, key);
        type = types[types.indexOf(type) + (key === "ArrowDown" ? 1 : -1)];
        // Each stop is saved as the field now is, and nothing of the types it passed through.
        const d = await savedData(h, (x) => x.forms[0].fields[c.at - 1].type === type);
        assert.deepEqual(d.forms[0].fields[c.at - 1], expected(orig, type), `${orig.id} at ${type}`);
        assert.deepEqual(d.forms[0].fields.map((f) => f.id), ["l1", "c1", "t1"]);
        assert.ok(await at(page, sel), "the focus stays on the type choice");
      }
      assert.equal(type, orig.type);
    }
    const card = (i) => page.locator("#editor .fc").nth(i);
    assert.deepEqual(await card(1).locator("[data-o]").evaluateAll((l) => l.map((e) => e.value)), fields[1].options);
    assert.deepEqual(await card(2).locator("[data-c]").evaluateAll((l) => l.map((e) => e.value)), fields[2].cols);
    assert.equal(await card(2).locator('[data-k="rows"]').inputValue(), "7");
    assert.equal(await card(0).locator('[data-k="lines"]').inputValue(), "3");
    assert.equal(await card(0).locator('[data-k="value"]').inputValue(), "כיתה ג׳");
    assert.equal(await card(0).locator('[data-k="name"]').isChecked(), true);
    await shot(page, "type-back");
    assert.deepEqual(h.errors, []);
  } finally {
    await h.done();
  }
});
