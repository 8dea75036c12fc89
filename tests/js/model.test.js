"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { Core } = require("../lib/joined.js");

const BLANK = {
  forms: [],
  cur: "",
  settings: { org: "", sub: "", phone: "", address: "", logo: "", signer: "" },
  lists: []
};
const FORM_KEYS = ["id", "title", "kind", "intro", "fields", "tear", "tearText", "half", "names", "date", "updated"];
const BASE_FIELD_KEYS = ["id", "type", "label", "half", "value", "name"];

test("esc writes null as nothing, other values as text, and escapes the five markup characters", () => {
  const cases = [
    [null, ""],
    [undefined, ""],
    [5, "5"],
    [false, "false"],
    ["", ""],
    [`<a href="x">Tom & 'Jerry'</a>`, "&lt;a href=&quot;x&quot;&gt;Tom &amp; &#39;Jerry&#39;&lt;/a&gt;"],
    ["&amp;", "&amp;amp;"],
    ["שלום", "שלום"]
  ];
  for (const [input, want] of cases) assert.equal(Core.esc(input), want, JSON.stringify(input));
});

test("clean makes one trimmed line with single spaces and cuts after trimming", () => {
  const cases = [
    [["  a\t\tb\r\nc  "], "a b c"],
    [["a\u0000b\u001Fc"], "a b c"],
    [["א\u200Fב\u200Eג\u202Bד\u202Eה"], "א ב ג ד ה"],
    [["x\u00A0\u3000\u2028\uFEFF\u2007y"], "x y"],
    [["\uFEFF\u00A0 lead and trail \u205F"], "lead and trail"],
    [["א ב", 2], "א "],
    [["x".repeat(100)], "x".repeat(80)],
    [["x".repeat(100), 0], "x".repeat(80)],
    [["x".repeat(130), 120], "x".repeat(120)],
    [[null], ""],
    [[undefined], ""],
    [[12], "12"],
    [["   "], ""]
  ];
  for (const [args, want] of cases) assert.equal(Core.clean(...args), want, JSON.stringify(args));
});

test("clean counts UTF-16 code units, so a cut can split an emoji pair", () => {
  assert.equal(Core.clean("\uD83D\uDE8C\uD83D\uDE8C", 3), "\uD83D\uDE8C\uD83D");
});

test("num converts like the browser, clamps finite values and falls back otherwise", () => {
  const cases = [
    [["7", 1, 30, 4], 7],
    [[" 7 ", 1, 30, 4], 7],
    [["", 1, 30, 4], 1],
    [["   ", 1, 30, 4], 1],
    [[null, 1, 30, 4], 1],
    [[false, 1, 30, 4], 1],
    [[true, 0, 30, 4], 1],
    [[undefined, 1, 30, 4], 4],
    [["seven", 1, 30, 4], 4],
    [[NaN, 1, 30, 4], 4],
    [[Infinity, 1, 30, 4], 4],
    [[{}, 1, 30, 4], 4],
    [[0.4, 0, 30, 4], 0.4],
    [[40, 1, 30, 4], 30],
    [[-5, 1, 30, 4], 1],
    [["1e2", 1, 500, 1], 100],
    [[Symbol("s"), 1, 30, 4], 4]
  ];
  for (const [args, want] of cases) assert.equal(Core.num(...args), want, String(args[0]));
});

test("uid is the time in base 36 followed by up to six random base-36 digits", () => {
  const before = Date.now();
  const a = Core.uid();
  const after = Date.now();
  const b = Core.uid();
  assert.match(a, /^[0-9a-z]{8,14}$/);
  const t = parseInt(a.slice(0, 8), 36);
  assert.ok(t >= before && t <= after, "time part " + t);
  assert.notEqual(a, b);
});

test("byId finds the first record with exactly that id", () => {
  const a = [null, { id: "1", n: 1 }, { id: "x", n: 2 }, { id: "x", n: 3 }];
  assert.equal(Core.byId(a, "x").n, 2);
  assert.equal(Core.byId(a, "1").n, 1);
  assert.equal(Core.byId(a, 1), null);
  assert.equal(Core.byId(a, "y"), null);
  assert.equal(Core.byId("not a list", "x"), null);
});

test("FT lists the eight types in order with their exact icons and captions", () => {
  assert.deepEqual(Object.keys(Core.FT), ["line", "date", "check", "yesno", "text", "heading", "table", "sign"]);
  assert.deepEqual(Object.values(Core.FT), [
    ["\u270F\uFE0F", "שדה למילוי"],
    ["\u{1F4C5}", "תאריך"],
    ["\u2611\uFE0F", "תיבות סימון"],
    ["\u{1F44D}", "מאשר / לא מאשר"],
    ["\u{1F4C3}", "טקסט"],
    ["\u{1F520}", "כותרת משנה"],
    ["\u25A6", "טבלה"],
    ["\u{1F58A}\uFE0F", "חתימה"]
  ]);
});

test("field of a non-object gives a one-line field with a new id", () => {
  for (const x of [null, undefined, false, 0, "", "text", 5, true, []]) {
    const f = Core.field(x);
    assert.deepEqual(Object.keys(f), [...BASE_FIELD_KEYS, "lines"], JSON.stringify(x));
    assert.match(f.id, /^[0-9a-z]{8,14}$/);
    assert.deepEqual({ ...f, id: "" }, { id: "", type: "line", label: "", half: false, value: "", name: false, lines: 1 });
  }
});

test("field with an unknown type becomes a line field that keeps its common keys", () => {
  for (const type of ["circle", "LINE", "toString", "constructor", "__proto__", 3, null]) {
    const f = Core.field({ id: "k1", type, label: "תווית", half: true, value: "ערך", name: true, options: ["a"], rows: 3 });
    assert.deepEqual(f, { id: "k1", type: "line", label: "תווית", half: true, value: "ערך", name: true, lines: 1 }, String(type));
  }
});

test("field carries the keys of its own type only, in order", () => {
  const all = { id: "i", label: "l", options: ["o"], cols: ["c"], rows: 2, lines: 2, extra: 1 };
  const want = {
    line: [...BASE_FIELD_KEYS, "lines"],
    date: BASE_FIELD_KEYS,
    check: [...BASE_FIELD_KEYS, "options"],
    yesno: BASE_FIELD_KEYS,
    text: BASE_FIELD_KEYS,
    heading: BASE_FIELD_KEYS,
    table: [...BASE_FIELD_KEYS, "cols", "rows"],
    sign: BASE_FIELD_KEYS
  };
  for (const type of Object.keys(want)) {
    assert.deepEqual(Object.keys(Core.field({ ...all, type })), want[type], type);
  }
});

test("field bounds options and columns", () => {
  const cases = [
    [{ type: "check" }, "options", ["", ""]],
    [{ type: "check", options: "a,b" }, "options", ["", ""]],
    [{ type: "check", options: [] }, "options", []],
    [{ type: "check", options: [1, null, "x", { a: 1 }] }, "options", ["", "", "x", ""]],
    [{ type: "check", options: Array.from({ length: 11 }, (_, i) => "o" + i) }, "options", Array.from({ length: 10 }, (_, i) => "o" + i)],
    [{ type: "check", options: ["y".repeat(90)] }, "options", ["y".repeat(80)]],
    [{ type: "table" }, "cols", ["", ""]],
    [{ type: "table", cols: ["a", 2, "b", "c", "d", "e", "f"] }, "cols", ["a", "", "b", "c", "d", "e"]],
    [{ type: "table", cols: ["z".repeat(50)] }, "cols", ["z".repeat(40)]]
  ];
  for (const [x, k, want] of cases) assert.deepEqual(Core.field(x)[k], want, JSON.stringify(x).slice(0, 60));
  // A hole in a list built by a script reads as a non-string, not as a missing element.
  // eslint-disable-next-line no-sparse-arrays
  assert.deepEqual(Core.field({ type: "check", options: [, "b"] }).options, ["", "b"]);
});

test("field converts rows and lines to whole numbers within their bounds", () => {
  const rows = [["7", 7], [0.4, 1], [30.6, 30], [null, 1], [undefined, 4], [2.5, 3], ["", 1], ["x", 4], [-3, 1]];
  for (const [v, want] of rows) {
    const x = { type: "table" };
    if (v !== undefined) x.rows = v;
    assert.equal(Core.field(x).rows, want, "rows " + v);
  }
  const lines = [["7", 7], [2.5, 3], [0.4, 1], [10.4, 10], [99, 10], [null, 1], [undefined, 1], [1.49, 1]];
  for (const [v, want] of lines) {
    assert.equal(Core.field({ type: "line", lines: v }).lines, want, "lines " + v);
  }
});

test("field keeps line breaks and tabs in texts but drops direction marks and controls", () => {
  const f = Core.field({ type: "text", label: "שורה\u200F אחת\n\tשתיים\r\n\u202Bשלוש\u0007\u000B\u000C" });
  assert.equal(f.label, "שורה אחת\n\tשתיים\r\nשלוש");
  assert.equal(Core.field({ label: "x".repeat(500) }).label.length, 400);
  assert.equal(Core.field({ value: "v".repeat(300) }).value.length, 200);
  assert.equal(Core.field({ id: "i".repeat(40) }).id, "i".repeat(30));
  assert.equal(Core.field({ label: 42 }).label, "");
  assert.equal(Core.field({ half: "true", name: 1 }).half, false);
  assert.equal(Core.field({ half: "true", name: 1 }).name, false);
});

test("form of a non-object gives a form titled טופס without fields", () => {
  const now = Date.now();
  for (const x of [null, undefined, false, 0, "", 7, "text"]) {
    const f = Core.form(x);
    assert.deepEqual(Object.keys(f), FORM_KEYS);
    assert.match(f.id, /^[0-9a-z]{8,14}$/);
    assert.ok(Math.abs(f.updated - now) < 5000);
    assert.deepEqual({ ...f, id: "", updated: 0 }, {
      id: "", title: "טופס", kind: "", intro: "", fields: [], tear: false, tearText: "",
      half: false, names: "", date: "", updated: 0
    });
  }
});

test("form cleans the title and keeps the letter's line breaks", () => {
  const cases = [
    ["   ", "טופס"],
    ["", "טופס"],
    [null, "טופס"],
    ["שורה\nשנייה", "שורה שנייה"],
    ["  כותרת\u200F  ", "כותרת"],
    ["ת".repeat(130), "ת".repeat(120)]
  ];
  for (const [title, want] of cases) assert.equal(Core.form({ title }).title, want, JSON.stringify(title));
  const f = Core.form({ intro: "א\u200E\nב\tג", tearText: "t".repeat(700), names: "n".repeat(20001), kind: "k".repeat(40) });
  assert.equal(f.intro, "א\nב\tג");
  assert.equal(f.tearText.length, 600);
  assert.equal(f.names.length, 20000);
  assert.equal(f.kind.length, 30);
  assert.equal(Core.form({ intro: "i".repeat(2100) }).intro.length, 2000);
});

test("form keeps a date only in the exact shape of a date key", () => {
  const cases = [
    ["2026-12-15", "2026-12-15"],
    ["2024-13-40", "2024-13-40"],
    ["2024-1-05", ""],
    ["2024-01-5", ""],
    ["2024/01/05", ""],
    ["2024-01-05 ", ""],
    ["2024-01-05\n", ""],
    [" 2024-01-05", ""],
    ["٢٠٢٤-01-05", ""],
    ["20240-01-05", ""],
    [20240105, ""],
    [null, ""]
  ];
  for (const [date, want] of cases) assert.equal(Core.form({ date }).date, want, JSON.stringify(date));
});

test("form bounds updated to a whole number of milliseconds", () => {
  const now = Date.now();
  const missing = Core.form({}).updated;
  assert.ok(missing >= now && missing - now < 5000);
  const cases = [[-5, 0], [12.6, 13], ["1700000000000", 1700000000000], [1e16, 9e15], [null, 0], ["soon", null]];
  for (const [updated, want] of cases) {
    const got = Core.form({ updated }).updated;
    if (want === null) assert.ok(Math.abs(got - now) < 5000, "falls back to now");
    else assert.equal(got, want, String(updated));
  }
});

test("form keeps the first 80 fields, each brought into bounds", () => {
  const fields = Array.from({ length: 81 }, (_, i) => ({ id: "f" + i, type: "date" }));
  fields[3] = null;
  const f = Core.form({ fields });
  assert.equal(f.fields.length, 80);
  assert.equal(f.fields[79].id, "f79");
  assert.equal(f.fields[3].type, "line");
  assert.notEqual(f.fields[3].id, "");
  assert.deepEqual(Core.form({ fields: { 0: { type: "date" } } }).fields, []);
});

test("form drops unknown keys and shares no list with its input", () => {
  const input = { id: "a", extra: 1, fields: [{ id: "b", type: "check", options: ["x"], junk: true }] };
  const f = Core.form(input);
  assert.deepEqual(Object.keys(f), FORM_KEYS);
  assert.equal("junk" in f.fields[0], false);
  assert.notEqual(f.fields, input.fields);
  assert.notEqual(f.fields[0], input.fields[0]);
  assert.notEqual(f.fields[0].options, input.fields[0].options);
  f.fields[0].options.push("y");
  assert.deepEqual(input.fields[0].options, ["x"]);
});

test("normalize gives the blank document for anything without forms", () => {
  for (const x of [null, undefined, "text", 5, true, [], [{ id: "a" }], {}]) {
    assert.deepEqual(Core.normalize(x), BLANK, JSON.stringify(x));
  }
  const a = Core.blank();
  const b = Core.blank();
  assert.deepEqual(a, BLANK);
  assert.notEqual(a.settings, b.settings);
  assert.notEqual(a.forms, b.forms);
  assert.notEqual(a.lists, b.lists);
});

test("normalize keeps the first 2000 forms", () => {
  const forms = Array.from({ length: 2001 }, (_, i) => ({ id: "f" + i }));
  const d = Core.normalize({ forms });
  assert.equal(d.forms.length, 2000);
  assert.equal(d.forms[1999].id, "f1999");
});

test("normalize points cur at an existing form, else at the first, else at nothing", () => {
  const forms = [{ id: "a" }, { id: "b" }, { id: "1" }];
  const cases = [
    [{ forms, cur: "b" }, "b"],
    [{ forms, cur: "zz" }, "a"],
    [{ forms }, "a"],
    [{ forms, cur: 1 }, "a"],
    [{ forms, cur: "1" }, "1"],
    [{ forms: [], cur: "a" }, ""],
    [{ forms: "a,b", cur: "a" }, ""]
  ];
  for (const [x, want] of cases) assert.equal(Core.normalize(x).cur, want, JSON.stringify(x.cur));
  const fresh = Core.normalize({ forms: [{}] });
  assert.equal(fresh.cur, fresh.forms[0].id);
});

test("normalize keeps duplicate ids as they are", () => {
  const d = Core.normalize({ forms: [{ id: "x", title: "one" }, { id: "x", title: "two" }], cur: "x" });
  assert.deepEqual(d.forms.map((f) => f.id), ["x", "x"]);
  assert.equal(Core.byId(d.forms, d.cur).title, "one");
});

test("normalize cleans each institution setting to one line within its bound", () => {
  const s = Core.normalize({
    forms: [],
    settings: {
      org: "תלמוד\tתורה\n״אור״", sub: "s".repeat(130), phone: "02 -\r\n 1234567" + "9".repeat(40),
      address: "a".repeat(130), signer: "g".repeat(70), extra: "x"
    }
  }).settings;
  assert.deepEqual(Object.keys(s), ["org", "sub", "phone", "address", "logo", "signer"]);
  assert.equal(s.org, "תלמוד תורה ״אור״");
  assert.equal(s.sub.length, 120);
  assert.equal(s.phone, ("02 - 1234567" + "9".repeat(40)).slice(0, 40));
  assert.equal(s.address.length, 120);
  assert.equal(s.signer.length, 60);
  for (const settings of [null, "x", 3, []]) {
    assert.deepEqual(Core.normalize({ settings }).settings, BLANK.settings, JSON.stringify(settings));
  }
});

test("normalize takes a logo only as a PNG or JPEG data URL shorter than 400000 characters", () => {
  const png = (n) => "data:image/png;base64," + "A".repeat(n - 22);
  const cases = [
    [png(399999), true],
    [png(400000), false],
    ["data:image/jpeg;base64,/9j/", true],
    ["data:image/gif;base64,R0lGOD", false],
    ["data:image/png;base64", false],
    ["DATA:IMAGE/PNG;BASE64,iVBOR", false],
    [" data:image/png;base64,iVBOR", false],
    ["data:image/png;base64,", true],
    [42, false],
    [null, false]
  ];
  for (const [logo, kept] of cases) {
    const got = Core.normalize({ settings: { logo } }).settings.logo;
    assert.equal(got, kept ? logo : "", String(logo).slice(0, 30) + " length " + String(logo).length);
  }
});

test("normalize of a normalized document changes nothing", () => {
  const d = Core.normalize({
    forms: [
      { id: "a", title: "x", fields: [{ type: "table", cols: ["a"], rows: "3" }, { type: "check" }, {}], date: "2024-01-01", updated: 5 },
      { title: "  ", tear: true, half: true, names: "א\nב" }
    ],
    cur: "zz",
    settings: { org: " o ", logo: "data:image/png;base64,AAAA" }
  });
  assert.deepEqual(Core.normalize(JSON.parse(JSON.stringify(d))), d);
});
