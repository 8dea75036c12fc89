"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { Core } = require("../lib/joined.js");
const { parse, cls, kids, text, all } = require("./lib/html.js");

const PAY = Core.TEMPLATES.pay.make();
const TRIP = Core.TEMPLATES.trip.make();

function track(form, o = {}) {
  return Core.kitParts({ data: { settings: o.settings || {} }, form, track: o.track === undefined ? true : o.track, copies: o.copies, personal: o.personal });
}

// The page element, its header cells and its rows (each a list of cell texts, a box as "☐").
function read(body) {
  const top = kids(parse(body));
  assert.equal(top.length, 2);
  assert.equal(cls(top[0]), "track");
  assert.equal(cls(top[1]), "cr");
  const table = all(top[0], (e) => e.tag === "table");
  assert.equal(table.length, 1);
  const [thead, tbody] = kids(table[0]);
  assert.equal(thead.tag, "thead");
  assert.equal(tbody.tag, "tbody");
  const cellText = (c) => (kids(c).some((e) => e.tag === "i") ? "☐" : text(c));
  return {
    page: top[0],
    head: kids(kids(thead)[0]).map(text),
    rows: kids(tbody).map((tr) => kids(tr).map(cellText)),
    sub: text(all(top[0], (e) => cls(e) === "sub")[0])
  };
}

test("the tick-off list has one numbered row per name, with its boxes and an empty note", () => {
  const cases = [
    ["a form without a payment field", { ...TRIP, names: "כהן דוד\n\nלוי שרה\r\n" }, ["#", "שם", "הוחזר", "הערות"],
      [["1", "כהן דוד", "☐", ""], ["2", "לוי שרה", "☐", ""]]],
    ["a payment form", { ...PAY, names: "כהן דוד" }, ["#", "שם", "הוחזר", "שולם", "הערות"],
      [["1", "כהן דוד", "☐", "☐", ""]]],
    ["names pasted from a spreadsheet", { title: "t", names: "כהן\tדוד" }, ["#", "שם", "הוחזר", "הערות"],
      [["1", "כהן דוד", "☐", ""]]]
  ];
  for (const [what, form, head, rows] of cases) {
    const r = read(track(form).body);
    assert.deepEqual(r.head, head, what);
    assert.deepEqual(r.rows, rows, what);
  }
});

test("a payment column comes with an amount to write or a way of paying to tick", () => {
  const f = (fields) => ({ title: "t", names: "a", fields });
  const cases = [
    [[{ type: "line", label: "סכום ₪" }], true],
    [[{ type: "line", label: "המחיר ב-₪" }], true],
    [[{ type: "check", label: "אופן התשלום", options: ["מזומן"] }], true],
    [[{ type: "yesno", label: "שולם במזומן" }], true],
    [[{ type: "line", label: "שם התלמיד" }, { type: "sign", label: "חתימה" }], false],
    [[{ type: "heading", label: "תשלום" }, { type: "text", label: "התשלום יגבה בכיתה" }], false],
    [[{ type: "table", label: "פרטי הצ׳קים", cols: ["סכום"] }], false],
    [[], false]
  ];
  for (const [fields, paid] of cases) {
    assert.equal(read(track(f(fields)).body).head.includes("שולם"), paid, JSON.stringify(fields));
  }
});

test("the list carries the letterhead with the date, the form's title and how many names", () => {
  const settings = { org: "ת״ת נטעי אורה", phone: "02-5371846" };
  const r = read(track({ title: "טיול <שנתי>", date: "2026-12-15", names: "א\nב\nג" }, { settings }).body);
  const [lh, h1] = kids(r.page);
  assert.equal(cls(lh), "lh");
  assert.ok(text(lh).includes("ת״ת נטעי אורה"));
  assert.ok(text(lh).includes("15.12.2026"));
  assert.ok(text(lh).includes(Core.heb("2026-12-15")));
  assert.equal(h1.tag, "h1");
  assert.equal(text(h1), "טיול <שנתי>");
  assert.equal(r.sub, "רשימת מעקב · 3 שמות");
  assert.equal(read(track({ title: "t", names: "א" }).body).sub, "רשימת מעקב · 1 שם");
  // The logo heads the list as it heads the copies.
  const logo = "data:image/png;base64,iVBORw0KGgo=";
  const withLogo = kids(read(track({ title: "t", names: "א" }, { settings: { logo } }).body).page)[0];
  assert.equal(cls(withLogo), "lh");
  assert.deepEqual(all(withLogo, (e) => e.tag === "img").map((e) => e.attrs), [[["alt", ""]]]);
  // The picture itself is the letterhead's, through the stylesheet.
  assert.ok(track({ title: "t", names: "א" }, { settings: { logo } }).css.endsWith('.lh img{content:url("' + logo + '")}'));
  // Without a letterhead the page starts with the title.
  assert.equal(kids(read(track({ title: "t", names: "א" }).body).page)[0].tag, "h1");
});

test("every name of the form is listed, up to 500, and each prints as text", () => {
  const many = Array.from({ length: 600 }, (_, i) => "שם " + i).join("\n");
  const r = read(track({ title: "t", names: many }).body);
  assert.equal(r.rows.length, 500);
  assert.deepEqual(r.rows[499].slice(0, 2), ["500", "שם 499"]);
  const evil = read(track({ title: "t", names: "<b>יוסי</b>&amp;" }).body);
  assert.equal(evil.rows[0][1], "<b>יוסי</b>&amp;");
});

test("without names the list has the asked number of numbered empty rows", () => {
  const cases = [[undefined, 1], [3, 3], [0, 1], [700, 500], [2.5, 3]];
  for (const [copies, n] of cases) {
    const r = read(track({ title: "t" }, { copies }).body);
    assert.equal(r.rows.length, n, String(copies));
    r.rows.forEach((row, i) => assert.deepEqual(row, [String(i + 1), "", "☐", ""]));
  }
});

test("only a job that asks for the list gets it; the copies keep their own stylesheet", () => {
  const form = { ...TRIP, names: "א\nב" };
  const copies = track(form, { track: false, personal: true });
  assert.ok(copies.body.startsWith('<div class="pg sheet">'));
  for (const v of [false, 0, "", null]) assert.ok(track(form, { track: v, personal: true }).body.startsWith('<div class="pg sheet">'), String(v));
  const t = track(form);
  assert.equal(t.title, TRIP.title);
  assert.ok(t.css.startsWith(copies.css), "the list's stylesheet adds to the copies' one");
  assert.ok(t.css.length > copies.css.length);
  assert.equal(Core.kitParts({}).css, copies.css);
  // The tick-off list takes the names even when the job does not ask for personal copies.
  assert.equal(read(track(form, { personal: false }).body).rows.length, 2);
});
