"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { Core } = require("../lib/joined.js");
const { parse, attr, cls, kids, text, all, byClass, shape } = require("./lib/html.js");

const CREDIT = 'הופק בתוכנה החינמית "Zemrilo" של Quorvell · quorvell.example';

function job(form, o = {}) {
  return {
    data: { forms: [], settings: o.settings || {} },
    form,
    personal: o.personal,
    copies: o.copies
  };
}

// The sheets, the copies of each sheet, and the credit element of a body.
function read(body) {
  const root = parse(body);
  const top = kids(root);
  const credit = top[top.length - 1];
  const sheets = top.slice(0, -1);
  for (const s of sheets) assert.match(cls(s), /^pg sheet( half)?$/);
  return { root, sheets, credit, copies: sheets.map((s) => kids(s).map((c) => kids(c)[0])) };
}

// The one copy of a single blank copy.
function one(form, o) {
  const r = read(Core.kitParts(job(form, o)).body);
  assert.equal(r.sheets.length, 1);
  return r.copies[0][0];
}

function fieldOf(form, fd, nm) {
  const f = { title: "t", fields: [fd], names: nm || "" };
  const box = one(f, { personal: !!nm });
  const flds = byClass(box, "flds")[0];
  return kids(flds)[0];
}

// The names written into the fields filled from the list, per copy.
const filled = (r) => r.copies.flat().map((box) => text(all(box, (e) => cls(e) === "ln")[0].children[1]));

const NAMED = {
  title: "רשימה",
  fields: [{ type: "line", label: "שם", name: true, value: "קבוע" }, { type: "line", label: "כיתה", value: "ה׳" }]
};

test("the body is the sheets followed by one credit element", () => {
  const k = Core.kitParts(job(NAMED, { copies: 3 }));
  const r = read(k.body);
  assert.equal(r.sheets.length, 3);
  assert.equal(cls(r.credit), "cr");
  assert.equal(text(r.credit), CREDIT);
  assert.equal(Core.CREDIT, CREDIT);
  assert.ok(k.body.endsWith('<div class="cr">' + Core.esc(CREDIT) + "</div>"));
  for (const box of r.copies.flat()) {
    assert.equal(box.tag, "div");
    assert.equal(cls(box), "in");
  }
  assert.equal(shape(r.sheets[0]), "div.pg.sheet[div.copy[div.in[h1,div.flds[div.f[div.ln[b,span]],div.f[div.ln[b,span]]]]]]");
});

test("personal and blank jobs make the right copies", () => {
  const three = { ...NAMED, names: "אבי\nבני\nגדי" };
  const cases = [
    // form, options, expected names per copy, sheets
    [three, { personal: true }, ["אבי", "בני", "גדי"], 3],
    [{ ...three, half: true }, { personal: true }, ["אבי", "בני", "גדי"], 2],
    [three, { personal: false, copies: 2 }, ["קבוע", "קבוע"], 2],
    [three, { personal: 0 }, ["קבוע"], 1],
    [three, { personal: "" }, ["קבוע"], 1],
    [three, { personal: null }, ["קבוע"], 1],
    [three, {}, ["קבוע"], 1],
    [three, { personal: "yes" }, ["אבי", "בני", "גדי"], 3],
    [three, { personal: 1, copies: 9 }, ["אבי", "בני", "גדי"], 3],
    [three, { personal: [] }, ["אבי", "בני", "גדי"], 3],
    [NAMED, { personal: true, copies: 2 }, ["קבוע", "קבוע"], 2],
    [{ ...NAMED, half: true }, { copies: 5 }, Array(5).fill("קבוע"), 3]
  ];
  for (const [form, o, want, sheets] of cases) {
    const r = read(Core.kitParts(job(form, o)).body);
    assert.deepEqual(filled(r), want, JSON.stringify(o));
    assert.equal(r.sheets.length, sheets, JSON.stringify(o));
  }
});

test("a half-page job puts the first two copies on the first sheet and an odd last one alone", () => {
  const r = read(Core.kitParts(job({ ...NAMED, half: true, names: "אבי\nבני\nגדי" }, { personal: true })).body);
  assert.deepEqual(r.sheets.map(cls), ["pg sheet half", "pg sheet half"]);
  assert.deepEqual(r.copies.map((s) => s.length), [2, 1]);
  assert.deepEqual(filled(r), ["אבי", "בני", "גדי"]);
  assert.equal(r.copies[0].length + r.copies[1].length, 3);
});

test("the number of blank copies is bounded to 1 to 500 and rounded", () => {
  const cases = [[0, 1], [600, 500], [2.5, 3], [undefined, 1], [null, 1], ["7", 7], ["many", 1], [-4, 1], [500, 500]];
  for (const [copies, want] of cases) {
    const r = read(Core.kitParts(job(NAMED, { copies })).body);
    assert.equal(r.copies.flat().length, want, String(copies));
  }
});

test("501 names make 500 personal copies", () => {
  const list = Array.from({ length: 501 }, (_, i) => "תלמיד " + i);
  const r = read(Core.kitParts(job({ ...NAMED, names: list.join("\n") }, { personal: true })).body);
  assert.deepEqual(filled(r), list.slice(0, 500));
});

test("names keeps the trimmed non-empty lines, at most 500", () => {
  const cases = [
    ["אבי\r\n\r\n  בני  \r\n\n\t\nגדי\r", ["אבי", "בני", "גדי"]],
    ["  \u00A0דן\u00A0  \n\u3000", ["דן"]],
    ["a\tb\rc\u0001d", ["a bcd"]],
    ["\n\n", []],
    ["", []],
    [42, []],
    [Array.from({ length: 600 }, (_, i) => "n" + i).join("\n"), Array.from({ length: 500 }, (_, i) => "n" + i)]
  ];
  for (const [names, want] of cases) assert.deepEqual(Core.names({ names }), want, JSON.stringify(names).slice(0, 40));
  assert.deepEqual(Core.names(null), []);
  assert.deepEqual(Core.names("אבי\nבני"), []);
});

test("the whole list is counted past the 500 that are printed", () => {
  const names = Array.from({ length: 600 }, (_, i) => "n" + i).join("\n") + "\n\n";
  assert.equal(Core.NAMES_MAX, 500);
  assert.equal(Core.names({ names }).length, 500);
  assert.equal(Core.names({ names }, Infinity).length, 600);
  assert.deepEqual(Core.names({ names }, 2), ["n0", "n1"]);
});

test("texts from the job print as text, never as markup", () => {
  const evil = '<div class="pg sheet"><div class="cr">x</div></div><img src=x onerror="alert(1)">&amp;\'';
  const form = {
    title: evil,
    intro: evil,
    tear: true,
    tearText: evil,
    names: "<b>יוסי</b>",
    fields: [
      { type: "line", label: evil, name: true },
      { type: "line", label: evil, value: evil },
      { type: "check", label: evil, options: [evil] },
      { type: "text", label: evil },
      { type: "heading", label: evil },
      { type: "table", label: evil, cols: [evil] },
      { type: "sign", label: evil }
    ]
  };
  const settings = { org: evil, sub: evil, phone: evil, address: evil, signer: evil, logo: 'data:image/png;base64,"><b>x' };
  const k = Core.kitParts(job(form, { personal: true, settings }));
  const r = read(k.body);
  assert.equal(r.sheets.length, 1);
  assert.equal(k.title, Core.clean(evil, 120));
  assert.equal(k.body.split('<div class="pg').length - 1, 1, "one sheet opening");
  assert.equal(k.body.split('<div class="cr"').length - 1, 1, "one credit opening");
  assert.equal(k.body.indexOf("<img src=x"), -1);
  assert.equal(text(all(r.root, (e) => cls(e) === "ln")[0].children[1]), "<b>יוסי</b>");
  // The logo stands only in the stylesheet, as a CSS string that nothing in it can end.
  assert.equal(k.body.indexOf("base64,"), -1);
  assert.equal(k.css.slice(Core.kitParts({}).css.length), '.lh img{content:url("data:image/png;base64,\\22 \\3e \\3c b\\3e x")}');
  assert.equal(all(r.root, (e) => e.tag === "b" && text(e) === "x").length, 0);
});

test("every class attribute stands first in its tag and only sheets open with class pg", () => {
  const form = Core.TEMPLATES.pay.make();
  form.tear = true;
  form.tearText = "x";
  form.date = "2026-12-15";
  form.half = true;
  const settings = { org: "o", sub: "s", phone: "p", address: "a", signer: "g", logo: "data:image/png;base64,AAAA" };
  const k = Core.kitParts(job(form, { copies: 3, settings }));
  const tags = k.body.match(/<[a-z0-9]+ [^>]*>/g);
  assert.ok(tags.length > 20);
  for (const t of tags) {
    if (t.includes(' class="')) assert.match(t, /^<[a-z0-9]+ class="/, t);
  }
  const pg = k.body.match(/class="pg[^"]*"/g);
  assert.deepEqual(pg, ['class="pg sheet half"', 'class="pg sheet half"']);
  assert.equal((k.body.match(/class="cr"/g) || []).length, 1);
  assert.equal((k.body.match(/class="cr/g) || []).length, 1);
});

test("a copy's letter turns runs of three or more underscores into blanks", () => {
  const cases = [
    ["__", "__", []],
    ["___", "", ["6.6"]],
    ["a___________b", "ab", ["24.2"]],
    ["_".repeat(27), "", ["59.4"]],
    ["_".repeat(28), "", ["60"]],
    ["_".repeat(30), "", ["60"]],
    ["x_y__z___w", "x_y__zw", ["6.6"]],
    ["שורה ___\nשנייה _______", "שורה \nשנייה ", ["6.6", "15.4"]]
  ];
  for (const [intro, rest, widths] of cases) {
    const box = one({ title: "t", intro });
    const div = byClass(box, "intro")[0];
    assert.equal(text(div), rest, intro);
    const spans = all(div, (e) => e.tag === "span");
    assert.deepEqual(
      spans.map((s) => attr(s, "style")),
      widths.map((w) => "display:inline-block;min-width:" + w + "mm;border-bottom:1.2px solid #5a6788"),
      intro
    );
    for (const s of spans) assert.equal(s.children.length, 0);
  }
  assert.equal(byClass(one({ title: "t", intro: "" }), "intro").length, 0);
});

test("the parts of a copy come in order, with the slip and the signer as the form says", () => {
  const fields = [{ type: "date", label: "d" }];
  const signer = { signer: "ההנהלה" };
  const cases = [
    [{ tear: true, tearText: "מאשר", intro: "i" }, signer, "div.in[h1,div.intro,p[br,b],div.tear[h2,p,div.flds[div.f[div.ln[b,span]]]]]"],
    [{ tear: true, tearText: "" }, {}, "div.in[h1,div.tear[h2,div.flds[div.f[div.ln[b,span]]]]]"],
    [{ tear: true, tearText: "x" }, {}, "div.in[h1,div.tear[h2,p,div.flds[div.f[div.ln[b,span]]]]]"],
    [{ tear: false, tearText: "x" }, signer, "div.in[h1,div.flds[div.f[div.ln[b,span]]],p]"],
    [{ tear: false }, {}, "div.in[h1,div.flds[div.f[div.ln[b,span]]]]"]
  ];
  for (const [f, settings, want] of cases) {
    assert.equal(shape(one({ title: "כותרת", fields, ...f }, { settings })), want, JSON.stringify(f));
  }
  const slip = one({ title: "כותרת", fields, tear: true, tearText: "מאשר" }, { settings: signer });
  const greet = kids(slip)[1];
  assert.equal(attr(greet, "style"), "text-align:left;margin:2mm 0 0");
  assert.equal(text(greet), "בברכה,\nההנהלה");
  assert.equal(kids(greet)[1].tag, "b");
  const tear = byClass(slip, "tear")[0];
  assert.equal(text(kids(tear)[0]), "✂ כותרת · ספח להחזרה");
  assert.equal(attr(kids(tear)[1], "style"), "margin:0 0 2mm");
  assert.equal(text(kids(tear)[1]), "מאשר");
  const plain = one({ title: "כותרת", fields }, { settings: signer });
  const sig = kids(plain)[2];
  assert.equal(attr(sig, "style"), "text-align:left;margin:4mm 0 0");
  assert.equal(sig.children.length, 1);
  assert.equal(text(sig), "ההנהלה");
});

test("each field type prints its own markup", () => {
  const cases = [
    [{ type: "line", label: "שם" }, "div.f[div.ln[b,span]]", "שם:"],
    [{ type: "line", label: "", half: true }, "div.f.h[div.ln[b,span]]", ":"],
    [{ type: "line", label: "הערות", lines: 3 }, "div.f[div.ln[b,span],div.ln2,div.ln2]", "הערות:"],
    [{ type: "date", label: "תאריך", lines: 3 }, "div.f[div.ln[b,span]]", "תאריך:"],
    [{ type: "check", label: "אופן", options: ["א", " ", "ג"] }, "div.f[div.ck[b,span[i],span[i]]]", "אופן:אג"],
    [{ type: "check", label: "", options: ["", "  "] }, "div.f[div.ck[b]]", ":"],
    [{ type: "check", label: "x", options: [" רווח "] }, "div.f[div.ck[b,span[i]]]", "x: רווח "],
    [{ type: "yesno", label: "מאשר" }, "div.f[div.ck[b,span[i],span[i]]]", "מאשר:כןלא"],
    [{ type: "text", label: "שורה\nשנייה" }, "div.f[div[br]]", "שורה\nשנייה"],
    [{ type: "heading", label: "פרטים" }, "div.f[div.hd2]", "פרטים"],
    [{ type: "sign", label: "" }, "div.f[div.sg[div[b,span],div[b,span]]]", "תאריך:חתימה:"],
    [{ type: "sign", label: "חתימת ההורה", half: true }, "div.f.h[div.sg[div[b,span],div[b,span]]]", "תאריך:חתימת ההורה:"]
  ];
  for (const [fd, want, words] of cases) {
    const el = fieldOf(null, fd);
    assert.equal(shape(el), want, JSON.stringify(fd));
    assert.equal(text(el), words, JSON.stringify(fd));
  }
  const empty = (el) => all(el, (e) => e.tag === "i" || e.tag === "span" || e.tag === "td").filter((e) => e.tag !== "span" || !e.children.some((c) => c.tag === "i"));
  for (const e of empty(fieldOf(null, { type: "sign" }))) assert.equal(e.children.length, 0);
});

test("a table prints its non-blank headings and its empty rows", () => {
  const cases = [
    [{ label: "פרטים", cols: ["א", "", "ג"], rows: 3 }, ["א", "ג"], 3, true],
    [{ label: "", cols: ["", " "], rows: 2 }, [""], 2, false],
    [{ label: "x", cols: [], rows: 1 }, [""], 1, true],
    [{ label: "x", cols: ["a b"] }, ["a b"], 4, true]
  ];
  for (const [fd, heads, rows, caption] of cases) {
    const el = fieldOf(null, { type: "table", ...fd });
    const k = kids(el);
    assert.equal(k[0].tag === "b", caption, JSON.stringify(fd));
    if (caption) assert.equal(text(k[0]), fd.label + ":");
    const table = k[caption ? 1 : 0];
    assert.equal(shape(table).startsWith("table[thead[tr["), true);
    assert.deepEqual(all(table, (e) => e.tag === "th").map(text), heads, JSON.stringify(fd));
    const body = all(table, (e) => e.tag === "tbody")[0];
    assert.equal(kids(body).length, rows);
    for (const tr of kids(body)) {
      assert.equal(kids(tr).length, heads.length);
      for (const td of kids(tr)) assert.equal(td.children.length, 0);
    }
  }
});

test("the copy's name goes into the fields marked for it; the others are the same in every copy", () => {
  const form = {
    title: "t",
    names: "אבי\nבני",
    fields: [
      { type: "line", label: "שם", name: true, value: "קבוע" },
      { type: "date", label: "נולד", name: true },
      { type: "line", label: "כיתה", value: "ד׳" },
      { type: "check", label: "c", name: true, options: ["a"] }
    ]
  };
  const r = read(Core.kitParts(job(form, { personal: true })).body);
  const fills = r.copies.flat().map((box) => all(box, (e) => cls(e) === "ln").map((ln) => text(ln.children[1])));
  assert.deepEqual(fills, [["אבי", "אבי", "ד׳"], ["בני", "בני", "ד׳"]]);
  const blank = read(Core.kitParts(job(form, { personal: false })).body);
  assert.deepEqual(blank.copies.flat().map((box) => all(box, (e) => cls(e) === "ln").map((ln) => text(ln.children[1]))), [["קבוע", "", "ד׳"]]);
});

test("the letterhead appears when there is a name, a logo or a phone", () => {
  const form = { title: "t", date: "2026-12-15" };
  const logo = "data:image/png;base64,iVBORw0KGgo=";
  const cases = [
    [{}, null],
    [{ sub: "s", address: "a", signer: "g" }, null],
    [{ phone: "02-1234567" }, "div.lh[div.o[b,span],div.dt[br]]", "", "02-1234567"],
    [{ org: "o" }, "div.lh[div.o[b,span],div.dt[br]]", "o", ""],
    [{ logo }, "div.lh[img,div.o[b,span],div.dt[br]]", "", ""],
    [{ org: "o", sub: "s", address: "a", phone: "p" }, "div.lh[div.o[b,span],div.dt[br]]", "o", "s · a · p"],
    [{ org: "o", address: "a", phone: "p" }, "div.lh[div.o[b,span],div.dt[br]]", "o", "a · p"]
  ];
  for (const [settings, want, org, under] of cases) {
    const box = one(form, { settings });
    const lh = byClass(box, "lh");
    if (want === null) {
      // Without a letterhead the date still heads the copy, alone.
      assert.equal(lh.length, 0, JSON.stringify(settings));
      const bare = byClass(box, "lh bare");
      assert.equal(bare.length, 1, JSON.stringify(settings));
      assert.equal(kids(box)[0], bare[0], "the date comes first");
      assert.equal(shape(bare[0]), "div.lh.bare[div.o,div.dt[br]]");
      assert.equal(text(byClass(bare[0], "dt")[0]), "15.12.2026\nה׳ בטבת תשפ״ז");
      assert.equal(byClass(one({ title: "t" }, { settings }), "lh bare").length, 0, "no date, no letterhead");
      continue;
    }
    assert.equal(kids(box)[0], lh[0], "the letterhead comes first");
    assert.equal(shape(lh[0]), want, JSON.stringify(settings));
    const o = byClass(lh[0], "o")[0];
    assert.equal(text(kids(o)[0]), org);
    assert.equal(text(kids(o)[1]), under);
    assert.equal(text(byClass(lh[0], "dt")[0]), "15.12.2026\nה׳ בטבת תשפ״ז");
  }
  const img = all(one(form, { settings: { logo } }), (e) => e.tag === "img")[0];
  assert.deepEqual(img.attrs, [["alt", ""]]);
  const undated = byClass(one({ title: "t" }, { settings: { org: "o" } }), "dt")[0];
  assert.equal(undated.children.length, 0);
});

test("a missing or malformed job gives one blank copy of a form titled טופס", () => {
  for (const j of [undefined, null, "job", 5, [], {}, { data: 5, form: "x", copies: "x" }, { form: { title: "  " } }]) {
    const k = Core.kitParts(j);
    assert.equal(k.title, "טופס", JSON.stringify(j));
    const r = read(k.body);
    assert.equal(r.sheets.length, 1);
    assert.equal(shape(r.copies[0][0]), "div.in[h1,div.flds]");
    assert.equal(text(r.copies[0][0]), "טופס");
  }
});

test("a logo stands once in the stylesheet, however many copies, and not at all without one", () => {
  const logo = "data:image/png;base64," + "QUJD".repeat(20000);
  const form = { title: "t", names: Array.from({ length: 500 }, (_, i) => "שם " + i).join("\n") };
  const k = Core.kitParts(job(form, { personal: true, settings: { org: "o", logo } }));
  assert.equal(k.body.split('<div class="lh"><img alt="">').length - 1, 500);
  assert.equal(k.body.indexOf("QUJD"), -1);
  assert.equal(k.css.split(logo).length - 1, 1);
  assert.ok(k.css.endsWith('.lh img{content:url("' + logo + '")}'));
  assert.equal(Core.kitParts(job(form, { personal: true, settings: { org: "o" } })).css, Core.kitParts({}).css);
});

test("kitParts answers title, css and body, reads only its first argument, and depends only on the job", () => {
  const j = job({ fields: [{ type: "line" }, { type: "sign" }] }, { copies: 2 });
  const a = Core.kitParts(j);
  assert.deepEqual(Object.keys(a), ["title", "css", "body"]);
  assert.deepEqual(Core.kitParts(j, ["part", "x"]), a);
  assert.deepEqual(Core.kitParts(j, null), a);
  assert.equal(Core.kitParts({}).css, a.css);
});

// Top-level rules of a stylesheet as [selector, body] pairs; bodies may nest.
function rules(css) {
  const out = [];
  let depth = 0, start = 0, open = -1;
  for (let i = 0; i < css.length; i++) {
    if (css[i] === "'") i = css.indexOf("'", i + 1);
    else if (css[i] === "{" && depth++ === 0) open = i;
    else if (css[i] === "}" && --depth === 0) {
      out.push([css.slice(start, open), css.slice(open + 1, i)]);
      start = i + 1;
    }
  }
  assert.equal(depth, 0, "braces balance");
  assert.equal(start, css.length, "nothing after the last rule");
  return out;
}

test("the print stylesheet holds its rules in order", () => {
  const css = Core.kitParts({}).css;
  const list = rules(css);
  assert.deepEqual(list.map((r) => r[0]), [
    "@page", "*", "html,body", ".pg+.pg", ".sheet", ".half .copy", ".half .copy+.copy", ".lh", ".lh img", ".lh .o",
    ".lh .o b", ".lh .o span", ".lh .dt", ".lh.bare", "h1", ".half h1", ".intro", ".half .intro", ".in", ".flds", ".half .flds", ".f",
    ".f.h", ".ln", ".ln b", ".ln span", ".ln2", ".hd2", ".ck", ".ck i", "table", "th", "td", ".sg", ".sg div",
    ".sg span", ".tear", ".tear:before", ".tear h2", ".cr", "@media print"
  ]);
  const decl = Object.fromEntries(list);
  // No room above and below the page area, where the browser would print its own date and address.
  assert.equal(decl["@page"], "size:A4 portrait;margin:0 14mm");
  assert.equal(decl[".in"], "overflow-wrap:anywhere");
  assert.equal(decl[".flds"], "display:grid;grid-template-columns:minmax(0,1fr) minmax(0,1fr);gap:3.2mm 8mm");
  assert.equal(decl[".ln b"], "font-weight:600", "a long caption may wrap");
  assert.equal(decl[".half .copy"], "height:128mm;overflow:hidden");
  assert.equal(decl[".half .copy+.copy"], "border-top:1.5px dashed #8a93ab;padding-top:6mm;margin-top:5mm");
  assert.equal(decl[".pg+.pg"], "break-before:page");
  assert.equal(decl[".intro"], "margin:0 0 4mm;white-space:pre-line");
  assert.equal(decl[".tear:before"], "content:'✂';position:absolute;top:-4.2mm;right:6mm;background:#fff;padding:0 1.5mm;font-size:12pt;color:#5a6788");
  assert.equal(decl[".cr"], "position:fixed;bottom:-9mm;left:0;right:0;text-align:center;color:#5a6788;font-size:8pt");
  assert.equal(decl["@media print"], ".pg{padding:12mm 0 14mm;-webkit-box-decoration-break:clone;box-decoration-break:clone}.cr{bottom:5mm;line-height:1.5}");
  for (const [sel, d] of list) {
    assert.ok(d.length > 0 && !d.endsWith(";") && !/\s[;:{]|[;:{]\s/.test(d.replace(/'[^']*'/g, "")), sel + " is compact: " + d);
  }
});

test("printing the sample's first form gives six copies, each with one pupil's name", () => {
  const d = Core.sample();
  const r = read(Core.kitParts({ data: d, form: d.forms[0], personal: true, copies: 1 }).body);
  const names = d.forms[0].names.split("\n");
  assert.equal(r.copies.flat().length, 6);
  r.copies.flat().forEach((box, i) => {
    const ln = all(box, (e) => cls(e) === "ln").find((e) => text(kids(e)[0]) === "שם התלמיד:");
    assert.equal(text(kids(ln)[1]), names[i]);
    assert.equal(text(box).split(names[i]).length - 1, 1, "the name appears once");
  });
});

test("unpack gives back the very value it was given", () => {
  const o = { a: 1 };
  for (const v of [o, null, undefined, "t", 5, [1]]) assert.equal(Core.unpack(v), v);
  assert.ok(Number.isNaN(Core.unpack(NaN)));
});

// FIT runs against stand-ins for the page: half-page sheets holding copies with a client height and
// paddings, each copy holding one box with a scroll height.
function fit(sheets) {
  const all = sheets.map((copies) => copies.map((c) => ({
    clientHeight: c.client, pad: c.pad || [0, 0],
    firstElementChild: c.content === undefined ? null : { scrollHeight: c.content, style: { zoom: c.zoom || "" } }
  })));
  const document = {
    querySelectorAll(sel) {
      assert.equal(sel, ".half");
      return all.map((copies) => ({
        querySelectorAll(inner) {
          assert.equal(inner, ".copy");
          return copies;
        }
      }));
    }
  };
  const getComputedStyle = (el) => ({ paddingTop: el.pad[0] + "px", paddingBottom: el.pad[1] + "px" });
  new Function("document", "getComputedStyle", Core.FIT)(document, getComputedStyle);
  return all.map((copies) => copies.map((c) => (c.firstElementChild ? c.firstElementChild.style.zoom : null)));
}

test("FIT shrinks a half-page copy that is too tall and leaves one that fits at zoom 1", () => {
  const one = (c) => fit([[c]])[0][0];
  assert.equal(one({ client: 484, content: 300 }), "1");
  assert.equal(one({ client: 484, content: 964 }), "0.500");
  assert.equal(one({ client: 484, content: 482 }), "1");
  assert.equal(one({ client: 484, content: 483 }), (482 / 483).toFixed(3));
  assert.equal(one({ client: 484, content: 900, pad: [22.68, 0] }), ((484 - 22.68 - 2) / 900).toFixed(3));
  assert.equal(one({ client: 484, content: 300, zoom: "0.5" }), "1", "a scale from before is undone");
});

test("FIT gives both copies of a sheet the smaller of their scales, each sheet its own", () => {
  const got = fit([
    [{ client: 484, content: 600 }, { client: 484, content: 700 }],
    [{ client: 484, content: 300 }, { client: 484, content: 964 }],
    [{ client: 484, content: 300 }, { client: 484, content: 400 }],
    [{ client: 484, content: 800 }]
  ]);
  const k = (c) => (482 / c).toFixed(3);
  assert.deepEqual(got, [[k(700), k(700)], ["0.500", "0.500"], ["1", "1"], [k(800)]]);
});

test("FIT is a self-contained function body that leaves a page without half copies alone", () => {
  assert.equal(typeof Core.FIT, "string");
  assert.deepEqual(fit([]), []);
  assert.deepEqual(fit([[{ client: 100 }, { client: 100, content: 300 }]]), [[null, (98 / 300).toFixed(3)]]);
});
