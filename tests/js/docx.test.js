"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { Core } = require("../lib/joined.js");

const U38 = "_".repeat(38);
const U61 = "_".repeat(61);
const CUT = "✂" + " -".repeat(48);

function doc(settings, form) {
  const d = Core.normalize({ forms: [form], settings });
  return Core.docx(d, d.forms[0]);
}

// The blocks that follow the title.
function after(settings, form) {
  const blocks = doc(settings, form).blocks;
  const i = blocks.findIndex((b) => b.t === "h1");
  return blocks.slice(i + 1);
}

const fieldBlocks = (fd) => after({}, { title: "t", fields: [fd] });

test("docx gives the title, the credit line and the blocks", () => {
  const d = doc({}, { title: "אישור & <הורים>" });
  assert.deepEqual(Object.keys(d), ["title", "credit", "blocks"]);
  assert.equal(d.title, "אישור & <הורים>");
  assert.equal(d.credit, Core.CREDIT);
  assert.deepEqual(d.blocks, [{ t: "h1", runs: [{ text: "אישור & <הורים>" }], align: "center" }]);
});

test("each line of the letter is a paragraph of its own, underscores and all", () => {
  assert.deepEqual(after({}, { title: "t", intro: "שורה ___\n\nסוף" }), [
    { t: "p", runs: [{ text: "שורה ___" }] },
    { t: "p", runs: [{ text: "" }] },
    { t: "p", runs: [{ text: "סוף" }] }
  ]);
  assert.deepEqual(after({}, { title: "t", intro: "" }), []);
});

test("the tear-off part has the greeting, the cut line, the slip heading and its sentence as set", () => {
  const cut = { t: "p", space: 8, runs: [{ text: CUT, color: "5A6788" }] };
  const head = { t: "h2", runs: [{ text: "כותרת · ספח להחזרה" }] };
  assert.equal(CUT.length, 97);
  assert.deepEqual(after({}, { title: "כותרת", tear: true }), [cut, head]);
  assert.deepEqual(after({ signer: "ההנהלה" }, { title: "כותרת", tear: true, tearText: "מאשר." }), [
    { t: "p", runs: [{ text: "בברכה, ההנהלה" }] },
    cut,
    head,
    { t: "p", runs: [{ text: "מאשר." }] }
  ]);
  assert.deepEqual(after({ signer: "ההנהלה" }, { title: "כותרת", tearText: "מאשר." }), []);
});

test("line and date fields give a label and a value or a writing line", () => {
  const cases = [
    [{ type: "line", label: "שם", lines: 3 }, [
      { t: "p", runs: [{ text: "שם: ", b: true }, { text: U38 }] },
      { t: "p", runs: [{ text: U61 }] },
      { t: "p", runs: [{ text: U61 }] }
    ]],
    [{ type: "line", label: "כיתה", value: "ה׳", name: true }, [{ t: "p", runs: [{ text: "כיתה: ", b: true }, { text: "ה׳" }] }]],
    [{ type: "date", label: "תאריך", lines: 3 }, [{ t: "p", runs: [{ text: "תאריך: ", b: true }, { text: U38 }] }]],
    [{ type: "line", label: "" }, [{ t: "p", runs: [{ text: ": ", b: true }, { text: U38 }] }]]
  ];
  for (const [fd, want] of cases) assert.deepEqual(fieldBlocks(fd), want, JSON.stringify(fd));
});

test("a field filled from the names list is never filled in the Word document", () => {
  const form = { title: "t", names: "אבי\nבני", fields: [{ type: "line", label: "שם", name: true }] };
  assert.deepEqual(after({}, form), [{ t: "p", runs: [{ text: "שם: ", b: true }, { text: U38 }] }]);
});

test("check, yes-no, text and heading fields give one paragraph or heading", () => {
  const cases = [
    [{ type: "check", label: "אופן", options: ["מזומן", " ", "אשראי"] },
      [{ t: "p", runs: [{ text: "אופן:   ", b: true }, { text: "☐ מזומן     ☐ אשראי" }] }]],
    [{ type: "check", label: "x", options: ["", "  "] }, [{ t: "p", runs: [{ text: "x:   ", b: true }, { text: "" }] }]],
    [{ type: "check", label: "x", options: [" a "] }, [{ t: "p", runs: [{ text: "x:   ", b: true }, { text: "☐  a " }] }]],
    [{ type: "yesno", label: "מאשר" }, [{ t: "p", runs: [{ text: "מאשר:   ", b: true }, { text: "☐ כן      ☐ לא" }] }]],
    [{ type: "text", label: "שורה\nשנייה" }, [{ t: "p", runs: [{ text: "שורה\nשנייה" }] }]],
    [{ type: "heading", label: "פרטים" }, [{ t: "h2", runs: [{ text: "פרטים" }] }]]
  ];
  for (const [fd, want] of cases) assert.deepEqual(fieldBlocks(fd), want, JSON.stringify(fd));
});

test("a table field gives its caption and a table of the non-blank headings and empty rows", () => {
  const head = (t) => ({ paras: [[{ text: t, b: true }]], shade: "EEF1F8" });
  const cell = { paras: [[{ text: "" }]] };
  assert.deepEqual(fieldBlocks({ type: "table", label: "פרטים", cols: ["א", "", "ג"], rows: 3 }), [
    { t: "p", keep: true, runs: [{ text: "פרטים:", b: true }] },
    { t: "table", head: true, height: 22, rows: [[head("א"), head("ג")], [cell, cell], [cell, cell], [cell, cell]] }
  ]);
  assert.deepEqual(fieldBlocks({ type: "table", label: "", cols: [" ", ""], rows: 1 }), [
    { t: "table", head: true, height: 22, rows: [[head("")], [cell]] }
  ]);
  const t = fieldBlocks({ type: "table", label: "x", cols: ["a", "b"], rows: 2 })[1];
  assert.notEqual(t.rows[1][0], t.rows[1][1], "cells are separate records");
  assert.notEqual(t.rows[1][0], t.rows[2][0]);
});

test("a signature field reads the date part and its label or חתימה", () => {
  const sign = (label) => ({
    t: "p", space: 10, runs: [{ text: "תאריך: " + "_".repeat(14) + " ".repeat(10) + label + ": " + "_".repeat(22) }]
  });
  assert.deepEqual(fieldBlocks({ type: "sign", label: "" }), [sign("חתימה")]);
  assert.deepEqual(fieldBlocks({ type: "sign", label: "חתימת ההורה" }), [sign("חתימת ההורה")]);
});

test("the Word document of every template stays inside the description format", () => {
  const d = Core.sample();
  d.settings.logo = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGNgYGAAAAAEAAH2FzhVAAAAAElFTkSuQmCC";
  const RUN = new Set(["text", "b", "size", "color"]);
  const BLOCK = new Set(["t", "runs", "align", "rows", "head", "height", "space", "keep", "border", "rule", "widths"]);
  const checkRun = (r) => {
    if ("pic" in r) {
      assert.deepEqual(Object.keys(r), ["pic", "w", "h"]);
      assert.equal(r.pic, 1);
      for (const v of [r.w, r.h]) assert.ok(Number.isInteger(v) && v >= 1 && v <= 500, "picture size " + v);
      return;
    }
    for (const k of Object.keys(r)) assert.ok(RUN.has(k), "run member " + k);
    assert.equal(typeof r.text, "string");
    if ("b" in r) assert.equal(r.b, true);
    if ("size" in r) assert.ok([14, 10].includes(r.size));
    if ("color" in r) assert.match(r.color, /^[0-9A-F]{6}$/);
  };
  for (const key of Object.keys(Core.TEMPLATES)) {
    const f = Core.TEMPLATES[key].make();
    f.tear = true;
    const out = Core.docx(d, f, ["א", "ב"]);
    assert.deepEqual(JSON.parse(JSON.stringify(out)), out, key + " is plain JSON");
    assert.equal(out.title, f.title);
    assert.deepEqual(out.pics, [d.settings.logo]);
    for (const b of out.blocks) {
      for (const k of Object.keys(b)) assert.ok(BLOCK.has(k), key + " block member " + k);
      assert.ok(["p", "h1", "h2", "table", "break"].includes(b.t), b.t);
      if ("border" in b) assert.equal(b.border, "none");
      if ("rule" in b) assert.equal(b.rule, "0B1D49");
      if ("widths" in b) assert.equal(b.widths.reduce((x, y) => x + y), 100);
      if (b.runs) b.runs.forEach(checkRun);
      if (b.rows) {
        for (const row of b.rows) {
          for (const c of row) {
            assert.deepEqual(Object.keys(c).filter((k) => k !== "paras" && k !== "shade" && k !== "align"), []);
            if ("align" in c) assert.equal(c.align, "end");
            c.paras.forEach((p) => p.forEach(checkRun));
          }
        }
      }
    }
    const labels = out.blocks.flatMap((b) => (b.runs || []).map((r) => r.text)).join("\n");
    for (const fd of f.fields) if (fd.type !== "sign") assert.ok(labels.includes(fd.label), key + ": " + fd.label);
  }
});

test("the trip template maps to the expected sequence of blocks", () => {
  const d = Core.sample();
  const kinds = Core.docx(d, d.forms[0]).blocks.map((b) => b.t + (b.space ? b.space : ""));
  assert.deepEqual(kinds, [
    "table", "h1", "p", "p", "p", "p", // letterhead, title, four lines of the letter
    "p", "p8", "h2", "p", // greeting, cut line, slip heading, slip sentence
    "p", "p", "p", "p", "p", "p", "p", "p10" // fields: four lines, yes-no, remarks and its extra line, signature
  ]);
});
