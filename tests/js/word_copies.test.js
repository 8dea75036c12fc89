"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { Core } = require("../lib/joined.js");

// A PNG's first 24 bytes hold its width and height; nothing after them is read.
function png(w, h) {
  const b = Buffer.alloc(33);
  Buffer.from([137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82]).copy(b);
  b.writeUInt32BE(w, 16);
  b.writeUInt32BE(h, 20);
  return "data:image/png;base64," + b.toString("base64");
}

// A JPEG with an application segment before its frame header (height, then width).
function jpeg(w, h) {
  const app = [0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0, 0, 1, 0, 1, 0, 0];
  const sof = [0xFF, 0xC0, 0x00, 0x11, 0x08, h >> 8, h & 255, w >> 8, w & 255, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1];
  return "data:image/jpeg;base64," + Buffer.from([0xFF, 0xD8, ...app, ...sof, 0xFF, 0xD9]).toString("base64");
}

const FULL = { org: "ת״ת נטעי אורה", sub: "הנהלה", address: "הרקפות 17", phone: "02-5371846" };

function word(settings, form, list) {
  const d = Core.normalize({ forms: [form], settings });
  return Core.docx(d, d.forms[0], list);
}
const headOf = (doc) => doc.blocks[0];
const runsText = (paras) => paras.map((p) => p.map((r) => r.text).join(""));

test("the letterhead is a table without lines over a navy rule: logo, name block, date", () => {
  const logo = png(400, 200);
  const doc = word({ ...FULL, logo }, { title: "t", date: "2026-12-15" });
  const lh = headOf(doc);
  assert.deepEqual(Object.keys(lh), ["t", "border", "rule", "widths", "rows"]);
  assert.equal(lh.t, "table");
  assert.equal(lh.border, "none");
  assert.equal(lh.rule, "0B1D49");
  assert.equal(lh.rows.length, 1);
  const [pic, name, date] = lh.rows[0];
  // 400 by 200 pixels fit 30 by 16 mm as on paper: 85 by 43 points.
  assert.deepEqual(pic, { paras: [[{ pic: 1, w: 85, h: 43 }]] });
  assert.deepEqual(doc.pics, [logo]);
  assert.deepEqual(name.paras, [
    [{ text: "ת״ת נטעי אורה", b: true, size: 14, color: "0B1D49" }],
    [{ text: "הנהלה · הרקפות 17 · 02-5371846", size: 10, color: "5A6788" }]
  ]);
  assert.equal(date.align, "end");
  assert.deepEqual(runsText(date.paras), ["15.12.2026", Core.heb("2026-12-15")]);
  assert.equal(lh.widths.length, 3);
  assert.equal(lh.widths.reduce((a, b) => a + b), 100);
  assert.equal(lh.widths[2], 24);
  assert.ok(lh.widths[0] >= Math.ceil(85 * 100 / 510), "the logo's column holds the logo");
  assert.equal(doc.blocks[1].t, "h1");
});

test("the letterhead holds what the settings have, and is there whenever the printed one is", () => {
  const cases = [
    ["nothing to head", { sub: "s", address: "a" }, "", null],
    ["only a phone", { phone: "050" }, "", { cols: 1, lines: ["", "050"] }],
    ["a name alone", { org: "ת״ת" }, "", { cols: 1, lines: ["ת״ת"] }],
    ["a name and a date", { org: "ת״ת" }, "2024-01-09", { cols: 2, lines: ["ת״ת"], date: "9.1.2024" }],
    ["a logo alone", { logo: png(40, 20) }, "", { cols: 2, lines: [""], pic: { w: 30, h: 15 } }]
  ];
  for (const [what, settings, date, want] of cases) {
    const doc = word(settings, { title: "t", date });
    const lh = headOf(doc);
    if (!want) {
      assert.equal(lh.t, "h1", what);
      assert.equal(doc.pics, undefined, what);
      continue;
    }
    assert.equal(lh.t, "table", what);
    const row = lh.rows[0];
    assert.equal(row.length, want.cols, what);
    assert.equal(lh.widths.reduce((a, b) => a + b), 100, what);
    const name = want.pic ? row[1] : row[0];
    assert.deepEqual(runsText(name.paras), want.lines, what);
    if (want.date) assert.equal(row[row.length - 1].paras[0][0].text, want.date, what);
    if (want.pic) {
      assert.deepEqual(row[0].paras[0][0], { pic: 1, ...want.pic }, what);
      assert.deepEqual(doc.pics, [settings.logo], what);
    } else {
      assert.equal(doc.pics, undefined, what);
    }
  }
});

test("a logo is sized from its own pixels, PNG or JPEG, and never enlarged", () => {
  const cases = [
    [png(400, 200), { w: 85, h: 43 }],
    [png(200, 200), { w: 45, h: 45 }],
    [png(40, 20), { w: 30, h: 15 }],
    [png(1, 1), { w: 1, h: 1 }],
    [jpeg(200, 100), { w: 85, h: 43 }],
    [jpeg(60, 60), { w: 45, h: 45 }],
    // A picture whose size cannot be read gets a square of the letterhead's height.
    ["data:image/png;base64,AAAA", { w: 45, h: 45 }],
    ["data:image/jpeg;base64,/9j/", { w: 45, h: 45 }]
  ];
  for (const [logo, want] of cases) {
    const lh = headOf(word({ logo }, { title: "t" }));
    assert.deepEqual(lh.rows[0][0].paras[0][0], { pic: 1, ...want }, logo.slice(0, 40));
  }
});

test("personal Word copies: one copy per name, each after a page break, the name in its fields", () => {
  const trip = Core.TEMPLATES.trip.make();
  const d = Core.normalize({ forms: [trip], settings: { ...FULL, logo: png(100, 50) } });
  const f = d.forms[0];
  const one = Core.docx(d, f);
  const names = ["כהן דוד", "לוי <שרה>", "אבי"];
  const doc = Core.docx(d, f, names);
  assert.equal(doc.title, f.title);
  assert.equal(doc.credit, Core.CREDIT);
  assert.deepEqual(doc.pics, one.pics, "the logo is listed once for all copies");

  const copies = [[]];
  for (const b of doc.blocks) {
    if (b.t === "break") copies.push([]);
    else copies[copies.length - 1].push(b);
  }
  assert.equal(copies.length, 3);
  const nameField = f.fields.find((x) => x.name);
  copies.forEach((blocks, i) => {
    assert.equal(blocks.length, one.blocks.length, "each copy is the whole form");
    assert.deepEqual(blocks[0], one.blocks[0], "each copy has the letterhead");
    const line = blocks.find((b) => b.runs && b.runs[0].text === nameField.label + ": ");
    assert.deepEqual(line.runs[1], { text: names[i] });
    // Every other block is the same as in the single form.
    const others = blocks.filter((b) => b !== line);
    assert.deepEqual(others, one.blocks.filter((b) => !(b.runs && b.runs[0].text === nameField.label + ": ")));
  });
  // The single form keeps its empty line in the name field.
  const blankLine = one.blocks.find((b) => b.runs && b.runs[0].text === nameField.label + ": ");
  assert.deepEqual(blankLine.runs[1], { text: "_".repeat(38) });
});

test("a name fills only the fields marked for it, over their fixed value", () => {
  const form = {
    title: "t",
    fields: [
      { type: "line", label: "שם", name: true, value: "קבוע" },
      { type: "date", label: "יום", name: true },
      { type: "line", label: "כיתה", value: "ה׳" },
      { type: "line", label: "הערה" }
    ]
  };
  const fills = (list) => word({}, form, list).blocks.filter((b) => b.t === "p").map((b) => b.runs[1].text);
  assert.deepEqual(fills(["דן"]), ["דן", "דן", "ה׳", "_".repeat(38)]);
  assert.deepEqual(fills(), ["קבוע", "_".repeat(38), "ה׳", "_".repeat(38)]);
  assert.deepEqual(fills([]), fills(), "an empty list gives the single form");
  assert.equal(word({}, form, ["א", "ב"]).blocks.filter((b) => b.t === "break").length, 1);
});
