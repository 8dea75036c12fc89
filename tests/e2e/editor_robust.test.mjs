import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { openBrowser, openEditor, savedData, until, makePng, pngSize, toastText, stopApp } from "./editor_harness.mjs";

let browser;
before(async () => { browser = await openBrowser(); });
after(async () => { await browser.close(); });

const shown = (page, id) => page.evaluate((i) => !document.getElementById(i).hidden, id);

test("ids and titles with quotes and angle brackets are listed and edited as plain text", async () => {
  // At most 30 characters: a longer id would be cut when the document is loaded.
  const odd = `"'><img src=x onerror=hit()>&`;
  const fid = `f"'<i>`;
  const data = {
    forms: [
      { id: "plain", title: "רגיל", fields: [], updated: 2 },
      { id: odd, title: `<b>כותרת</b> "מרכאות" & 'גרש'`, fields: [{ id: fid, type: "line", label: "<i>שם</i>" }], updated: 1 },
    ],
    cur: "plain",
    settings: { org: `<script>x</script>` },
  };
  const h = await openEditor(browser, { data });
  const { page } = h;
  try {
    await until("the list", async () => (await page.$$("#eList [data-e]")).length === 2);
    assert.equal(await page.$$eval("#eList img, #eList b b, #editor img", (x) => x.length), 0);
    const entries = await page.$$eval("#eList [data-e]", (b) => b.map((x) => [x.getAttribute("data-e"), x.querySelector("b").textContent]));
    assert.deepEqual(entries, [["plain", "רגיל"], [odd, `<b>כותרת</b> "מרכאות" & 'גרש'`]]);

    await page.locator("#eList [data-e]").nth(1).click();
    assert.equal(await page.getAttribute("#eList .on", "data-e"), odd);
    assert.equal(await page.inputValue('[data-f="title"]'), `<b>כותרת</b> "מרכאות" & 'גרש'`);
    const c = page.locator("#editor .fc").first();
    assert.equal(await c.getAttribute("data-id"), fid);
    assert.equal(await c.locator(".lb").inputValue(), "<i>שם</i>");
    await c.locator(".lb").fill("<u>שם התלמיד</u>");
    let d = await savedData(h, (x) => x.forms[1].fields[0].label === "<u>שם התלמיד</u>");
    assert.equal(d.cur, odd);
    // A structural change finds the card by its odd id and keeps the focus on the new select.
    await c.locator('[data-k="type"]').selectOption("date");
    d = await savedData(h, (x) => x.forms[1].fields[0].type === "date");
    assert.equal(d.forms[1].fields[0].id, fid);
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute("data-k")), "type");

    await until("the preview", () => page.evaluate(() => {
      const b = document.getElementById("pvf").contentDocument.body;
      return b && b.querySelector("h1") && b.querySelector("h1").textContent.includes("<b>כותרת</b>");
    }));
    assert.equal(await page.evaluate(() => document.getElementById("pvf").contentDocument.querySelectorAll("img, script, u, b b").length), 0);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.done();
  }
});

test("typing in a setting and closing the page within 400 ms still saves", async () => {
  const h = await openEditor(browser);
  const { page } = h;
  try {
    await page.click("#orgBtn");
    await page.fill("#oOrg", "  תלמוד\tתורה   אור  ");
    assert.equal(await page.inputValue("#oOrg"), "  תלמוד\tתורה   אור  ", "the input is not rewritten");
    await page.close();
    const d = await savedData(h, (x) => x.settings && x.settings.org === "תלמוד תורה אור");
    assert.equal(d.forms.length, 0);
  } finally {
    await h.done();
  }
});

test("typing a title and closing the page within 400 ms still saves it", async () => {
  const h = await openEditor(browser);
  const { page } = h;
  try {
    await page.click("#e2");
    await savedData(h, (x) => x.forms && x.forms.length === 2);
    await page.fill('[data-f="title"]', "נשמר ברגע האחרון");
    await page.close();
    await savedData(h, (x) => x.forms.some((f) => f.title === "נשמר ברגע האחרון"));
  } finally {
    await h.done();
  }
});

test("a chosen logo is scaled to at most 400 by 200, never enlarged, and stored as PNG", async () => {
  const h = await openEditor(browser);
  const { page } = h;
  try {
    // A JPEG made by the browser itself, 800 by 100.
    const jpeg = await page.evaluate(() => {
      const c = document.createElement("canvas");
      c.width = 800; c.height = 100;
      const g = c.getContext("2d");
      g.fillStyle = "#c33"; g.fillRect(0, 0, 800, 100); g.fillStyle = "#33c"; g.fillRect(100, 20, 300, 60);
      return c.toDataURL("image/jpeg").split(",")[1];
    });
    const files = {
      big: [makePng(1000, 1000), "png", { w: 200, h: 200 }],
      wide: [makePng(300, 100), "png", { w: 300, h: 100 }],
      small: [makePng(100, 50), "png", { w: 100, h: 50 }],
      jpeg: [Buffer.from(jpeg, "base64"), "jpg", { w: 400, h: 50 }],
    };
    await page.click("#orgBtn");
    assert.equal(await shown(page, "oLogoImg"), false);
    assert.equal(await shown(page, "oLogoRm"), false);
    for (const [name, [bytes, ext, want]] of Object.entries(files)) {
      const file = path.join(h.root, name + "." + ext);
      fs.writeFileSync(file, bytes);
      const fc = page.waitForEvent("filechooser");
      await page.click("#oLogoBtn");
      await (await fc).setFiles(file);
      const d = await savedData(h, (x) => x.settings && x.settings.logo && (() => {
        const s = pngSize(x.settings.logo);
        return s.w === want.w && s.h === want.h;
      })());
      assert.ok(d.settings.logo.startsWith("data:image/png;base64,"), name);
      assert.equal(await shown(page, "oLogoImg"), true);
      assert.equal(await shown(page, "oLogoRm"), true);
      assert.equal(await page.getAttribute("#oLogoImg", "src"), d.settings.logo);
    }

    const notPic = path.join(h.root, "letter.png");
    fs.writeFileSync(notPic, "this is no picture");
    const fc = page.waitForEvent("filechooser");
    await page.click("#oLogoBtn");
    await (await fc).setFiles(notPic);
    assert.deepEqual(await until("a toast", () => toastText(page)), { text: "התמונה לא נפתחה. נסו PNG או JPG.", bad: true });

    await page.click("#oLogoRm");
    await savedData(h, (x) => x.settings.logo === "");
    assert.equal(await shown(page, "oLogoImg"), false);
    assert.equal(await shown(page, "oLogoRm"), false);
  } finally {
    await h.done();
  }
});

test("a logo reaches the preview letterhead", async () => {
  const h = await openEditor(browser);
  const { page } = h;
  try {
    await page.click("#e2");
    await page.click("#orgBtn");
    const file = path.join(h.root, "logo.png");
    fs.writeFileSync(file, makePng(120, 120));
    const fc = page.waitForEvent("filechooser");
    await page.click("#oLogoBtn");
    await (await fc).setFiles(file);
    // The picture is the letterhead img's content, drawn at the letterhead's height.
    await until("the logo in the preview", () => page.evaluate(() => {
      const doc = document.getElementById("pvf").contentDocument;
      const img = doc.querySelector(".lh img");
      if (!img) return false;
      const box = img.getBoundingClientRect();
      return doc.defaultView.getComputedStyle(img).content.includes("data:image/png;base64,") &&
        Math.abs(box.width - box.height) < 1 && box.height > 50;
    }));
  } finally {
    await h.done();
  }
});

test("a save that cannot reach the program says so in a bad toast and keeps the edit", async () => {
  const h = await openEditor(browser);
  const { page } = h;
  try {
    await page.click("#e2");
    await savedData(h, (x) => x.forms && x.forms.length === 2);
    await stopApp(h);
    await page.fill('[data-f="title"]', "בלי שרת");
    const t = await until("a toast", () => toastText(page));
    assert.deepEqual(t, { text: "השמירה לא הצליחה: התוכנה לא עונה. אולי היא נסגרה? פתחו אותה שוב.", bad: true });
    assert.equal(await page.textContent("#eList .on b"), "🚌 בלי שרת");
  } finally {
    await h.done();
  }
});

test("a form at 80 fields offers no more adding or duplicating of fields", async () => {
  const fields = [];
  for (let i = 0; i < 79; i++) fields.push({ id: "f" + i, type: "line", label: "שדה " + i });
  const data = { forms: [{ id: "big", title: "ארוך", fields }], cur: "big", settings: {} };
  const h = await openEditor(browser, { data });
  const { page } = h;
  try {
    await until("the cards", async () => (await page.locator("#editor .fc").count()) === 79);
    assert.equal(await page.locator("#editor [data-add]:disabled").count(), 0);
    await page.locator("#editor .fc").first().locator("[data-dup]").click();
    const d = await savedData(h, (x) => x.forms[0].fields.length === 80);
    assert.equal(d.forms[0].fields[1].label, "שדה 0");
    assert.equal(await page.locator("#editor [data-add]:disabled").count(), 8);
    assert.equal(await page.locator("#editor [data-dup]:disabled").count(), 80);
    assert.match(await page.textContent("#editor .addf"), /אפשר עד 80 שדות בטופס\./);
    // Deleting one opens the way again.
    await page.locator("#editor .fc").first().locator("[data-del]").click();
    assert.equal(await page.locator("#editor [data-add]:disabled").count(), 0);
  } finally {
    await h.done();
  }
});
