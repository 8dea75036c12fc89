// The stored forms are safe while the page starts: nothing can be edited or saved before they have
// been read, and a page that could not read them never writes over them.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { openBrowser, openEditor, savedData, shot, toastText, until } from "./editor_harness.mjs";

let browser;
before(async () => { browser = await openBrowser(); });
after(async () => { await browser.close(); });

const STORED = {
  forms: [
    { id: "f1", title: "טיול שנתי", kind: "trip", fields: [{ id: "a1", type: "line", label: "שם התלמיד", name: true }], updated: 2 },
    { id: "f2", title: "חוג שחמט", kind: "reg", fields: [{ id: "b1", type: "yesno", label: "מאשר" }], updated: 1 },
  ],
  cur: "f1",
  settings: { org: "תלמוד תורה אור" },
};

const dataFile = (h) => path.join(h.app, "data.json");
const stored = (h) => {
  if (!fs.existsSync(dataFile(h))) return null;
  return fs.statSync(dataFile(h)).isDirectory() ? "a folder" : fs.readFileSync(dataFile(h), "utf8");
};

// Every save the page asks for, and every question for the state.
function watch(page) {
  const seen = { saves: [], states: 0 };
  page.on("request", (r) => {
    const u = new URL(r.url());
    if (u.pathname === "/api/data") seen.saves.push(u.search);
    if (u.pathname === "/api/state") seen.states++;
  });
  return seen;
}

// What a person tries on a page that looks ready: clicks on the new-form button and the print
// button where they stand, the keys for a new form, saving and printing, Tab and typing.
async function tryEverything(page) {
  for (const sel of ["#eNew", "#prBtn", "#orgBtn", "#eQ"]) {
    const box = await page.locator(sel).boundingBox();
    if (box) await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  }
  for (const key of ["Alt+KeyN", "Control+KeyS", "Control+KeyP", "Tab", "Tab"]) await page.keyboard.press(key);
  await page.keyboard.type("שלום");
}

const held = (page) => page.evaluate(() => document.body.classList.contains("held"));
const openDialogs = (page) => page.$$eval(".overlay:not([hidden])", (l) => l.map((o) => o.id));
const focusedIn = (page, sel) => page.evaluate((s) => !!document.activeElement.closest(s), sel);

test("before the stored forms arrive the page cannot be edited or saved, and says so only when slow", async () => {
  let release;
  const answer = new Promise((r) => { release = r; });
  let seen;
  const h = await openEditor(browser, {
    data: STORED,
    loaded: false,
    ahead: async (page) => {
      seen = watch(page);
      await page.clock.install();
      await page.clock.pauseAt(Date.now() + 1000);
      await page.route("**/api/state", async (route) => { await answer; await route.continue(); });
    },
  });
  const { page } = h;
  const before = stored(h);
  try {
    await until("the question for the state", () => seen.states === 1);
    // A quick answer would have come by now: the page shows no waiting note yet, nor "no forms".
    assert.equal((await page.textContent("#editor")).trim(), "");
    assert.equal((await page.textContent("#eList")).trim(), "");
    assert.equal(await held(page), false, "nothing is dimmed yet");
    await page.clock.runFor(600);
    await until("the waiting note", async () => (await page.textContent("#editor")).includes("טוענים את הטפסים..."));
    assert.equal(await held(page), true, "a slow start dims what cannot be used yet");
    await shot(page, "load-waiting");

    await tryEverything(page);
    await page.clock.runFor(2000);
    assert.deepEqual(await openDialogs(page), [], "no dialog opened");
    assert.equal(await focusedIn(page, ".wrap, .top"), false, "the focus never went into the page");
    assert.deepEqual(seen.saves, [], "nothing was sent");

    release();
    await page.clock.resume();
    await until("the stored forms", async () => (await page.$$("#eList [data-e]")).length === 2);
    assert.equal(await page.inputValue('[data-f="title"]'), "טיול שנתי");
    assert.equal(await held(page), false);
    await page.waitForTimeout(800);
    assert.deepEqual(seen.saves, [], "the early actions left nothing to send");
    assert.equal(stored(h), before);
    await shot(page, "load-done");

    // Now the page edits and saves, from the revision it was given.
    await page.fill('[data-f="title"]', "טיול שנתי לגליל");
    const d = await savedData(h, (x) => x.forms[0].title === "טיול שנתי לגליל");
    assert.deepEqual(d.forms.map((f) => f.id), ["f1", "f2"]);
    assert.equal(d.settings.org, "תלמוד תורה אור");
    // The browser tells of its request after it went out: the file can be written before the test hears.
    await until("the save's request to be told", () => seen.saves.length > 0);
    assert.ok(seen.saves.length > 0 && seen.saves.every((q) => /^\?rev=\d+$/.test(q)), seen.saves.join(" "));
    assert.deepEqual(h.errors, []);
  } finally {
    release();
    await h.done();
  }
});

test("a page that could not read the stored forms says so and never writes data.json", async () => {
  const cases = [
    { name: "the program does not answer", data: STORED, fail: (r) => r.abort("connectionrefused"),
      message: "התוכנה לא עונה. אולי היא נסגרה? פתחו אותה שוב." },
    { name: "an answer that is not the state, on a first start", data: undefined,
      fail: (r) => r.fulfill({ status: 500, contentType: "text/plain", body: "oops" }), message: "משהו לא הצליח. נסו שוב." },
    // The program's own answer: data.json is there, but nothing can read it as a file.
    { name: "stored forms the program cannot read", data: undefined,
      unreadable: (h) => fs.mkdirSync(dataFile(h), { recursive: true }),
      mend: (h) => { fs.rmdirSync(dataFile(h)); fs.writeFileSync(dataFile(h), JSON.stringify(STORED)); },
      message: "קובץ הטפסים שבמחשב לא נקרא. נסו שוב." },
  ];
  for (const c of cases) {
    let seen, failing = true;
    const h = await openEditor(browser, {
      data: c.data,
      loaded: false,
      ahead: async (page, prog) => {
        seen = watch(page);
        if (c.unreadable) c.unreadable(prog);
        if (c.fail) await page.route("**/api/state", (route) => (failing ? c.fail(route) : route.continue()));
      },
    });
    const { page } = h;
    let before = stored(h);
    try {
      const t = await until("the failure toast", () => toastText(page));
      assert.deepEqual(t, { text: "הטפסים לא נטענו: " + c.message, bad: true }, c.name);
      const note = await page.textContent("#editor");
      assert.ok(note.includes("הטפסים לא נטענו") && note.includes(c.message) && note.includes("הטפסים השמורים במחשב לא השתנו."), note);
      assert.equal(await page.evaluate(() => document.activeElement.id), "eRetry", c.name);
      assert.equal(await held(page), true, c.name);
      await shot(page, "load-failed");

      await tryEverything(page);
      await page.waitForTimeout(800);
      assert.deepEqual(await openDialogs(page), [], c.name);
      assert.equal(await focusedIn(page, ".side, .prev, .top"), false, c.name);
      assert.deepEqual(seen.saves, [], c.name);
      assert.equal(stored(h), before, c.name);

      // Trying again once the program answers brings the page to life.
      failing = false;
      if (c.mend) c.mend(h);
      before = stored(h);
      await page.click("#eRetry");
      if (before) {
        await until("the stored forms", async () => (await page.$$("#eList [data-e]")).length === 2);
      } else {
        await until("the empty state", () => page.isVisible("#e1"));
        assert.equal(await page.textContent("#eList"), "אין טפסים.");
      }
      assert.deepEqual(seen.saves, [], c.name);
      assert.equal(stored(h), before, c.name);
      assert.deepEqual(h.errors, [], c.name);
    } finally {
      await h.done();
    }
  }
});

test("a newer document taken from another window while the page starts is not replaced by an older answer", async () => {
  let release;
  const answer = new Promise((r) => { release = r; });
  const h = await openEditor(browser, { data: STORED });
  const a = h.page;
  let seen;
  const b = await h.context.newPage();
  try {
    seen = watch(b);
    // The state is read by the program at once, but reaches the page only after the other
    // window's save.
    await b.route("**/api/state", async (route) => {
      const early = await route.fetch();
      await answer;
      await route.fulfill({ response: early });
    });
    await b.goto(h.url);
    await until("the question for the state", () => seen.states === 1);
    await a.fill('[data-f="title"]', "טיול שנתי לגליל");
    await savedData(h, (x) => x.forms[0].title === "טיול שנתי לגליל");
    await b.waitForTimeout(300);
    release();
    await until("the loaded forms", async () => (await b.$$("#eList [data-e]")).length === 2);
    assert.equal(await b.inputValue('[data-f="title"]'), "טיול שנתי לגליל");
    await b.fill('[data-f="intro"]', "מכתב מהחלון השני");
    const d = await savedData(h, (x) => x.forms[0].intro === "מכתב מהחלון השני");
    assert.equal(d.forms[0].title, "טיול שנתי לגליל", "the other window's rename stays");
    assert.equal(await toastText(b), null, "no conflict to report");
    assert.deepEqual(h.errors, []);
  } finally {
    release();
    await h.done();
  }
});
