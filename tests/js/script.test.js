"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const vm = require("node:vm");

const { Core, SOURCE } = require("../lib/joined.js");

const MEMBERS = [
  "esc", "clean", "num", "uid", "byId", "FT", "field", "form", "blank", "normalize", "classList", "LISTS_MAX", "TEMPLATES", "sample",
  "today", "dShow", "heb", "names", "NAMES_MAX", "kitParts", "FIT", "CREDIT", "unpack", "docx"
];

test("Core has exactly its members and keeps its helpers private", () => {
  assert.deepEqual(Object.keys(Core).sort(), [...MEMBERS].sort());
  for (const k of ["str", "bool", "fieldOf", "TYPES", "typeEntry", "pad", "key", "parse", "gem", "hebParts", "HEBF", "CSS", "fieldHtml", "letterhead", "copyHtml",
    "nameList", "trackParts", "TRACK_CSS", "copyBlocks", "wordLetterhead", "picSize"]) {
    assert.equal(k in Core, false, k);
  }
});

test("in a browser-like global the script defines Core without touching the page while it loads", () => {
  const touched = [];
  const ctx = {};
  for (const name of ["document", "window", "navigator", "location", "localStorage"]) {
    Object.defineProperty(ctx, name, {
      get() { touched.push(name); throw new Error(name + " touched at load"); }
    });
  }
  vm.createContext(ctx);
  vm.runInContext(SOURCE, ctx);
  assert.deepEqual(touched, []);
  assert.equal(typeof ctx.Core, "object");
  assert.deepEqual(Object.keys(ctx.Core).sort(), [...MEMBERS].sort());
  assert.equal(ctx.Core.kitParts({}).title, "טופס");
  assert.deepEqual(touched, [], "building copies needs no page either");
});

test("the script's functions run in strict mode", () => {
  assert.throws(() => Core.esc.caller, TypeError);
  assert.throws(() => Core.normalize.arguments, TypeError);
});

test("the script can stand inside a script element of a page filled from placeholders", () => {
  assert.equal(/<\/script/i.test(SOURCE), false, "would end the script element");
  assert.equal(/<!--|<script/i.test(SOURCE), false, "would change how the script element is read");
  assert.equal(/__[A-Z]+__/.test(SOURCE), false, "the page filler would replace it");
  assert.equal(SOURCE.charCodeAt(0) === 0xfeff, false, "no byte order mark");
});
