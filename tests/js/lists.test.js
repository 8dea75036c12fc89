"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { Core } = require("../lib/joined.js");

const lists = (v) => Core.normalize({ lists: v }).lists;

test("a document without class lists reads as before, with an empty list of lists", () => {
  const old = { forms: [{ id: "a", title: "t", names: "x" }], cur: "a", settings: { org: "o" } };
  const d = Core.normalize(old);
  assert.deepEqual(Object.keys(d), ["forms", "cur", "settings", "lists"]);
  assert.deepEqual(d.lists, []);
  assert.equal(d.forms[0].names, "x");
  assert.deepEqual(Core.blank().lists, []);
  for (const v of [undefined, null, "x", 5, {}, { length: 2 }]) assert.deepEqual(lists(v), [], JSON.stringify(v));
});

test("a class list keeps its id, a one-line name and its names one per line", () => {
  const cases = [
    [{ id: "k1", name: "כיתה ג׳1", names: "כהן דוד\nלוי שרה" }, { id: "k1", name: "כיתה ג׳1", names: "כהן דוד\nלוי שרה" }],
    // Pasted from a spreadsheet: two columns, Windows line ends, blank rows, spaces around.
    [{ id: "k2", name: "  כיתה\tד׳ ", names: "כהן\tדוד\r\n\r\n  לוי \t\t שרה  \r\nאבי\u0001\n" },
      { id: "k2", name: "כיתה ד׳", names: "כהן דוד\nלוי שרה\nאבי" }],
    [{ id: "k3", name: "", names: "" }, { id: "k3", name: "רשימה", names: "" }],
    [{ id: "k4", name: 7, names: ["a"] }, { id: "k4", name: "7", names: "" }],
    [{ id: "k5", name: "\u200Fא\u202Eב", names: "\u200Fדן" }, { id: "k5", name: "א ב", names: "דן" }]
  ];
  for (const [given, want] of cases) assert.deepEqual(lists([given])[0], want, JSON.stringify(given));
});

test("class lists are bounded: 100 lists, 500 names, a name of 60 characters, an id of 30", () => {
  const many = Array.from({ length: 101 }, (_, i) => ({ id: "l" + i, name: "n" + i, names: "" }));
  const got = lists(many);
  assert.equal(got.length, 100);
  assert.equal(got[99].id, "l99");
  assert.equal(Core.LISTS_MAX, 100);

  const six = Array.from({ length: 600 }, (_, i) => "שם " + i).join("\n");
  const l = lists([{ name: "א".repeat(70), names: six, id: "i".repeat(40) }])[0];
  assert.equal(l.names.split("\n").length, 500);
  assert.equal(l.names.split("\n")[499], "שם 499");
  assert.equal(l.name, "א".repeat(60));
  assert.equal(l.id, "i".repeat(30));
  assert.equal(Core.names(l).length, 500, "a list reads like a form's names");

  // The text is cut at 20000 characters before it is read, as a form's names are.
  const long = lists([{ names: "x".repeat(19995) + "\nלוי שרה" }])[0];
  assert.deepEqual(long.names.split("\n"), ["x".repeat(19995), "לוי"]);
});

test("a list element that is not a record becomes an empty list with a new id", () => {
  const got = lists([null, "x", 3, [1]]);
  assert.equal(got.length, 4);
  for (const l of got) {
    assert.deepEqual(Object.keys(l), ["id", "name", "names"]);
    assert.equal(l.name, "רשימה");
    assert.equal(l.names, "");
    assert.match(l.id, /^[0-9a-z]{8,14}$/);
  }
  assert.notEqual(got[0].id, got[1].id);
});

test("a form's names and a class list read spreadsheet columns the same way", () => {
  const pasted = "כהן\tדוד\r\nלוי\t\tשרה\n\tאבי\t\n";
  const want = ["כהן דוד", "לוי שרה", "אבי"];
  assert.deepEqual(Core.names({ names: pasted }), want);
  assert.deepEqual(Core.names(lists([{ names: pasted }])[0]), want);
});

test("normalize gives new lists that share nothing with what it was given", () => {
  const given = { lists: [{ id: "a", name: "n", names: "x" }] };
  const d = Core.normalize(given);
  d.lists[0].name = "changed";
  d.lists.push({});
  assert.equal(given.lists[0].name, "n");
  assert.equal(given.lists.length, 1);
});
