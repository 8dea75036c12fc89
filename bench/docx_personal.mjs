// The personal Word file of 500 names: the sample's trip letter with its letterhead and a
// 400 by 200 logo, one copy per name. Times the page's Core.docx making the description, writes
// the body the page would post to BODY_FILE (bench/docx_bench.cpp builds the package from it), and
// times the npm package "docx" building the same document. Prints; nothing fails.
//   node bench/docx_personal.mjs BODY_FILE [iterations]
import { createRequire } from "node:module";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { buildDocx } from "./docx_npm_doc.mjs";
import { makePng } from "../tests/e2e/editor_harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);
const { Core } = require(path.join(here, "..", "tests", "lib", "joined.js"));

const NAMES = 500;
const d = Core.sample();
d.settings.logo = "data:image/png;base64," + makePng(400, 200).toString("base64");
const f = d.forms[0];
f.names = Array.from({ length: NAMES }, (_, i) => "תלמיד מספר " + (i + 1)).join("\n");
const names = Core.names(f);

const time = async (n, fn) => {
  for (let i = 0; i < 2; i++) await fn();  // warm-up
  const start = process.hrtime.bigint();
  for (let i = 0; i < n; i++) await fn();
  return Number(process.hrtime.bigint() - start) / 1e6 / n;
};

const iterations = Number(process.argv[3]) || 5;
const doc = Core.docx(d, f, names);
const body = JSON.stringify({ name: f.title, doc });
if (process.argv[2]) fs.writeFileSync(process.argv[2], body);
const page = await time(iterations * 4, () => JSON.stringify({ name: f.title, doc: Core.docx(d, f, names) }));
console.log(`page: Core.docx of ${NAMES} personal copies: ${page.toFixed(2)} ms (${doc.blocks.length} blocks, ${body.length} bytes posted)`);
let size = 0;
const npm = await time(iterations, async () => { size = (await buildDocx(doc)).length; });
console.log(`npm docx: ${NAMES} personal copies: ${npm.toFixed(2)} ms per build (${iterations} builds, ${size} bytes)`);
