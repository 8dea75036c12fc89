// The update check and the announcement bar in real Chromium, against the running program.
// The program cannot reach the maker's site from a test, so every answer of /api/news is made up
// here with page.route; /api/adseen and /api/link go to the real server, which records the closed
// announcements in prefs.json and hands links to the xdg-open stand-in.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { makeHome, removeHome, start, stop, calls, until, sleep, openBrowser } from "../lib/program.mjs";

const SHOTS = process.env.ZEMRILO_SHOTS || path.join(os.tmpdir(), "zemrilo-news-shots");

// Every argument given to the xdg-open stand-in so far.
const opened = (p) => calls(p, "xdg-open").flatMap((c) => c.args);

function seenIds(p) {
  try {
    return Object.keys(JSON.parse(fs.readFileSync(path.join(p.app, "prefs.json"), "utf8")).seen || {});
  } catch {
    return [];
  }
}

// A page whose /api/news answers come from answer(): an object, "abort" for a call that never
// reaches the server, or a promise of either.
async function openPage(browser, p, answer) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, locale: "he-IL" });
  const page = await context.newPage();
  const seen = { news: [], errors: [] };
  page.on("pageerror", (e) => seen.errors.push(String(e)));
  // The page's own clock: when the answer of /api/state came in and when /api/news was asked for.
  // Read there, a slow machine cannot move one event against the other.
  await page.addInitScript(() => {
    const fetchNow = window.fetch.bind(window);
    window.__times = { state: null, news: null };
    window.fetch = (url, init) => {
      const name = new URL(String(url), location.href).pathname;
      if (name === "/api/news" && window.__times.news === null) window.__times.news = performance.now();
      const answer = fetchNow(url, init);
      if (name === "/api/state") answer.then(() => { window.__times.state ??= performance.now(); }, () => {});
      return answer;
    };
  });
  await page.route("**/api/news", async (route) => {
    seen.news.push({ token: route.request().headers()["x-token"] || "", method: route.request().method() });
    const a = await answer();
    if (a === "abort") return route.abort();
    return route.fulfill({ status: 200, contentType: "application/json; charset=utf-8", body: JSON.stringify(a) });
  });
  await page.goto(p.url);
  await page.waitForFunction(() => typeof Base === "object");
  return { page, context, seen };
}

const visible = (page, id) => page.evaluate((i) => { const e = document.getElementById(i); return !!e && !e.hidden; }, id);

async function shoot(page, name) {
  fs.mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: path.join(SHOTS, name + ".png") });
}

describe("site channel in the editor page", () => {
  let browser, prog;
  before(async () => {
    // The terms already accepted.
    prog = await start(makeHome("zemrilo-news-", { prefs: { accepted: true } }), { own: true });
    browser = await openBrowser();
  });
  after(async () => {
    if (browser) await browser.close();
    if (!prog) return;
    await stop(prog, "SIGTERM");
    removeHome(prog);
  });

  test("the quiet check shows the toast with its download button only when newer", async () => {
    const newer = { latest: "1.2.0", url: "https://quorvell.example/download/zemrilo", notes: "תיקונים", newer: true, ads: [] };
    const { page, context, seen } = await openPage(browser, prog, () => newer);
    try {
      await until("the toast", () => visible(page, "toast"));
      assert.equal(await page.textContent("#toastText"), "יש גרסה חדשה של התוכנה (1.2.0). העבודות השמורות יישארו.");
      assert.deepEqual(await page.$$eval("#toastBtns button", (bs) => bs.map((b) => b.textContent)), ["⬇ להורדה"]);
      assert.equal(await visible(page, "updText"), false, "a quiet check writes nothing into the about dialog");
      assert.equal(await visible(page, "news"), false, "no announcements, no bar");
      assert.equal(seen.news.length, 1);
      assert.equal(seen.news[0].method, "GET");
      assert.match(seen.news[0].token, /^[0-9a-f]{48}$/);
      const times = await page.evaluate(() => window.__times);
      assert.ok(times.state !== null && times.news !== null, JSON.stringify(times));
      assert.ok(times.news - times.state >= 1490, `the quiet check waits for 1500 ms after the state: ${JSON.stringify(times)}`);
      await shoot(page, "toast-newer");
      await page.click("#toastBtns button");
      assert.equal(await visible(page, "toast"), false);
      await until("the download page to open", () => opened(prog).includes(newer.url));
      assert.deepEqual(seen.errors, []);
    } finally {
      await context.close();
    }

    for (const quietAnswer of [
      { latest: "1.0.0", url: "https://quorvell.example/", newer: false, ads: [] },
      { latest: "", url: "", newer: false, ads: [], error: true },
      "abort",
    ]) {
      const { page, context, seen } = await openPage(browser, prog, () => quietAnswer);
      try {
        await until("the quiet check", () => seen.news.length === 1);
        await sleep(700);
        assert.equal(await visible(page, "toast"), false, "no toast for " + JSON.stringify(quietAnswer));
        assert.equal(await visible(page, "updText"), false);
        assert.deepEqual(seen.errors, []);
      } finally {
        await context.close();
      }
    }
  });

  test("a normal check fills updText with each of its texts", async () => {
    let next = { latest: "1.0.0", url: "https://quorvell.example/", newer: false, ads: [] };
    let gate = null;
    const { page, context, seen } = await openPage(browser, prog, async () => {
      if (gate) await gate.promise;
      return next;
    });
    const check = async (answer, via = "#updBtn") => {
      const before = seen.news.length;
      next = answer;
      let open;
      gate = { promise: new Promise((r) => { open = r; }) };
      await page.click(via);
      await until("the check to be asked", () => seen.news.length === before + 1);
      assert.equal(await page.textContent("#updText"), "בודקים...");
      assert.equal(await visible(page, "updText"), true);
      open();
      gate = null;
      await until("the result", async () => (await page.textContent("#updText")) !== "בודקים...");
    };
    const shown = () => page.$eval("#updText", (e) => ({
      text: [...e.childNodes].filter((n) => n.nodeType === 3).map((n) => n.textContent).join(""),
      buttons: [...e.querySelectorAll("button")].map((b) => b.className + ":" + b.textContent),
      breaks: e.querySelectorAll("br").length,
    }));
    try {
      await until("the quiet check", () => seen.news.length === 1);
      await sleep(300);
      assert.equal(await visible(page, "toast"), false);

      // The top bar's button opens the about dialog and checks there.
      await check({ latest: "", url: "", newer: false, ads: [], error: true }, "#updTop");
      assert.equal(await visible(page, "about"), true);
      assert.deepEqual(await shown(), { text: "לא הצלחנו לבדוק עכשיו. אולי אין חיבור לאינטרנט.", buttons: [], breaks: 0 });

      const url = "https://quorvell.example/apps/kivrano/get";
      await check({ latest: "1.3.0", url, notes: "תיקוני הדפסה", newer: true, ads: [] });
      assert.deepEqual(await shown(), {
        text: "יש גרסה חדשה: 1.3.0. תיקוני הדפסה",
        buttons: ["btn btn--gold:⬇ להורדת הגרסה החדשה"],
        breaks: 1,
      });
      assert.equal(await visible(page, "toast"), false, "a normal check shows no toast");
      await shoot(page, "about-newer");
      await page.click("#updText button");
      await until("the download page to open", () => opened(prog).includes(url));

      await check({ latest: "1.3.0", url, newer: true, ads: [] });
      assert.equal((await shown()).text, "יש גרסה חדשה: 1.3.0");

      await check({ latest: "1.0.0", url: "https://quorvell.example/", newer: false, ads: [] });
      assert.deepEqual(await shown(), { text: "יש לכם את הגרסה החדשה ביותר.", buttons: [], breaks: 0 });

      // The result stays when the dialog is closed and opened again.
      await page.click("#aboutX");
      assert.equal(await visible(page, "about"), false);
      await page.evaluate(() => Base.showAbout(false));
      assert.equal(await visible(page, "updText"), true);
      assert.equal((await shown()).text, "יש לכם את הגרסה החדשה ביותר.");

      await check("abort");
      assert.deepEqual(await shown(), { text: "לא הצלחנו לבדוק עכשיו.", buttons: [], breaks: 0 });
      assert.deepEqual(seen.errors, []);
    } finally {
      await context.close();
    }
  });

  test("the bar shows one announcement at a time and closing one records it and shows the next", async () => {
    const ads = [
      { id: "a1", title: "יום עיון", text: "ההרשמה נפתחה.", link: "https://quorvell.example/a1", label: "להרשמה" },
      { id: "7", text: "הודעה בלי קישור" },
      { id: "c3", title: "חדש", text: "טופס נוסף", link: "https://quorvell.example/c3" },
    ];
    const { page, context, seen } = await openPage(browser, prog, () => ({ latest: "1.0.0", url: "https://quorvell.example/", newer: false, ads }));
    const bar = () => page.$eval("#news", (e) => ({
      hidden: e.hidden,
      horn: e.firstElementChild ? e.firstElementChild.textContent + "@" + e.firstElementChild.style.fontSize : "",
      title: e.querySelector("p b") ? e.querySelector("p b").textContent : null,
      para: e.querySelector("p") ? e.querySelector("p").textContent : null,
      buttons: [...e.querySelectorAll("button")].map((b) => b.className + ":" + b.textContent + (b.getAttribute("aria-label") ? "(" + b.getAttribute("aria-label") + ")" : "")),
    }));
    const closeFirst = () => page.click("#news button.x");
    try {
      await until("the bar", () => visible(page, "news"));
      assert.deepEqual(await bar(), {
        hidden: false,
        horn: "📣@22px",
        title: "יום עיון",
        para: "יום עיון ההרשמה נפתחה.",
        buttons: ["btn btn--gold:להרשמה", "x:×(סגירת ההודעה)"],
      });
      await shoot(page, "bar-first");
      await page.click("#news button.btn--gold");
      await until("the announcement's page to open", () => opened(prog).includes(ads[0].link));

      await closeFirst();
      assert.deepEqual(await bar(), {
        hidden: false,
        horn: "📣@22px",
        title: null,
        para: "הודעה בלי קישור",
        buttons: ["x:×(סגירת ההודעה)"],
      });
      await until("a1 to be recorded", () => seenIds(prog).includes("a1"));

      await closeFirst();
      const third = await bar();
      assert.equal(third.para, "חדש טופס נוסף");
      assert.deepEqual(third.buttons, ["btn btn--gold:לפרטים", "x:×(סגירת ההודעה)"]);
      await until("7 to be recorded", () => seenIds(prog).includes("7"));

      await closeFirst();
      assert.equal(await visible(page, "news"), false, "the bar hides after the last one");
      await until("c3 to be recorded", () => seenIds(prog).includes("c3"));
      assert.deepEqual(seenIds(prog).sort(), ["7", "a1", "c3"]);
      assert.equal(seen.news.length, 1, "closing asks the site nothing");
      assert.deepEqual(seen.errors, []);
    } finally {
      await context.close();
    }
  });

  test("announcement texts are shown as plain text", async () => {
    const ads = [{ id: "h", title: "<img src=x onerror=alert(1)>", text: "<b>לא מודגש</b>" }];
    const { page, context } = await openPage(browser, prog, () => ({ latest: "1.0.0", url: "", newer: false, ads }));
    try {
      await until("the bar", () => visible(page, "news"));
      assert.equal(await page.$$eval("#news img, #news p b b", (l) => l.length), 0);
      assert.equal(await page.textContent("#news p"), "<img src=x onerror=alert(1)> <b>לא מודגש</b>");
    } finally {
      await context.close();
    }
  });
});
