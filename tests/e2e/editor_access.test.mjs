// The pages as a screen reader and axe-core meet them: no serious or critical finding in any state,
// named landmarks and groups, and messages that are spoken.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { api, calls } from "../lib/program.mjs";
import { openBrowser, openEditor, withSample, savedData, until, axeFindings } from "./editor_harness.mjs";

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
      ["#prBtn", "prDlg"], ["#orgBtn", "oDlg"], ["#eNew", "tDlg"], ["#aboutBtn", "about"], ["#eDel", "askDlg"],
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

test("axe-core finds nothing serious on the copies page", async () => {
  const h = await openEditor(browser);
  try {
    const { page } = h;
    await page.click("#e2");
    const d = await savedData(h, (x) => x.forms && x.forms.length === 2);
    const r = await api(h, "/api/print", { data: { data: d, form: d.forms[0], personal: true, copies: 1 }, parts: [] });
    assert.equal(r.status, 200);
    const kit = await until("the copies window", () => calls(h, "chromium").map((c) => c.args.find((a) => a.startsWith("--app=")) || "").find((a) => a.includes("/kit")));
    const id = new URL(kit.slice(6)).searchParams.get("job");
    await page.goto(h.base + "/kit?job=" + id);
    await page.waitForSelector(".sheet");
    await clean(page, "the copies page");
  } finally {
    await h.done();
  }
});
