"use strict";
// The web pieces as the build joins them: @@include:name@@ replaced by the named file (relative to the
// including file's folder), again and again until none is left, as cmake/embed.cmake does. Tests and
// benchmarks load the Core script only through here, so they run the very text the program serves.
const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");

const INCLUDE = /@@include:([^@]+)@@/;

function joined(file) {
  let text = fs.readFileSync(file, "utf8");
  const dir = path.dirname(file);
  for (let m = INCLUDE.exec(text); m; m = INCLUDE.exec(text)) {
    text = text.split(m[0]).join(joined(path.join(dir, m[1])));
  }
  return text;
}

const CORE_PATH = path.join(__dirname, "../../web/core/core.js");
const SOURCE = joined(CORE_PATH);

// Run as Node.js runs a module file, so the script exports Core as it does under require.
const module_ = { exports: {} };
vm.runInThisContext("(function (module) {" + SOURCE + "\n})", { filename: CORE_PATH })(module_);

module.exports = { joined, SOURCE, Core: module_.exports };
