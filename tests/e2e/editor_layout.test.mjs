// The editor page in every window a school computer gives it, zoomed or small: the columns it
// lays out, every control within reach, nothing scrolling sideways, and a focus that never hides
// under the sticky top bar. The screenshots go to $ZEMRILO_SHOTS for a human look.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { openBrowser, openEditor, until, shot, SHOTS } from "./editor_harness.mjs";

let browser;
before(async () => { browser = await openBrowser(); });
after(async () => { await browser.close(); });

// columns: 3 side by side; 2 with the preview under the editor; 1 all stacked.
const WINDOWS = [
  { width: 1400, height: 900, zoom: 1, columns: 3 },
  { width: 1200, height: 800, zoom: 1, columns: 3 },
  { width: 1024, height: 700, zoom: 1, columns: 2 },
  { width: 800, height: 600, zoom: 1, columns: 2 },
  { width: 1400, height: 900, zoom: 2, columns: 1 },
];

function doc() {
  const types = ["line", "date", "check", "yesno", "text", "heading", "table", "sign"];
  const fields = types.concat(types.slice(0, 4)).map((type, i) => {
    const f = { id: "f" + i, type, label: type === "text" ? "פסקה של טקסט חופשי שנכתבת לאורך השורה" : "שדה מספר " + (i + 1), half: i % 3 === 0 };
    if (type === "check") f.options = ["אפשרות א", "אפשרות ב", "אפשרות ג"];
    if (type === "table") { f.cols = ["פריט", "כמות", "הערות"]; f.rows = 3; }
    if (type === "line") { f.lines = 2; f.name = i === 0; }
    return f;
  });
  const names = Array.from({ length: 30 }, (_, i) => "תלמיד מספר " + (i + 1)).join("\n");
  const main = { id: "main", kind: "trip", title: "אישור הורים ליציאה לטיול שנתי", intro: "הורים יקרים,\nנא למלא ___________ עד ___________.", fields, names, tear: true, tearText: "אני מאשר.", date: "2026-03-05", updated: 9 };
  const others = Array.from({ length: 6 }, (_, i) => ({ id: "o" + i, kind: "reg", title: "טופס רישום " + (i + 1), fields: [{ id: "x", type: "line", label: "שם" }], updated: i }));
  return { forms: [main, ...others], cur: "main", settings: { org: "תלמוד תורה \"אור\"", phone: "02-5555555", signer: "ההנהלה" } };
}

async function geometry(page) {
  return page.evaluate(() => {
    const r = (sel) => {
      const b = document.querySelector(sel).getBoundingClientRect();
      return { left: b.left, right: b.right, top: b.top + scrollY, bottom: b.bottom + scrollY, width: b.width };
    };
    return {
      sideways: document.documentElement.scrollWidth - document.documentElement.clientWidth,
      side: r(".side"), editor: r("#editor"), prev: r(".prev"),
    };
  });
}

function checkColumns(g, columns) {
  const { side, editor, prev } = g;
  if (columns === 3) {
    assert.ok(side.left >= editor.right + 13 && editor.left >= prev.right + 13, "list, editor and preview stand side by side, right to left");
  } else if (columns === 2) {
    assert.ok(side.left >= editor.right + 13, "the list stands right of the editor");
    assert.ok(prev.top >= editor.bottom + 13, "the preview stands under the editor");
    assert.ok(Math.abs(prev.left - editor.left) < 1 && Math.abs(prev.right - editor.right) < 1, "the preview takes the editor's width");
  } else {
    assert.ok(editor.top >= side.bottom + 13 && prev.top >= editor.bottom + 13, "list, editor and preview stand one under the other");
    assert.ok(Math.abs(side.width - editor.width) < 1 && Math.abs(prev.width - editor.width) < 1, "all three take the full width");
  }
}

// Every control is scrolled to and must be the thing under its own centre: nothing covers it.
async function covered(page) {
  return page.evaluate(() => {
    const sel = "a[href],button,input:not([type=hidden]),select,textarea,[tabindex]:not([tabindex='-1'])";
    const bad = [];
    for (const el of document.querySelectorAll(sel)) {
      if (el.closest("[hidden],[inert]") || !el.getClientRects().length || el.disabled) continue;
      el.scrollIntoView({ block: "center", inline: "center" });
      const b = el.getBoundingClientRect();
      const hit = document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2);
      if (!hit || !(hit === el || el.contains(hit))) bad.push((el.id || el.className || el.tagName) + " under " + (hit ? hit.id || hit.className || hit.tagName : "nothing"));
    }
    scrollTo(0, 0);
    return bad;
  });
}

// Where the focus is: never the body, inside the window, clear of a sticky top bar, with a ring.
async function focusSpot(page) {
  return page.evaluate(() => {
    const a = document.activeElement;
    if (!a || a === document.body) return { body: true };
    const b = a.getBoundingClientRect(), bar = document.querySelector(".top");
    const sticky = getComputedStyle(bar).position === "sticky";
    const s = getComputedStyle(a);
    return {
      what: a.id || a.getAttribute("aria-label") || a.textContent.trim().slice(0, 20) ||
        a.tagName + ":" + a.type + ":" + (a.getAttribute("data-f") || a.getAttribute("data-k") || (a.closest("label") || a).textContent.trim().slice(0, 20)),
      top: b.top, bottom: b.bottom, height: b.height, floor: sticky ? bar.getBoundingClientRect().bottom : 0, h: innerHeight,
      fixed: !!a.closest(".top,.sig,.side,.prev"),
      ring: s.outlineStyle !== "none" && parseFloat(s.outlineWidth) >= 2,
    };
  });
}

// From the body through every stop of the page to its end, where the browser takes the focus out.
async function walk(page, key, tag) {
  const seen = [];
  await page.evaluate(() => document.activeElement && document.activeElement.blur());
  for (let i = 0; i < 400; i++) {
    await page.keyboard.press(key);
    const f = await focusSpot(page);
    if (f.body || (seen.length && f.what === seen[0])) break;
    seen.push(f.what);
    assert.ok(f.ring, `${tag}: ${f.what} shows a focus ring`);
    if (f.fixed) continue;
    assert.ok(f.top >= f.floor - 0.5, `${tag}: ${f.what} at ${f.top} hides under the top bar ending at ${f.floor}`);
    if (f.height < f.h - f.floor) assert.ok(f.bottom <= f.h + 0.5, `${tag}: ${f.what} lies below the window`);
  }
  return seen;
}

for (const w of WINDOWS) {
  const tag = w.width + "x" + w.height + (w.zoom > 1 ? "-zoom" + w.zoom * 100 : "");

  test(`at ${tag} the editor keeps room, nothing is covered and the focus stays in sight`, async () => {
    const h = await openEditor(browser, { data: doc(), viewport: { width: w.width, height: w.height }, zoom: w.zoom });
    const { page } = h;
    try {
      await until("the cards", async () => (await page.locator("#editor .fc").count()) === 12);
      await page.waitForTimeout(400);
      const g = await geometry(page);
      console.log(`${tag}: editor ${Math.round(g.editor.width)}px, list ${Math.round(g.side.width)}px, preview ${Math.round(g.prev.width)}px`);
      assert.ok(g.sideways <= 0, "nothing scrolls sideways");
      assert.ok(g.editor.width >= 320, `the editor column is ${g.editor.width}px`);
      checkColumns(g, w.columns);
      const title = await page.$eval('[data-f="title"]', (el) => el.scrollWidth <= el.clientWidth + 1 && el.getBoundingClientRect().width >= 200);
      assert.ok(title, "the title field shows the whole title");
      assert.deepEqual(await covered(page), []);
      await shot(page, "layout-" + tag);
      await page.screenshot({ path: path.join(SHOTS, "layout-" + tag + "-full.png"), fullPage: true });

      const forth = await walk(page, "Tab", tag);
      const back = await walk(page, "Shift+Tab", tag);
      assert.ok(forth.length > 100, "the walk went round the whole page: " + forth.length);
      assert.equal(back.length, forth.length, "Shift+Tab goes round the same stops");

      // Each dialog fits the window and scrolls inside when it must; nothing in it is out of reach.
      for (const [button, id] of [["#prBtn", "prDlg"], ["#wordBtn", "wDlg"], ["#orgBtn", "oDlg"], ["#eNew", "tDlg"], ["#bkBtn", "bkDlg"], ["#aboutBtn", "about"]]) {
        await page.click(button);
        await until(id, () => page.isVisible("#" + id));
        const box = await page.$eval("#" + id + " .dlg", (b) => {
          const r = b.getBoundingClientRect();
          return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, w: innerWidth, h: innerHeight, sideways: b.scrollWidth - b.clientWidth };
        });
        assert.ok(box.top >= 19 && box.bottom <= box.h - 19 && box.left >= 19 && box.right <= box.w - 19, id + " fits the window");
        assert.ok(box.sideways <= 0, id + " does not scroll sideways");
        assert.deepEqual(await covered(page), [], "in " + id);
        await shot(page, "layout-" + tag + "-" + id);
        await page.keyboard.press("Escape");
      }
      assert.deepEqual(h.errors, []);
    } finally {
      await h.done();
    }
  });
}
