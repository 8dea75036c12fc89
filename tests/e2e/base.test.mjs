// The window foundation script and the shared look, in real Chromium against the running program.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { makeHome, removeHome, start, stop, until, sleep, openBrowser } from "../lib/program.mjs";

const SHOTS = path.join(os.tmpdir(), "zemrilo-base-shots");

const FAILED = "משהו לא הצליח. נסו שוב.";
const GONE = "התוכנה לא עונה. אולי היא נסגרה? פתחו אותה שוב.";
const BAD_BODY = "המידע שנשלח לא תקין";
const SITE = "https://quorvell.example/";

// Counts the page's calls of Base.start and of the firstRunDone it hands over, and keeps the start
// promise so a test can wait until the page has settled.
function watchBase() {
  let real;
  window.__seen = { starts: 0, firstRunDone: 0 };
  Object.defineProperty(window, "Base", {
    configurable: true,
    get() { return real; },
    set(v) {
      const start = v.start;
      v.start = function (text, onReady) {
        window.__seen.starts++;
        const given = onReady || {};
        const p = start.call(this, text, {
          firstRunDone() {
            window.__seen.firstRunDone++;
            if (typeof given.firstRunDone === "function") given.firstRunDone();
          },
        });
        window.__settled = p.then(() => "ok", (e) => e.message);
        return p;
      };
      real = v;
    },
  });
}

// A dialog of the page's own kind, standing where the page's dialogs stand (before the shared
// markup), and a button outside every dialog that holds the focus before one opens.
function addFixture() {
  const about = document.getElementById("about");
  about.insertAdjacentHTML("beforebegin",
    '<div id="fx" class="overlay" hidden><div class="dlg" role="dialog">' +
    '<button type="button" class="x" data-close="fx" aria-label="סגירה">×</button>' +
    '<h2>דו-שיח לבדיקה</h2><p id="fxText">טקסט בתוך התיבה.</p>' +
    '<input type="hidden" id="fxHidden"><input type="text" id="fxIn"></div></div>');
  document.body.insertAdjacentHTML("afterbegin",
    '<button type="button" id="opener" style="position:fixed;top:0;left:0;z-index:1">פותח</button>');
}

let browser;
before(async () => {
  fs.mkdirSync(SHOTS, { recursive: true });
  browser = await openBrowser();
});
after(async () => { if (browser) await browser.close(); });

async function openPage(prog, { route, reducedMotion, noWellFormed, clock } = {}) {
  const context = await browser.newContext({
    viewport: { width: 1280, height: 860 },
    reducedMotion: reducedMotion ? "reduce" : "no-preference",
  });
  await context.addInitScript(watchBase);
  if (noWellFormed) await context.addInitScript(() => { delete String.prototype.toWellFormed; });
  const page = await context.newPage();
  if (clock) await stopClock(page);
  if (route) await page.route("**/api/state", route);
  await page.goto(prog.url);
  await page.waitForFunction(() => window.Base && window.__settled);
  await page.evaluate(() => window.__settled);
  await page.evaluate(addFixture);
  return page;
}

// Fake timers that move only when the test moves them (an installed clock otherwise keeps running).
async function stopClock(page) {
  await page.clock.install();
  await page.clock.pauseAt(Date.now() + 1000);
}

const visible = (page, id) => page.evaluate((i) => !document.getElementById(i).hidden, id);
const focused = (page) => page.evaluate(() => document.activeElement && (document.activeElement.id || document.activeElement.tagName));

// Every test gets a fresh window; the program and its folders are shared within a group.
function group(name, options, body) {
  describe(name, () => {
    const ctx = {};
    before(async () => { ctx.prog = await start(makeHome("zemrilo-base-", options), { own: true }); });
    after(async () => {
      if (!ctx.prog) return;
      await stop(ctx.prog);
      removeHome(ctx.prog);
    });
    const pages = [];
    ctx.page = async (o) => { const p = await openPage(ctx.prog, o); pages.push(p); return p; };
    after(async () => { for (const p of pages) await p.context().close(); });
    body(ctx);
  });
}

group("Base.api", { prefs: { accepted: true } }, (ctx) => {
  test("GET without a body and POST with a body, each with the token and the JSON type", async () => {
    const page = await ctx.page();
    const token = await page.evaluate(() => TOKEN);
    assert.match(token, /^[0-9a-f]{48}$/);
    const cases = [
      { args: ["/api/ping"], method: "GET", body: null },
      { args: ["/api/ping", undefined], method: "GET", body: null },
      { args: ["/api/ping", {}], method: "POST", body: "{}" },
      { args: ["/api/ping", []], method: "POST", body: "[]" },
      { args: ["/api/ping", { a: "ב", n: [1, 2] }], method: "POST", body: '{"a":"ב","n":[1,2]}' },
    ];
    for (const c of cases) {
      const seen = page.waitForRequest((r) => r.url().endsWith("/api/ping"));
      const answer = await page.evaluate((a) => Base.api(...a), c.args);
      const req = await seen;
      assert.deepEqual(answer, { ok: true }, JSON.stringify(c.args));
      assert.equal(req.method(), c.method);
      assert.equal(req.postData(), c.body);
      const h = await req.allHeaders();
      assert.equal(h["x-token"], token);
      assert.equal(h["content-type"], "application/json");
    }
  });

  test("answers resolve with their JSON, a non-JSON success resolves to an empty object", async () => {
    const page = await ctx.page();
    // "/alive" answers 204 without a body and "/" answers with the page itself.
    for (const p of ["/alive", "/"]) assert.deepEqual(await page.evaluate((x) => Base.api(x), p), {});
  });

  test("an error rejects with the server's message, or the general one when it is not JSON", async () => {
    const page = await ctx.page();
    const reject = (args) => page.evaluate((a) => Base.api(...a).then(() => "resolved", (e) => e.message), args);
    // A body of the wrong kind is the server's own Hebrew failure; an unknown path is a plain 404.
    assert.equal(await reject(["/api/adseen", []]), BAD_BODY);
    assert.equal(await reject(["/api/nothing-here"]), FAILED);
    assert.equal(await reject(["/api/nothing-here", {}]), FAILED);
  });

  for (const mode of ["String.prototype.toWellFormed", "the fallback"]) {
    test(`a label whose 400-unit cut splits an emoji still saves (${mode})`, async () => {
      const page = await ctx.page({ noWellFormed: mode === "the fallback" });
      const label = "א".repeat(399) + "😀 ועוד";
      const cut = await page.evaluate((l) => {
        const doc = Core.normalize({ forms: [{ id: "f1", title: "טופס", fields: [{ id: "a", type: "line", label: l }] }], cur: "f1" });
        window.__doc = doc;
        return doc.forms[0].fields[0].label;
      }, label);
      assert.equal(cut.length, 400);
      assert.equal(cut.charCodeAt(399), 0xd83d, "the cut leaves half of the emoji");
      const seen = page.waitForRequest((r) => r.url().endsWith("/api/data"));
      const result = await page.evaluate(() => Base.api("/api/data", window.__doc).then(() => "saved", (e) => e.message));
      const sent = (await seen).postData();
      assert.ok(!/\\u[dD][89abAB]/.test(sent) && !/\\u[dD][c-fC-F]/.test(sent), "no escaped surrogate is sent");
      assert.equal(JSON.parse(sent).forms[0].fields[0].label, "א".repeat(399) + "\ufffd");
      assert.equal(result, "saved");
      const stored = JSON.parse(fs.readFileSync(path.join(ctx.prog.app, "data.json"), "utf8"));
      assert.equal(stored.forms[0].fields[0].label, "א".repeat(399) + "\ufffd");
    });
  }

  test("lone surrogates anywhere in a body become U+FFFD, whole pairs and backslashes stay", async () => {
    const page = await ctx.page({ noWellFormed: true });
    const sent = await page.evaluate(async () => {
      let body;
      const real = window.fetch;
      window.fetch = (u, init) => { body = init.body; return real(u, init); };
      await Base.api("/api/ping", { ["k\udc00"]: ["\ud800x", "\udfff", "ok😀", "\\ud83d", "\ud83d"], n: 1 });
      window.fetch = real;
      return body;
    });
    assert.equal(sent, '{"k\ufffd":["\ufffdx","\ufffd","ok😀","\\\\ud83d","\ufffd"],"n":1}');
  });
});

group("start", { prefs: { accepted: true } }, (ctx) => {
  test("the heartbeat asks /alive every 5000 ms without the token; the quiet check follows the state by 1500 ms", async () => {
    const page = await ctx.page({ clock: true });
    const asked = [];
    page.on("request", (r) => asked.push(r));
    const count = (end) => asked.filter((r) => new URL(r.url()).pathname === end).length;
    assert.equal(await page.evaluate(() => window.__settled), "ok");
    await page.clock.runFor(1499);
    assert.equal(count("/api/news"), 0);
    await page.clock.runFor(1);
    await until("the quiet update check", () => count("/api/news") === 1);
    await page.clock.runFor(5000 - 1500 - 1);
    assert.equal(count("/alive"), 0);
    await page.clock.runFor(1);
    await until("a heartbeat", () => count("/alive") === 1);
    await page.clock.runFor(10000);
    await until("two more heartbeats", () => count("/alive") === 3);
    const beat = asked.find((r) => new URL(r.url()).pathname === "/alive");
    assert.equal(beat.method(), "GET");
    assert.equal((await beat.allHeaders())["x-token"], undefined);
    // The quiet check shows nothing when there is no newer version to tell of.
    assert.equal(await visible(page, "toast"), false);
    assert.equal(await visible(page, "updText"), false);
  });

});

group("toast", { prefs: { accepted: true } }, (ctx) => {
  test("stays 5000 ms without buttons and 12000 ms with one", async () => {
    const page = await ctx.page();
    await stopClock(page);
    for (const [labels, ms] of [[[], 5000], [["פעולה"], 12000]]) {
      await page.evaluate((l) => Base.toast("הודעה", l.map((label) => ({ label, run() {} }))), labels);
      await page.clock.runFor(ms - 1);
      assert.equal(await visible(page, "toast"), true, `still shown before ${ms} ms`);
      await page.clock.runFor(2);
      assert.equal(await visible(page, "toast"), false, `hidden after ${ms} ms`);
    }
  });

  test("its button hides it before the action runs; its close button hides it at once", async () => {
    const page = await ctx.page();
    await page.evaluate(() => {
      window.__ran = [];
      Base.toast("נשמר", [{ label: "📁 לתיקייה", run() { window.__ran.push(document.getElementById("toast").hidden); } }]);
    });
    const btn = page.locator("#toastBtns button");
    assert.equal(await btn.getAttribute("class"), "btn");
    assert.equal(await btn.getAttribute("type"), "button");
    await btn.click();
    assert.deepEqual(await page.evaluate(() => window.__ran), [true]);
    await page.evaluate(() => Base.toast("שוב"));
    await page.click("#toastX");
    assert.equal(await visible(page, "toast"), false);
  });

  test("a new toast replaces the text, buttons, look and timer of the old one", async () => {
    const page = await ctx.page();
    await stopClock(page);
    await page.evaluate(() => Base.toast("<b>ישנה</b>", [{ label: "א", run() {} }, { label: "ב", run() {} }], true));
    assert.equal(await page.locator("#toastBtns button").count(), 2);
    assert.equal(await page.evaluate(() => document.getElementById("toast").classList.contains("bad")), true);
    await page.clock.runFor(10000);
    await page.evaluate(() => Base.toast("חדשה"));
    const state = await page.evaluate(() => ({
      text: document.getElementById("toastText").textContent,
      markup: document.getElementById("toastText").innerHTML,
      buttons: document.getElementById("toastBtns").children.length,
      bad: document.getElementById("toast").classList.contains("bad"),
    }));
    assert.deepEqual(state, { text: "חדשה", markup: "חדשה", buttons: 0, bad: false });
    // The old 12000 ms timer would have fired here.
    await page.clock.runFor(4000);
    assert.equal(await visible(page, "toast"), true);
    await page.clock.runFor(1001);
    assert.equal(await visible(page, "toast"), false);
    await page.evaluate(() => Base.toast("<i>x</i>"));
    assert.equal(await page.evaluate(() => document.getElementById("toastText").innerHTML), "&lt;i&gt;x&lt;/i&gt;");
  });

  test("a toast stays while it holds the focus or the pointer, and goes 2 s after it is let go", async () => {
    const page = await ctx.page();
    await stopClock(page);
    for (const hold of ["focus", "pointer"]) {
      await page.mouse.move(640, 200);
      await page.focus("#opener");
      await page.evaluate(() => Base.toast("הודעה", [{ label: "פעולה", run() {} }]));
      if (hold === "focus") await page.focus("#toastBtns button");
      else await page.hover("#toastText");
      await page.clock.runFor(30000);
      assert.equal(await visible(page, "toast"), true, "held by the " + hold);
      if (hold === "focus") await page.focus("#opener");
      else await page.mouse.move(640, 200);
      await page.clock.runFor(1900);
      assert.equal(await visible(page, "toast"), true, "still there just after the " + hold + " left");
      await page.clock.runFor(500);
      assert.equal(await visible(page, "toast"), false, "gone after the " + hold + " left");
    }
  });

  test("a toast that goes while its button has the focus gives the focus back", async () => {
    const page = await ctx.page();
    for (const how of ["Escape", "close button", "its button"]) {
      await page.focus("#opener");
      await page.evaluate(() => Base.toast("הודעה", [{ label: "פעולה", run() {} }]));
      await page.focus(how === "close button" ? "#toastX" : "#toastBtns button");
      await page.keyboard.press(how === "Escape" ? "Escape" : "Enter");
      assert.equal(await visible(page, "toast"), false, how);
      assert.equal(await focused(page), "opener", how);
    }
  });

  test("every toast is spoken through the live region, the same text twice too", async () => {
    const page = await ctx.page();
    await stopClock(page);
    const say = page.locator("#say");
    assert.equal(await say.getAttribute("role"), "status");
    assert.equal(await say.getAttribute("aria-live"), "polite");
    for (let i = 0; i < 2; i++) {
      await page.evaluate(() => Base.toast("נשמר"));
      assert.equal(await say.textContent(), "", "emptied first, so the change is heard each time");
      await page.clock.runFor(60);
      assert.equal(await say.textContent(), "נשמר");
    }
  });

  test("the busy overlay holds the focus, makes the page inert and gives the focus back", async () => {
    const page = await ctx.page();
    await page.focus("#opener");
    await page.evaluate(() => Base.busy("מכינים PDF..."));
    const state = () => page.evaluate(() => ({
      inBusy: document.getElementById("busy").contains(document.activeElement),
      pageInert: !!document.getElementById("opener").closest("[inert]"),
    }));
    assert.deepEqual(await state(), { inBusy: true, pageInert: true });
    assert.equal(await page.locator("#busy [role=status]").count(), 1, "the busy text is a live region");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Shift+Tab");
    assert.deepEqual(await state(), { inBusy: true, pageInert: true }, "Tab stays in the busy overlay");
    await page.evaluate(() => Base.busy(""));
    assert.deepEqual(await state(), { inBusy: false, pageInert: false });
    assert.equal(await focused(page), "opener");
  });

  test("busy shows its text, falls back to the waiting word, and an empty text hides it", async () => {
    const page = await ctx.page();
    await page.evaluate(() => Base.busy("מכינים PDF..."));
    assert.equal(await page.textContent("#busyText"), "מכינים PDF...");
    assert.equal(await visible(page, "busy"), true);
    // The overlay takes the clicks meant for what lies under it.
    const top = await page.evaluate(() => document.elementFromPoint(640, 430).closest("#busy") !== null);
    assert.equal(top, true);
    await page.evaluate(() => Base.busy(""));
    assert.equal(await visible(page, "busy"), false);
    assert.equal(await page.textContent("#busyText"), "רגע...");
  });
});

group("dialogs", { prefs: { accepted: true } }, (ctx) => {
  test("Escape closes the top dialog, then the next, then hides the toast", async () => {
    const page = await ctx.page();
    await page.evaluate(() => {
      Base.open("fx");
      Base.ask("למחוק?", "יימחק.", "🗑 מחיקה", () => {});
      Base.toast("הודעה");
    });
    const shown = () => Promise.all(["fx", "askDlg", "toast"].map((i) => visible(page, i)));
    assert.deepEqual(await shown(), [true, true, true]);
    await page.keyboard.press("Escape");
    assert.deepEqual(await shown(), [true, false, true]);
    await page.keyboard.press("Escape");
    assert.deepEqual(await shown(), [false, false, true]);
    await page.keyboard.press("Escape");
    assert.deepEqual(await shown(), [false, false, false]);
    // Other keys are left alone.
    await page.evaluate(() => Base.open("fx"));
    await page.keyboard.press("Enter");
    await page.keyboard.press("a");
    assert.equal(await visible(page, "fx"), true);
  });

  test("an open dialog makes the page behind inert; Tab and Shift+Tab go round inside the top one", async () => {
    const page = await ctx.page();
    const inert = () => page.evaluate(() => ["opener", "fx", "askDlg"].map((i) => !!document.getElementById(i).closest("[inert]")));
    await page.focus("#opener");
    await page.evaluate(() => Base.open("fx"));
    assert.deepEqual((await inert()).slice(0, 2), [true, false]);
    // The box holds its close button and its text input; the hidden input is no stop.
    const round = async (key, n) => {
      const seen = [];
      for (let i = 0; i < n; i++) { await page.keyboard.press(key); seen.push(await focused(page)); }
      return seen;
    };
    assert.deepEqual(await round("Tab", 3), ["BUTTON", "fxIn", "BUTTON"]);
    assert.deepEqual(await round("Shift+Tab", 3), ["fxIn", "BUTTON", "fxIn"]);
    await page.evaluate(() => Base.ask("למחוק?", "יימחק.", "🗑 מחיקה", () => {}));
    assert.deepEqual(await inert(), [true, true, false], "the dialog under the question is inert too");
    assert.deepEqual(await round("Tab", 4), ["BUTTON", "BUTTON", "askYes", "BUTTON"]);
    await page.keyboard.press("Escape");
    assert.deepEqual((await inert()).slice(0, 2), [true, false]);
    assert.equal(await focused(page), "fxIn");
    await page.keyboard.press("Escape");
    assert.deepEqual(await inert(), [false, false, false]);
    assert.equal(await focused(page), "opener");
  });

  test("a dialog shown or hidden by its attribute alone is shielded all the same", async () => {
    const page = await ctx.page();
    await page.evaluate(() => { document.getElementById("fx").hidden = false; });
    await until("the page behind inert", () => page.evaluate(() => !!document.getElementById("opener").closest("[inert]")));
    await page.evaluate(() => { document.getElementById("fx").hidden = true; });
    await until("the page usable again", () => page.evaluate(() => !document.getElementById("opener").closest("[inert]")));
  });

  test("the first focus: a marked control, else the first one; of radio buttons the checked one", async () => {
    const page = await ctx.page();
    await page.evaluate(() => {
      document.getElementById("fxIn").insertAdjacentHTML("beforebegin",
        '<label><input type="radio" name="r" id="r1">א</label><label><input type="radio" name="r" id="r2" checked>ב</label>');
      Base.open("fx");
    });
    assert.equal(await focused(page), "r2");
    await page.keyboard.press("Escape");
    await page.evaluate(() => { document.getElementById("fxIn").autofocus = true; Base.open("fx"); });
    assert.equal(await focused(page), "fxIn");
    await page.keyboard.press("Escape");
    // A marked control that is not shown is passed over.
    await page.evaluate(() => { document.getElementById("fxIn").hidden = true; Base.open("fx"); });
    assert.equal(await focused(page), "r2");
  });

  test("closing a dialog whose opener is gone gives the focus to the dialog below, not the body", async () => {
    const page = await ctx.page();
    await page.evaluate(() => Base.open("fx"));
    await page.evaluate(() => Base.ask("למחוק?", "יימחק.", "🗑 מחיקה", () => { document.getElementById("fxIn").remove(); }));
    await page.keyboard.press("Shift+Tab");
    await page.keyboard.press("Shift+Tab");
    await page.keyboard.press("Shift+Tab");
    await page.evaluate(() => document.getElementById("fxIn").remove());
    await page.keyboard.press("Escape");
    const f = await page.evaluate(() => ({ inFx: document.getElementById("fx").contains(document.activeElement), body: document.activeElement === document.body }));
    assert.deepEqual(f, { inFx: true, body: false });
  });

  test("the backdrop closes every dialog but the about dialog", async () => {
    const page = await ctx.page();
    for (const [open, id, stays] of [
      ["Base.open('fx')", "fx", false],
      ["Base.ask('כותרת', 'טקסט', '', () => {})", "askDlg", false],
      ["Base.showAbout(false)", "about", true],
    ]) {
      await page.evaluate(open);
      await page.mouse.click(8, 430);
      assert.equal(await visible(page, id), stays, id);
      if (stays) await page.keyboard.press("Escape");
      assert.equal(await visible(page, id), false);
    }
  });

  test("a click inside a box never closes it, nor a press in the box released on the backdrop", async () => {
    const page = await ctx.page();
    await page.evaluate(() => Base.open("fx"));
    await page.click("#fxText");
    await page.click("#fx h2");
    await page.click("#fxIn");
    assert.equal(await visible(page, "fx"), true);
    const box = await page.locator("#fxText").boundingBox();
    await page.mouse.move(box.x + 10, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(8, 430, { steps: 4 });
    await page.mouse.up();
    assert.equal(await visible(page, "fx"), true);
    await page.mouse.click(8, 430);
    assert.equal(await visible(page, "fx"), false);
  });

  test("focus moves into a dialog as it opens and returns on close", async () => {
    const page = await ctx.page();
    await stopClock(page);
    await page.focus("#opener");
    await page.evaluate(() => Base.open("fx"));
    // The hidden input and the close button are passed over; the page behind never keeps the focus.
    assert.equal(await focused(page), "fxIn");
    await page.evaluate(() => Base.ask("כותרת", "טקסט", "", () => {}));
    assert.equal(await focused(page), "askYes", "Enter confirms");
    await page.keyboard.press("Escape");
    assert.equal(await focused(page), "fxIn");
    await page.evaluate(() => Base.close("fx"));
    assert.equal(await focused(page), "opener");
  });

  test("close of a hidden dialog leaves the focus and the focus stack alone", async () => {
    const page = await ctx.page();
    await stopClock(page);
    await page.focus("#opener");
    await page.evaluate(() => Base.open("fx"));
    await page.clock.runFor(30);
    await page.evaluate(() => { Base.close("askDlg"); Base.close("about"); Base.close("fx"); Base.close("fx"); });
    assert.equal(await focused(page), "opener");
    // Opening a shown dialog again adds nothing that the next close would give back.
    await page.evaluate(() => { Base.open("fx"); Base.open("fx"); });
    await page.clock.runFor(30);
    await page.evaluate(() => Base.close("fx"));
    assert.equal(await focused(page), "opener");
  });

  test("ask runs the chosen action after closing, and its cancel and close buttons only close", async () => {
    const page = await ctx.page();
    await page.evaluate(() => {
      window.__ran = [];
      window.__ask = (alt) => Base.ask("להתחיל?", "<b>טקסט</b>", undefined,
        () => window.__ran.push(["yes", document.getElementById("askDlg").hidden]),
        alt ? { label: "➕ טופס חדש", run: () => window.__ran.push(["alt", document.getElementById("askDlg").hidden]) } : undefined);
    });
    await page.evaluate(() => window.__ask(false));
    assert.equal(await page.textContent("#askYes"), "כן");
    assert.equal(await page.evaluate(() => document.getElementById("askText").innerHTML), "&lt;b&gt;טקסט&lt;/b&gt;");
    assert.equal(await visible(page, "askAlt"), false);
    await page.click("#askYes");
    await page.evaluate(() => window.__ask(true));
    assert.equal(await page.textContent("#askAlt"), "➕ טופס חדש");
    await page.click("#askAlt");
    for (const sel of ["#askDlg .foot [data-close]", "#askDlg .x"]) {
      await page.evaluate(() => window.__ask(true));
      await page.click(sel);
      assert.equal(await visible(page, "askDlg"), false);
    }
    assert.deepEqual(await page.evaluate(() => window.__ran), [["yes", true], ["alt", true]]);
    // An action may open the dialog again, since it is closed first.
    await page.evaluate(() => Base.ask("א", "ב", "שוב", () => Base.ask("ג", "ד", "סוף", () => {})));
    await page.click("#askYes");
    assert.equal(await visible(page, "askDlg"), true);
    assert.equal(await page.textContent("#askTitle"), "ג");
  });

  test("the about dialog in normal mode has its close button and closes by it and by Escape", async () => {
    const page = await ctx.page();
    await page.evaluate(() => Base.showAbout(false));
    assert.equal(await visible(page, "about"), true);
    assert.equal(await visible(page, "aboutX"), true);
    assert.equal(await visible(page, "firstRun"), false);
    await page.click("#aboutX");
    assert.equal(await visible(page, "about"), false);
    await page.evaluate(() => Base.showAbout(false));
    await page.keyboard.press("Escape");
    assert.equal(await visible(page, "about"), false);
    // The update button is wired to the check in normal mode.
    await page.evaluate(() => Base.showAbout(false));
    await page.click("#updBtn");
    assert.equal(await visible(page, "updText"), true);
    assert.notEqual((await page.textContent("#updText")).trim(), "");
  });
});

group("first run, terms not accepted", {}, (ctx) => {
  test("opens the about dialog without its close button; Escape and the backdrop leave it open", async () => {
    const page = await ctx.page();
    assert.equal(await page.evaluate(() => window.__seen.starts), 1);
    assert.equal(await visible(page, "about"), true);
    assert.equal(await visible(page, "firstRun"), true);
    assert.equal(await visible(page, "aboutX"), false);
    await page.evaluate(() => Base.toast("הודעה"));
    await page.keyboard.press("Escape");
    assert.equal(await visible(page, "about"), true);
    assert.equal(await visible(page, "toast"), false, "Escape only hides the toast");
    await page.mouse.click(8, 430);
    assert.equal(await visible(page, "about"), true);
  });

  test("a state without prefs opens the terms too", async () => {
    // The real program always sends prefs; only a faked answer lacks them.
    const page = await ctx.page({
      route: (r) => r.fulfill({ status: 200, contentType: "application/json; charset=utf-8", body: '{"data":null}\n' }),
    });
    assert.equal(await page.evaluate(() => window.__settled), "ok");
    assert.equal(await visible(page, "about"), true);
    assert.equal(await visible(page, "firstRun"), true);
    assert.equal(await visible(page, "aboutX"), false);
  });

  test("a failed state shows no terms, schedules no update check and keeps the heartbeat", async () => {
    // A state the program cannot read is hard to bring about for real; this answer is faked.
    const page = await ctx.page({
      clock: true,
      route: (r) => r.fulfill({ status: 400, contentType: "application/json; charset=utf-8", body: '{"error":"תקלה"}\n' }),
    });
    const asked = [];
    page.on("request", (r) => asked.push(new URL(r.url()).pathname));
    assert.equal(await page.evaluate(() => window.__settled), "תקלה");
    assert.equal(await visible(page, "about"), false, "no terms");
    await page.clock.runFor(5000);
    await until("a heartbeat", () => asked.includes("/alive"));
    assert.equal(asked.includes("/api/news"), false);
  });

  test("מתחילים is enabled only while the box is ticked; it records the acceptance and hands over", async () => {
    const page = await ctx.page();
    const start = page.locator("#startBtn");
    assert.equal(await start.isDisabled(), true);
    await page.click("#agree");
    assert.equal(await start.isDisabled(), false);
    await page.click("#agree");
    assert.equal(await start.isDisabled(), true);
    await page.click("#agree");
    const accept = page.waitForRequest((r) => r.url().endsWith("/api/accept"));
    await start.click();
    const req = await accept;
    assert.equal(req.method(), "POST");
    assert.equal(req.postData(), "{}");
    assert.equal(await visible(page, "about"), false);
    assert.equal(await page.evaluate(() => window.__seen.firstRunDone), 1);
    await until("the stored acceptance", () => {
      try { return JSON.parse(fs.readFileSync(path.join(ctx.prog.app, "prefs.json"), "utf8")).accepted === true; } catch { return false; }
    });
    const again = await ctx.page();
    assert.equal(await visible(again, "about"), false, "accepted terms are not asked again");
  });
});

group("outside links", { prefs: { accepted: true } }, (ctx) => {
  test("a click on an https link stays on the page and asks the server to open the full address", async () => {
    const page = await ctx.page();
    await page.evaluate(() => {
      document.body.insertAdjacentHTML("afterbegin",
        '<a id="lnk" href="https://example.org/a/b?x=1&y=%D7%90#part" target="_blank" ' +
        'style="position:fixed;top:60px;left:0;z-index:100;background:#fff"><span id="lnkIn">קישור</span></a>');
    });
    const cases = [
      ["#lnkIn", "https://example.org/a/b?x=1&y=%D7%90#part"],
      [".sig a", SITE],
      [".sig img", SITE],
    ];
    let popups = 0;
    page.context().on("page", () => popups++);
    const where = page.url();
    for (const [sel, url] of cases) {
      const asked = page.waitForRequest((r) => r.url().endsWith("/api/link"));
      await page.click(sel);
      const req = await asked;
      assert.equal(req.method(), "POST");
      assert.deepEqual(req.postDataJSON(), { url }, sel);
      assert.equal(page.url(), where);
    }
    await page.evaluate(() => Base.showAbout(false));
    const asked = page.waitForRequest((r) => r.url().endsWith("/api/link"));
    await page.click("#siteBtn");
    assert.deepEqual((await asked).postDataJSON(), { url: SITE });
    await sleep(300);
    assert.equal(popups, 0);
  });
});

// Screenshots for a person to look at, with the measurements they show checked.
group("look", { prefs: { accepted: true } }, (ctx) => {
  const style = (page, sel, props) => page.evaluate(([s, p]) => {
    const cs = getComputedStyle(document.querySelector(s));
    return Object.fromEntries(p.map((k) => [k, cs.getPropertyValue(k)]));
  }, [sel, props]);
  const shot = (page, name) => page.screenshot({ path: path.join(SHOTS, name + ".png") });

  test("the about dialog in both modes", async () => {
    const page = await ctx.page({ reducedMotion: true });
    await page.evaluate(() => Base.showAbout(false));
    await shot(page, "about-normal");
    const box = await page.locator("#about .dlg").boundingBox();
    assert.equal(Math.round(box.width), 640);
    assert.deepEqual(await style(page, "#about .dlg", ["border-top-left-radius", "padding-top", "padding-left", "padding-bottom"]),
      { "border-top-left-radius": "24px", "padding-top": "26px", "padding-left": "28px", "padding-bottom": "24px" });
    assert.deepEqual(await style(page, "#aboutTitle", ["color", "font-size", "font-weight"]),
      { color: "rgb(240, 192, 79)", "font-size": "25px", "font-weight": "700" });
    // The close button sits 12px from the top and from the inline end, which is the left.
    const x = await page.locator("#aboutX").boundingBox();
    // (The box's border is 1.5px.)
    assert.ok(Math.abs(x.y - box.y - 13.5) <= 1, `close button at ${x.y - box.y}px from the top`);
    assert.ok(Math.abs(x.x - box.x - 13.5) <= 1, `close button at ${x.x - box.x}px from the left`);
    assert.equal(await page.textContent("#about [data-version]"), "גרסה 1.0.0");
    assert.equal(await page.getAttribute("#about [data-version]", "data-version"), "1.0.0");
    await page.keyboard.press("Escape");
    await page.evaluate(() => Base.showAbout(true));
    await shot(page, "about-first-run");
    assert.deepEqual(await style(page, "#startBtn", ["opacity", "cursor"]), { opacity: "0.45", cursor: "not-allowed" });
    const start = await page.locator("#startBtn").boundingBox();
    const inner = await page.evaluate(() => document.querySelector("#about .dlg").clientWidth - 56);
    assert.ok(Math.abs(start.width - inner) <= 1, "the start button is as wide as the box");
    // Pressing a disabled button does not scale it.
    await page.mouse.move(start.x + start.width / 2, start.y + start.height / 2);
    await page.mouse.down();
    assert.equal((await style(page, "#startBtn", ["transform"])).transform, "none");
    await page.mouse.up();
    await page.mouse.move(5, 5);
    await page.click("#agree");
    await shot(page, "about-first-run-ticked");
    const upd = await page.locator("#updBtn").boundingBox();
    await page.mouse.move(upd.x + upd.width / 2, upd.y + upd.height / 2);
    await page.mouse.down();
    assert.match((await style(page, "#updBtn", ["transform"])).transform, /^matrix\(0\.97, 0, 0, 0\.97/);
    await page.mouse.up();
  });

  test("the confirmation dialog, a bad toast and the busy overlay", async () => {
    const page = await ctx.page({ reducedMotion: true });
    await page.evaluate(() => Base.ask("למחוק את הטופס?", "״אישור יציאה לטיול״ יימחק.", "🗑 מחיקה", () => {},
      { label: "➕ טופס חדש", run() {} }));
    await shot(page, "ask");
    assert.equal(Math.round((await page.locator("#askDlg .dlg").boundingBox()).width), 460);
    assert.deepEqual(await style(page, "#askYes", ["color", "border-top-color", "min-height", "border-top-left-radius"]),
      { color: "rgb(255, 179, 168)", "border-top-color": "rgb(255, 179, 168)", "min-height": "46px", "border-top-left-radius": "999px" });
    assert.equal((await style(page, "#askDlg", ["background-color"]))["background-color"], "rgba(3, 9, 26, 0.72)");
    await page.keyboard.press("Escape");
    await page.evaluate(() => Base.toast("השמירה לא הצליחה: התוכנה לא עונה. אולי היא נסגרה? פתחו אותה שוב.", [], true));
    await shot(page, "toast-bad");
    const t = await page.locator("#toast").boundingBox();
    assert.ok(Math.abs(t.y + t.height - (860 - 96)) <= 1, "96px above the bottom");
    const room = await page.evaluate(() => {
      const probe = document.createElement("div");
      probe.style.cssText = "position:fixed;left:0;right:0;top:0;height:1px";
      document.body.appendChild(probe);
      const r = probe.getBoundingClientRect();
      probe.remove();
      return { left: r.left, width: r.width };
    });
    assert.ok(Math.abs(t.x + t.width / 2 - (room.left + room.width / 2)) <= 1, "centred");
    assert.ok(t.width <= 680);
    assert.deepEqual(await style(page, "#toast", ["background-color", "color", "font-weight", "z-index"]),
      { "background-color": "rgb(255, 228, 224)", color: "rgb(7, 19, 49)", "font-weight": "600", "z-index": "60" });
    await page.evaluate(() => Base.toast("קובץ ה-PDF נשמר בתיקייה.", [{ label: "📁 לתיקייה", run() {} }]));
    await shot(page, "toast-button");
    assert.equal((await style(page, "#toast", ["background-color"]))["background-color"], "rgb(255, 255, 255)");
    await page.evaluate(() => Base.busy("מכינים PDF..."));
    await shot(page, "busy");
    assert.deepEqual(await style(page, "#busy", ["z-index", "background-color"]), { "z-index": "70", "background-color": "rgba(3, 9, 26, 0.6)" });
    // Reduced motion stands the spinner still; without it, it turns every 0.8 s.
    assert.equal((await style(page, ".spin", ["animation-name"]))["animation-name"], "none");
    const moving = await ctx.page();
    await moving.evaluate(() => Base.busy("רגע"));
    assert.deepEqual(await style(moving, ".spin", ["animation-name", "animation-duration", "animation-iteration-count", "animation-timing-function"]),
      { "animation-name": "spin", "animation-duration": "0.8s", "animation-iteration-count": "infinite", "animation-timing-function": "linear" });
  });

  test("the signature at rest and opened by the pointer and by the keyboard", async () => {
    const page = await ctx.page({ reducedMotion: true });
    const sig = page.locator(".sig a");
    const rest = await sig.boundingBox();
    await page.screenshot({ path: path.join(SHOTS, "sig-rest.png"), clip: { x: 0, y: 860 - 110, width: 420, height: 110 } });
    assert.deepEqual([Math.round(rest.x), Math.round(860 - rest.y - rest.height), Math.round(rest.width), Math.round(rest.height)],
      [16, 16, 54, 54]);
    assert.deepEqual(await style(page, ".sig span", ["opacity", "width"]), { opacity: "0", width: "0px" });
    await sig.hover();
    await page.screenshot({ path: path.join(SHOTS, "sig-open.png"), clip: { x: 0, y: 860 - 110, width: 420, height: 110 } });
    const open = await sig.boundingBox();
    assert.ok(open.width > 54 + 100 && open.width <= 54 + 260 + 1, `opened to ${open.width}px`);
    assert.equal(Math.round(open.y), Math.round(rest.y) - 2, "rises 2px");
    assert.equal(Math.round(open.x), 16, "opens towards the right, the emblem stays put");
    assert.equal((await style(page, ".sig span", ["opacity"])).opacity, "1");
    const lines = await page.evaluate(() => ["b", "small"].map((t) => document.querySelector(".sig " + t).getClientRects().length));
    assert.deepEqual(lines, [1, 1], "the text never wraps");
    assert.deepEqual(await style(page, ".sig em", ["font-style", "color"]), { "font-style": "normal", color: "rgb(138, 90, 18)" });
    await page.mouse.move(640, 300);
    assert.equal((await style(page, ".sig span", ["opacity"])).opacity, "0");
    await page.evaluate(() => document.querySelector(".sig a").focus());
    await page.keyboard.press("Shift+Tab");
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement === document.querySelector(".sig a")), true);
    assert.equal((await style(page, ".sig span", ["opacity"])).opacity, "1", "opens on keyboard focus");
  });

  test("the hidden attribute wins over every component's display, and tall dialogs scroll inside", async () => {
    const page = await ctx.page();
    for (const id of ["about", "askDlg", "toast", "busy", "askAlt", "updText", "firstRun"])
      assert.equal((await style(page, "#" + id, ["display"])).display, "none", id);
    await page.evaluate(() => {
      document.getElementById("fxText").style.height = "3000px";
      Base.open("fx");
    });
    const box = await page.locator("#fx .dlg").boundingBox();
    assert.ok(Math.abs(box.y - 20) <= 1 && Math.abs(box.height - (860 - 40)) <= 1, JSON.stringify(box));
    assert.equal(await page.evaluate(() => { const d = document.querySelector("#fx .dlg"); return d.scrollHeight > d.clientHeight; }), true);
    assert.equal((await style(page, "#fx .dlg", ["overflow-y"]))["overflow-y"], "auto");
  });

  test("the layers stack top bar, signature, dialogs, toast and busy overlay in that order", async () => {
    const page = await ctx.page();
    const z = await page.evaluate(() => [".top", ".sig", ".overlay", ".toast", ".busy"].map((s) => {
      const el = document.querySelector(s);
      return el ? getComputedStyle(el).zIndex : null;
    }));
    assert.deepEqual(z, ["20", "30", "40", "60", "70"]);
    assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).colorScheme), "dark");
    assert.equal((await style(page, "body", ["background-color", "color", "font-size"]))["background-color"], "rgb(7, 19, 49)");
  });

  test("printing the window leaves out the signature, the toast and the bars", async () => {
    const page = await ctx.page();
    await page.evaluate(() => Base.toast("הודעה"));
    await page.emulateMedia({ media: "print" });
    for (const sel of [".sig", ".toast", ".top"]) assert.equal((await style(page, sel, ["display"])).display, "none", sel);
    await page.evaluate(() => { document.getElementById("news").hidden = false; });
    assert.equal((await style(page, "#news", ["display"])).display, "none");
  });
});

group("a stopped server", { prefs: { accepted: true } }, (ctx) => {
  test("every call rejects with the message that the program does not answer", async () => {
    const page = await ctx.page();
    await stop(ctx.prog);
    for (const args of [["/api/ping"], ["/api/data", {}]]) {
      const msg = await page.evaluate((a) => Base.api(...a).then(() => "resolved", (e) => e.message), args);
      assert.equal(msg, GONE);
    }
  });
});
