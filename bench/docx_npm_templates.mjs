// Each template's Word description (tests/fixtures/docx, the ones bench/docx_bench.cpp builds),
// built by the npm package "docx" with the same texts, sizes, tables and footer, for comparison
// with the program's own writer. Prints the mean time of one build per template; nothing fails.
//   node bench/docx_npm_templates.mjs [iterations]
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { buildDocx as build } from "./docx_npm_doc.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));

const TEMPLATES = ["trip", "reg", "consent", "pay", "early", "health", "loan", "new", "empty"];

const iterations = Number(process.argv[2]) || 50;
for (const key of TEMPLATES) {
  const { doc } = JSON.parse(fs.readFileSync(path.join(here, "..", "tests", "fixtures", "docx", key + ".json"), "utf8"));
  let size = 0;
  for (let i = 0; i < 5; i++) size = (await build(doc)).length;  // warm-up
  const start = process.hrtime.bigint();
  for (let i = 0; i < iterations; i++) await build(doc);
  const ms = Number(process.hrtime.bigint() - start) / 1e6 / iterations;
  console.log(`npm docx: template ${key}: ${ms.toFixed(3)} ms per build (${iterations} builds, ${size} bytes)`);
}
