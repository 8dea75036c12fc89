import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { openBrowser, openEditor, withSample, savedData, until } from "./editor_harness.mjs";

let browser;
before(async () => { browser = await openBrowser(); });
after(async () => { await browser.close(); });

const curForm = (d) => d.forms.find((f) => f.id === d.cur);
const card = (page, i) => page.locator("#editor .fc").nth(i);
const frameHTML = (page) => page.evaluate(() => {
  const d = document.getElementById("pvf").contentDocument;
  return d && d.body ? d.body.innerHTML : "";
});

test("the title goes to the list and the file; an emptied title is stored as טופס while the input stays empty", () =>
  withSample(browser, async (h, page) => {
    await page.fill('[data-f="title"]', "  טיול   שנתי ");
    assert.equal(await page.textContent("#eList .on b"), "🚌 טיול שנתי");
    let d = await savedData(h, (x) => curForm(x).title === "טיול שנתי");
    await until("the preview title", async () => (await frameHTML(page)).includes("<h1>טיול שנתי</h1>"));

    await page.fill('[data-f="title"]', "");
    assert.equal(await page.inputValue('[data-f="title"]'), "");
    assert.equal(await page.textContent("#eList .on b"), "🚌 טופס");
    d = await savedData(h, (x) => curForm(x).title === "טופס");
    assert.equal(d.forms.length, 2);
  }));

test("the letter is stored with its line breaks and the preview draws its blanks", () =>
  withSample(browser, async (h, page) => {
    await page.fill('[data-f="intro"]', "שורה ראשונה\nנא להחזיר עד ___");
    await savedData(h, (x) => curForm(x).intro === "שורה ראשונה\nנא להחזיר עד ___");
    await until("the blank in the preview", async () => (await frameHTML(page)).includes("min-width:6.6mm"));
  }));

test("the tear-off tick shows and hides its text field at once and keeps the text", () =>
  withSample(browser, async (h, page) => {
    const text = "אני מאשר לבני להשתתף בטיול.";
    assert.equal(await page.inputValue('[data-f="tearText"]'), text);
    await page.uncheck('[data-f="tear"]');
    assert.equal(await page.locator('[data-f="tearText"]').count(), 0);
    let d = await savedData(h, (x) => curForm(x).tear === false);
    assert.equal(curForm(d).tearText, text);
    await page.check('[data-f="tear"]');
    assert.equal(await page.inputValue('[data-f="tearText"]'), text);
    await page.fill('[data-f="tearText"]', "מאשר.");
    d = await savedData(h, (x) => curForm(x).tear === true && curForm(x).tearText === "מאשר.");
    await until("the slip in the preview", async () => (await frameHTML(page)).includes('class="tear"'));
  }));

test("a type change keeps id, label and half width and takes the new type's defaults", () =>
  withSample(browser, async (h, page) => {
    const before = curForm(await savedData(h, () => true)).fields[0];
    assert.equal(before.type, "line");
    assert.equal(before.half, true);
    assert.equal(before.name, true);
    // Back to a type it had, the field is again what it was as that type.
    const cases = [
      { type: "table", name: false, extra: { cols: ["", ""], rows: 4 }, gone: ["lines", "options"] },
      { type: "line", name: true, extra: { lines: 1 }, gone: ["cols", "rows", "options"] },
      { type: "check", name: false, extra: { options: ["", ""] }, gone: ["lines", "cols", "rows"] },
      { type: "sign", name: false, extra: {}, gone: ["lines", "cols", "rows", "options"] },
    ];
    for (const c of cases) {
      await card(page, 0).locator('[data-k="type"]').selectOption(c.type);
      const d = await savedData(h, (x) => curForm(x).fields[0].type === c.type);
      const fd = curForm(d).fields[0];
      assert.equal(fd.id, before.id, c.type);
      assert.equal(fd.label, before.label, c.type);
      assert.equal(fd.half, true, c.type);
      assert.equal(fd.name, c.name, c.type + ": the names mark");
      for (const [k, v] of Object.entries(c.extra)) assert.deepEqual(fd[k], v, c.type + " " + k);
      for (const k of c.gone) assert.equal(k in fd, false, c.type + " has no " + k);
      assert.equal(await card(page, 0).getAttribute("data-id"), before.id);
      assert.equal(await card(page, 0).locator('[data-k="type"]').inputValue(), c.type);
    }
    // A text field edits its label in a text area, and shows no extras.
    await card(page, 0).locator('[data-k="type"]').selectOption("text");
    assert.equal(await card(page, 0).locator("textarea[data-k=label]").inputValue(), before.label);
    assert.equal(await card(page, 0).locator(".lb").count(), 0);
    assert.equal(await card(page, 0).locator(".more").count(), 0);
  }));

test("move buttons are disabled at the ends and a move trades places with the neighbour", () =>
  withSample(browser, async (h, page) => {
    const n = await page.locator("#editor .fc").count();
    assert.equal(n, 7);
    assert.equal(await card(page, 0).locator('[data-mv="-1"]').isDisabled(), true);
    assert.equal(await card(page, 0).locator('[data-mv="1"]').isDisabled(), false);
    assert.equal(await card(page, n - 1).locator('[data-mv="1"]').isDisabled(), true);
    assert.equal(await card(page, n - 1).locator('[data-mv="-1"]').isDisabled(), false);
    const ids = curForm(await savedData(h, () => true)).fields.map((f) => f.id);
    await card(page, 0).locator('[data-mv="1"]').click();
    let d = await savedData(h, (x) => curForm(x).fields[0].id === ids[1]);
    assert.deepEqual(curForm(d).fields.map((f) => f.id), [ids[1], ids[0], ...ids.slice(2)]);

    // Down to one card: both arrows are off.
    for (let i = n - 1; i > 0; i--) await card(page, i).locator("[data-del]").click();
    d = await savedData(h, (x) => curForm(x).fields.length === 1);
    assert.equal(await card(page, 0).locator('[data-mv="-1"]').isDisabled(), true);
    assert.equal(await card(page, 0).locator('[data-mv="1"]').isDisabled(), true);
    assert.match(await page.textContent("#editor h2 small"), /^1 שדות$/);
  }));

test("adding a field focuses its label; option and column add buttons vanish at 10 and 6", () =>
  withSample(browser, async (h, page) => {
    await page.click('[data-add="check"]');
    // Each new field goes after the one being edited: here the one added before it.
    const last = () => page.locator("#editor .fc").filter({ has: page.locator(":focus") });
    assert.equal(await page.evaluate(() => document.activeElement.matches(".fc .lb")), true);
    for (let i = 2; i < 10; i++) await last().locator("[data-oadd]").click();
    assert.equal(await last().locator("[data-o]").count(), 10);
    assert.equal(await last().locator("[data-oadd]").count(), 0);
    await last().locator('[data-o="9"]').fill("אחר");
    const ofType = (x, t) => curForm(x).fields.find((f) => f.type === t);
    let d = await savedData(h, (x) => ofType(x, "check")?.options[9] === "אחר");
    assert.equal(ofType(d, "check").options.length, 10);

    await page.click('[data-add="table"]');
    for (let i = 2; i < 6; i++) await last().locator("[data-cadd]").click();
    assert.equal(await last().locator("[data-c]").count(), 6);
    assert.equal(await last().locator("[data-cadd]").count(), 0);
    await last().locator('[data-c="5"]').fill("הערות");
    d = await savedData(h, (x) => ofType(x, "table")?.cols[5] === "הערות");

    await page.click('[data-add="text"]');
    assert.equal(await page.evaluate(() => document.activeElement.matches(".fc textarea")), true);
    await page.click('[data-add="sign"]');
    assert.equal(await last().locator(".lb").inputValue(), "חתימה");
    assert.equal(await last().locator(".lb").getAttribute("placeholder"), "חתימת ההורה");
    d = await savedData(h, (x) => curForm(x).fields.length === 11);
    assert.deepEqual(curForm(d).fields.slice(-5).map((f) => f.type), ["check", "table", "text", "sign", "sign"]);
  }));

test("lines and rows store clamped whole numbers while the inputs keep what was typed", () =>
  withSample(browser, async (h, page) => {
    await page.click('[data-add="table"]');
    // The new table goes before the closing signature.
    const line = card(page, 0).locator('[data-k="lines"]');
    const rows = card(page, -2).locator('[data-k="rows"]');
    const cases = [
      { el: line, typed: "15", key: "lines", idx: 0, want: 10 },
      { el: line, typed: "", key: "lines", idx: 0, want: 1 },
      { el: line, typed: "2.5", key: "lines", idx: 0, want: 3 },
      { el: rows, typed: "", key: "rows", idx: -2, want: 1 },
      { el: rows, typed: "45", key: "rows", idx: -2, want: 30 },
      { el: rows, typed: "7", key: "rows", idx: -2, want: 7 },
    ];
    for (const c of cases) {
      await c.el.fill(c.typed);
      await savedData(h, (x) => curForm(x).fields.at(c.idx)[c.key] === c.want);
      assert.equal(await c.el.inputValue(), c.typed, "the input is not rewritten: " + c.typed);
    }
  }));

test("the names update the count, the marked-field hint and the list", () =>
  withSample(browser, async (h, page) => {
    assert.equal(await page.textContent("#nCount"), "6 שמות");
    await card(page, 0).locator('[data-k="name"]').uncheck();
    assert.equal(await page.textContent("#nCount"), "6 שמות · אין שדה שמסומן ״למלא מהרשימה״");
    await page.fill('[data-f="names"]', "  רות לוי \n\n נעמה כץ\r\nדנה\n");
    assert.equal(await page.textContent("#nCount"), "3 שמות · אין שדה שמסומן ״למלא מהרשימה״");
    assert.match(await page.textContent("#eList .on span"), /^7 שדות · 3 שמות · /);
    await card(page, 0).locator('[data-k="name"]').check();
    assert.equal(await page.textContent("#nCount"), "3 שמות");
    await page.fill('[data-f="names"]', "");
    assert.equal(await page.textContent("#nCount"), "");
    assert.match(await page.textContent("#eList .on span"), /^7 שדות · \d/);
    await savedData(h, (x) => curForm(x).names === "");
  }));

test("the preview shows the first sheet only, scaled to the column, with the credit under it", () =>
  withSample(browser, async (h, page) => {
    const names = await page.evaluate(() => Core.names({ names: document.querySelector('[data-f="names"]').value }));
    assert.equal(names.length, 6);
    assert.equal(await page.textContent("#pvInfo"), "העותק של " + names[0] + " (מתוך 6)");
    await until("the preview", async () => (await frameHTML(page)).includes(names[0]));
    let html = await frameHTML(page);
    assert.equal(html.split('<div class="pg').length - 1, 1, "one sheet");
    assert.equal(html.split('class="copy"').length - 1, 1, "one copy");
    assert.equal(html.includes(names[1]), false);
    const credit = await page.evaluate(() => {
      const b = document.getElementById("pvf").contentDocument.body, last = b.lastElementChild;
      return { count: b.querySelectorAll(".cr").length, last: last.className, text: last.textContent, want: Core.CREDIT };
    });
    assert.deepEqual(credit, { count: 1, last: "cr", text: credit.want, want: credit.want });

    const geo = await page.evaluate(() => {
      const pv = document.getElementById("pv"), fr = document.getElementById("pvf");
      return {
        inner: pv.clientWidth, transform: fr.style.transform, height: parseFloat(fr.style.height),
        doc: fr.contentDocument.documentElement.scrollHeight, mb: parseFloat(fr.style.marginBottom),
        scrollEnd: pv.scrollHeight, box: pv.clientHeight, frameBottom: fr.getBoundingClientRect().bottom - pv.getBoundingClientRect().top + pv.scrollTop,
      };
    });
    const scale = Math.min(1, (geo.inner - 24) / 794);
    const m = /^scale\(([\d.]+)\)$/.exec(geo.transform);
    assert.ok(m && Math.abs(Number(m[1]) - scale) < 1e-6, geo.transform + " is not scale " + scale);
    assert.equal(geo.height, geo.doc);
    assert.ok(Math.abs(geo.mb - (12 - geo.doc * (1 - scale))) < 0.01);
    assert.ok(Math.abs(geo.scrollEnd - Math.max(geo.box, geo.frameBottom + 12)) <= 1, "the scroller ends 12px under the page");

    // Two per page: the first sheet holds the first two names.
    await page.check('[data-f="half"]');
    await until("two copies", async () => (await frameHTML(page)).split('class="copy"').length - 1 === 2);
    html = await frameHTML(page);
    assert.ok(html.includes(names[0]) && html.includes(names[1]) && !html.includes(names[2]));
    assert.ok(html.includes('<div class="pg sheet half">'));
    assert.equal(await page.textContent("#pvInfo"), "העותק של " + names[0] + " (מתוך 6)");

    // The second sample form has no names.
    await page.click("#eList [data-e]:not(.on)");
    assert.equal(await page.textContent("#pvInfo"), "");
  }));

test("choosing moves a form to the top; duplicating and deleting follow the stored order", () =>
  withSample(browser, async (h, page) => {
    const titles = () => page.$$eval("#eList [data-e] b", (b) => b.map((x) => x.textContent));
    assert.deepEqual(await titles(), ["🚌 אישור הורים ליציאה לטיול", "📝 טופס רישום לחוג משניות"]);
    await page.click("#eList [data-e]:not(.on)");
    assert.deepEqual(await titles(), ["📝 טופס רישום לחוג משניות", "🚌 אישור הורים ליציאה לטיול"]);
    assert.equal(await page.inputValue('[data-f="title"]'), "טופס רישום לחוג משניות");

    await page.click("#eDup");
    assert.deepEqual(await titles(), ["📝 טופס רישום לחוג משניות (עותק)", "📝 טופס רישום לחוג משניות", "🚌 אישור הורים ליציאה לטיול"]);
    let d = await savedData(h, (x) => x.forms.length === 3);
    const src = d.forms[1], copy = d.forms[2];
    assert.equal(d.cur, copy.id);
    assert.notEqual(copy.id, src.id);
    assert.equal(copy.fields.length, src.fields.length);
    for (let i = 0; i < copy.fields.length; i++) {
      assert.notEqual(copy.fields[i].id, src.fields[i].id);
      assert.equal(copy.fields[i].label, src.fields[i].label);
    }

    // Deleting the copy (last in stored order) makes the first stored form current, not the top one.
    await page.click("#eDel");
    assert.equal(await page.textContent("#askText"), "״טופס רישום לחוג משניות (עותק)״ יימחק.");
    assert.equal(await page.textContent("#askYes"), "🗑 מחיקה");
    await page.click("#askYes");
    d = await savedData(h, (x) => x.forms.length === 2);
    assert.equal(d.cur, d.forms[0].id);
    assert.equal(await page.inputValue('[data-f="title"]'), "אישור הורים ליציאה לטיול");

    for (let i = 0; i < 2; i++) { await page.click("#eDel"); await page.click("#askYes"); }
    await savedData(h, (x) => x.forms.length === 0 && x.cur === "");
    assert.equal(await page.isVisible("#editor .empty"), true);
    assert.equal(await page.textContent("#eList"), "אין טפסים.");
    assert.equal(await page.isHidden("#pvf"), true);
  }));

test("the search is a case-sensitive substring of the title", () =>
  withSample(browser, async (h, page) => {
    await page.fill('[data-f="title"]', "Trip לגליל");
    const shown = async (q) => {
      await page.fill("#eQ", q);
      return page.$$eval("#eList [data-e] b", (b) => b.map((x) => x.textContent));
    };
    assert.deepEqual(await shown("trip"), []);
    assert.equal(await page.textContent("#eList"), "אין טפסים.");
    assert.deepEqual(await shown("Trip"), ["🚌 Trip לגליל"]);
    assert.deepEqual(await shown("  לגליל "), ["🚌 Trip לגליל"]);
    assert.deepEqual(await shown("רישום"), ["📝 טופס רישום לחוג משניות"]);
    assert.equal((await shown("")).length, 2);
  }));

test("typing a title draws only that form's entry again, moved to the top; with a search the list follows it", async () => {
  const forms = ["אלף", "בית", "גימל"].map((t, i) => ({ id: "f" + i, kind: "trip", title: "טופס " + t, updated: 1000 + i, fields: [] }));
  const h = await openEditor(browser, { data: { forms, cur: "f0", settings: {} } });
  const { page } = h;
  try {
    const entries = () => page.evaluate(() => [...document.querySelectorAll("#eList [data-e]")].map((b) => ({
      id: b.dataset.e, kept: b.__kept === b.dataset.e, title: b.querySelector("b").textContent, on: b.classList.contains("on") })));
    await until("the list", async () => (await entries()).length === 3);
    await page.evaluate(() => document.querySelectorAll("#eList [data-e]").forEach((b) => { b.__kept = b.dataset.e; }));
    await page.click('[data-f="title"]');
    await page.keyboard.press("End");
    await page.keyboard.type("ש");
    assert.deepEqual(await entries(), [
      { id: "f0", kept: true, title: "🚌 טופס אלףש", on: true },
      { id: "f2", kept: true, title: "🚌 טופס גימל", on: false },
      { id: "f1", kept: true, title: "🚌 טופס בית", on: false },
    ]);
    await savedData(h, (d) => d.forms[0].title === "טופס אלףש");

    // A search that the new title leaves or joins: the list is drawn by the search.
    await page.fill("#eQ", "ב");
    assert.deepEqual((await entries()).map((e) => e.id), ["f1"]);
    await page.click('[data-f="title"]');
    await page.keyboard.press("End");
    await page.keyboard.type("ב");
    assert.deepEqual((await entries()).map((e) => e.id), ["f0", "f1"]);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.done();
  }
});

test("in a list of many forms, drawn in groups, a typed title moves its entry from far down to the top; the rest keep their order and spacing", async () => {
  const forms = Array.from({ length: 130 }, (_, i) => ({ id: "f" + i, kind: "trip", title: "טופס " + i, updated: 1000 + i, fields: [] }));
  const h = await openEditor(browser, { data: { forms, cur: "f5", settings: {} } });
  const { page } = h;
  try {
    const ids = () => page.$$eval("#eList [data-e]", (b) => b.map((x) => x.dataset.e));
    // Every gap between two entries that follow each other on the screen, rounded to a tenth of a pixel.
    const gaps = () => page.$$eval("#eList [data-e]", (b) => [...new Set(b.slice(1).map((x, i) =>
      (x.getBoundingClientRect().top - b[i].getBoundingClientRect().bottom).toFixed(1)))]);
    await until("the list", async () => (await ids()).length === 130);
    const before = await ids();
    assert.ok(before.indexOf("f5") > 100, "the open form is far down the list");
    const groups = await page.$$eval("#eList > *", (g) => g.length);
    assert.ok(groups > 1 && groups < 130, "the entries are drawn in groups");
    const spacing = await gaps();
    assert.equal(spacing.length, 1, "the entries are evenly spaced, across the groups too");
    await page.click('[data-f="title"]');
    await page.keyboard.press("End");
    await page.keyboard.type("ש");
    assert.deepEqual(await ids(), ["f5", ...before.filter((id) => id !== "f5")]);
    assert.equal(await page.textContent("#eList [data-e] b"), "🚌 טופס 5ש");
    assert.deepEqual(await gaps(), spacing);
    await savedData(h, (d) => d.forms[5].title === "טופס 5ש");
    assert.deepEqual(h.errors, []);
  } finally {
    await h.done();
  }
});

test("duplicating a field moves the focus to the new card's label, where it is on the page", () =>
  withSample(browser, async (h, page) => {
    await page.setViewportSize({ width: 1400, height: 600 });
    const src = card(page, 5);
    await src.scrollIntoViewIfNeeded();
    const ids = curForm(await savedData(h, () => true)).fields.map((f) => f.id);
    await src.locator("[data-dup]").click();
    const d = await savedData(h, (x) => curForm(x).fields.length === ids.length + 1);
    const copy = curForm(d).fields[6];
    assert.equal(await page.evaluate(() => document.activeElement.closest(".fc")?.getAttribute("data-id")), copy.id);
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute("data-k")), "label");
    const box = await card(page, 6).boundingBox();
    assert.ok(box.y >= 0 && box.y + box.height <= 600, "the new card is in view: " + JSON.stringify(box));
  }));

test("the form list counts the fields as they are added, duplicated and deleted", () =>
  withSample(browser, async (h, page) => {
    const count = async () => Number(/^(\d+) שדות/.exec(await page.textContent("#eList .on span"))[1]);
    const n = await count();
    await page.click('[data-add="line"]');
    assert.equal(await count(), n + 1);
    await card(page, 0).locator("[data-dup]").click();
    assert.equal(await count(), n + 2);
    await card(page, 0).locator("[data-del]").click();
    assert.equal(await count(), n + 1);
    await page.locator("#editor .fc").first().locator('[data-k="type"]').selectOption("date");
    assert.equal(await count(), n + 1);
  }));

test("a new field goes after the field being edited, else before the closing signature, and comes into view", () =>
  withSample(browser, async (h, page) => {
    await page.setViewportSize({ width: 1400, height: 600 });
    const types = async () => curForm(await savedData(h, () => true)).fields.map((f) => f.type + ":" + f.label);
    const before = await types();
    assert.equal(before.at(-1), "sign:חתימת ההורה");
    await page.click('[data-f="title"]');
    await page.click('[data-add="line"]');
    let d = await savedData(h, (x) => curForm(x).fields.length === before.length + 1);
    assert.deepEqual(curForm(d).fields.map((f) => f.type + ":" + f.label), [...before.slice(0, -1), "line:", before.at(-1)]);
    const added = curForm(d).fields.at(-2).id;
    assert.equal(await page.evaluate(() => document.activeElement.closest(".fc")?.getAttribute("data-id")), added);
    const box = await page.locator(`#editor .fc[data-id="${added}"]`).boundingBox();
    assert.ok(box.y >= 0 && box.y + box.height <= 600, "the new card is in view: " + JSON.stringify(box));

    // After the field whose card has the focus.
    await card(page, 1).locator(".lb").click();
    await page.click('[data-add="date"]');
    d = await savedData(h, (x) => curForm(x).fields.length === before.length + 2);
    assert.equal(curForm(d).fields[2].type, "date");
    assert.equal(curForm(d).fields[1].label, before[1].split(":")[1]);
  }));
