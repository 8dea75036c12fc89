// The pages as a screen reader and axe-core meet them: no serious or critical finding in any state,
// named landmarks and groups, and messages that are spoken.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { api, calls } from "../lib/program.mjs";
import { openBrowser, openEditor, withSample, savedData, until, axeFindings, toastText } from "./editor_harness.mjs";

let browser;
before(async () => { browser = await openBrowser(); });
after(async () => { await browser.close(); });

async function clean(page, state) {
  await page.waitForTimeout(300);
  assert.deepEqual(await axeFindings(page), [], "axe-core finds nothing serious in " + state);
}

test("axe-core finds nothing serious on the first run, its questions and the empty page", async () => {
  const h = await openEditor(browser, { accepted: false });
  const { page } = h;
  try {
    await until("the terms", () => page.isVisible("#about"));
    await clean(page, "the terms");
    await page.check("#agree");
    await page.click("#startBtn");
    await until("the sample question", () => page.isVisible("#askDlg"));
    await clean(page, "the sample question");
    await page.click("#askAlt");
    await until("the templates", () => page.isVisible("#tDlg"));
    await clean(page, "the template chooser");
    await page.keyboard.press("Escape");
    await clean(page, "the empty page");
    assert.deepEqual(h.errors, []);
  } finally {
    await h.done();
  }
});

test("axe-core finds nothing serious in the editor, its dialogs and a toast", () =>
  withSample(browser, async (h, page) => {
    await clean(page, "the editor with the sample");
    const dialogs = [
      ["#prBtn", "prDlg"], ["#wordBtn", "wDlg"], ["#orgBtn", "oDlg"], ["#eNew", "tDlg"], ["#aboutBtn", "about"], ["#eDel", "askDlg"],
    ];
    for (const [button, id] of dialogs) {
      await page.click(button);
      await until(id, () => page.isVisible("#" + id));
      await clean(page, id);
      await page.keyboard.press("Escape");
    }
    await page.click("#bkBtn");
    await page.click("#bkAuto");
    await until("the backups list", () => page.isVisible("#bkList"));
    await clean(page, "the backup dialog with its list");
    await page.click("#bkSave");
    await until("a toast", () => page.isVisible("#toast"));
    await page.keyboard.press("Escape");
    await clean(page, "a toast with its button");
  }));

test("axe-core finds nothing at all on the copies page, of copies or of a tick-off list", async () => {
  const h = await openEditor(browser);
  try {
    const { page } = h;
    await page.click("#e2");
    const d = await savedData(h, (x) => x.forms && x.forms.length === 2);
    const jobs = [
      ["personal copies", { data: d, form: d.forms[0], personal: true, copies: 1 }],
      ["blank half-page copies", { data: d, form: { ...d.forms[1], half: true }, personal: false, copies: 3 }],
      ["the tick-off list", { data: d, form: d.forms[0], personal: true, track: true, copies: 1 }],
    ];
    for (const [what, job] of jobs) {
      const before = calls(h, "chromium").length;
      const r = await api(h, "/api/print", { data: job, parts: [] });
      assert.equal(r.status, 200);
      const kit = await until("the copies window", () => calls(h, "chromium").slice(before).map((c) => c.args.find((a) => a.startsWith("--app=")) || "").find((a) => a.includes("/kit")));
      const id = new URL(kit.slice(6)).searchParams.get("job");
      await page.goto(h.base + "/kit?job=" + id);
      await page.waitForSelector(".cr", { state: "attached" });
      await page.waitForTimeout(300);
      // Not even a minor finding: a screen reader is taken straight to the copies.
      assert.deepEqual(await axeFindings(page, ["minor", "moderate", "serious", "critical"]), [], what);
    }
  } finally {
    await h.done();
  }
});

// Chromium's own accessibility tree: what a screen reader is given, by role and name.
async function axTree(page) {
  const cdp = await page.context().newCDPSession(page);
  const { nodes } = await cdp.send("Accessibility.getFullAXTree");
  await cdp.detach();
  return nodes.filter((n) => !n.ignored).map((n) => ({
    role: n.role && n.role.value,
    name: (n.name && n.name.value) || "",
    keys: ((n.properties || []).find((p) => p.name === "keyshortcuts") || { value: {} }).value.value || "",
  }));
}
const named = (tree, role) => tree.filter((n) => n.role === role).map((n) => n.name);

test("a screen reader gets named columns and cards, the current form and nothing behind a dialog", () =>
  withSample(browser, async (h, page) => {
    let tree = await axTree(page);
    assert.deepEqual(named(tree, "complementary"), ["🗂️ הטפסים שלי", "👁 כך הטופס ייראה"]);
    assert.ok(named(tree, "heading").includes("🗂️ הטפסים שלי") && named(tree, "heading").includes("👁 כך הטופס ייראה"));
    assert.equal(named(tree, "main").length, 1);
    const cards = named(tree, "group").filter((n) => n.startsWith("שדה "));
    assert.equal(cards.length, 7);
    assert.equal(cards[0], "שדה 1: שם התלמיד");
    assert.equal(new Set(cards).size, 7, "no two cards sound alike");
    assert.equal(await page.getAttribute("#eList .on", "aria-current"), "true");
    assert.equal(await page.locator("#eList [aria-current]").count(), 1);

    // The card's name follows its label as it is typed.
    await page.fill("#editor .fc:nth-child(1) .lb", "שם הילד");
    assert.equal(await page.getAttribute("#editor .fc:nth-child(1)", "aria-label"), "שדה 1: שם הילד");

    // The busy text, the update result and the spoken messages are live regions.
    for (const sel of ["#busy [role=status]", "#updText[role=status]", "#say[role=status]"]) assert.equal(await page.locator(sel).count(), 1, sel);

    // With a dialog open, the page behind is gone from the tree.
    await page.click("#eNew");
    await until("the templates", () => page.isVisible("#tDlg"));
    tree = await axTree(page);
    assert.deepEqual(named(tree, "complementary"), []);
    assert.equal(named(tree, "button").includes("📑 שכפול"), false);
    assert.ok(named(tree, "dialog").includes("➕ איזה טופס?"));
  }));

test("every shortcut is named in its button's title and given to a screen reader, Ctrl+S on the save button", () =>
  withSample(browser, async (h, page) => {
    const tree = await axTree(page);
    const shortcuts = [
      ["#prBtn", "Ctrl+P", "Control+P"],
      ["#eNew", "Alt+N", "Alt+N"],
      ["#eSave", "Ctrl+S", "Control+S"],
      ['#editor .fc:nth-child(2) [data-mv="-1"]', "Alt+↑", "Alt+ArrowUp"],
      ['#editor .fc:nth-child(2) [data-mv="1"]', "Alt+↓", "Alt+ArrowDown"],
    ];
    for (const [sel, shown, aria] of shortcuts) {
      const b = page.locator(sel);
      assert.equal(await b.count(), 1, sel);
      assert.ok(await b.isVisible(), sel + " is on the page");
      assert.ok((await b.getAttribute("title")).endsWith("(" + shown + ")"), sel + ": " + (await b.getAttribute("title")));
      assert.equal(await b.getAttribute("aria-keyshortcuts"), aria, sel);
      const name = (await b.getAttribute("aria-label")) || (await b.textContent()).trim();
      assert.ok(tree.some((n) => n.role === "button" && n.name === name && n.keys === aria), sel + " is heard with " + aria);
    }
    // The save button sits with the form's own actions and does what Ctrl+S does: it sends at once,
    // under a stopped clock that holds back the usual delayed save, and says so.
    assert.equal(await page.locator("#editor .hd #eSave + #eDup").count(), 1);
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 1000);
    await page.fill('[data-f="title"]', "אישור יציאה לסיור");
    const sent = page.waitForRequest((r) => new URL(r.url()).pathname === "/api/data" && r.postData().includes("לסיור"), { timeout: 3000 });
    await page.focus("#eSave");
    await page.keyboard.press("Enter");
    await sent;
    await until("the save reported", async () => (await toastText(page))?.text === "הכול נשמר.");
    assert.equal(await page.evaluate(() => document.activeElement.id), "eSave");
  }));
