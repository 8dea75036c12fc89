"use strict";
// The tests' loader joins the web pieces by the build's rule, so they test the script the program serves.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { joined, SOURCE } = require("../lib/joined.js");

test("includes are joined from the including file's folder, nested and repeated", () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "joined-"));
  try {
    fs.mkdirSync(path.join(dir, "sub"));
    fs.writeFileSync(path.join(dir, "top.js"), "A @@include:sub/mid.js@@ B @@include:sub/mid.js@@ C");
    fs.writeFileSync(path.join(dir, "sub", "mid.js"), "[@@include:leaf.js@@]");
    fs.writeFileSync(path.join(dir, "sub", "leaf.js"), "x@y\n");
    assert.equal(joined(path.join(dir, "top.js")), "A [x@y\n] B [x@y\n] C");
    fs.writeFileSync(path.join(dir, "bad.js"), "@@include:missing.js@@");
    assert.throws(() => joined(path.join(dir, "bad.js")), /ENOENT/);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test("the Core script is joined whole: every concern is in, no include is left", () => {
  assert.equal(SOURCE.includes("@@include"), false);
  for (const name of fs.readdirSync(path.join(__dirname, "../../web/core"))) {
    if (name === "core.js") continue;
    const part = fs.readFileSync(path.join(__dirname, "../../web/core", name), "utf8");
    assert.ok(SOURCE.includes(part), name + " is joined into the script");
  }
});
