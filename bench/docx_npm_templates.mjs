// Each template's Word description (tests/fixtures/docx, the ones bench/docx_bench.cpp builds),
// built by the npm package "docx" with the same texts, sizes, tables and footer, for comparison
// with the program's own writer. Prints the mean time of one build per template; nothing fails.
//   node bench/docx_npm_templates.mjs [iterations]
import { createRequire } from "node:module";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);
const { Document, Packer, Paragraph, TextRun, Footer, AlignmentType, HeadingLevel, Table, TableRow, TableCell,
  WidthType, ShadingType, BorderStyle } = require(path.join(here, "..", "node_modules", "docx"));

const TEMPLATES = ["trip", "reg", "consent", "pay", "early", "health", "loan", "new", "empty"];

// The program's sizes in points: body 12, first heading 22, second 15, table cells 11.
const run = (r, size) => new TextRun({
  text: r.text || "", font: "Arial", rightToLeft: true, bold: !!r.b,
  size: 2 * (r.size >= 1 && r.size <= 96 ? r.size : size), ...(r.color ? { color: r.color } : {}),
});
const para = (runs, size, after, more = {}) => new Paragraph({
  bidirectional: true, spacing: { before: 0, after: after * 20 }, children: runs.map((r) => run(r, size)), ...more,
});

function block(b) {
  const align = b.align === "center" ? { alignment: AlignmentType.CENTER } : {};
  if (b.t === "h1") return para(b.runs || [], 22, 8, { heading: HeadingLevel.HEADING_1, ...align });
  if (b.t === "h2") return para(b.runs || [], 15, 6, { heading: HeadingLevel.HEADING_2, ...align });
  if (b.t === "table") {
    const line = { style: b.border === "dashed" ? BorderStyle.DASHED : BorderStyle.SINGLE, size: 4, color: "9AA3B5" };
    return new Table({
      visuallyRightToLeft: true,
      width: { size: 100, type: WidthType.PERCENTAGE },
      borders: { top: line, bottom: line, left: line, right: line, insideHorizontal: line, insideVertical: line },
      rows: (b.rows || []).map((cells, i) => new TableRow({
        tableHeader: !!b.head && i === 0,
        ...(b.height ? { height: { value: b.height * 20, rule: "atLeast" } } : {}),
        children: cells.map((c) => new TableCell({
          ...(c.shade ? { shading: { type: ShadingType.CLEAR, color: "auto", fill: c.shade } } : {}),
          children: (c.paras && c.paras.length ? c.paras : [[]]).map((p) => para(p, 11, 2)),
        })),
      })),
    });
  }
  return para(b.runs || [], 12, b.space || 6, align);
}

function build(doc) {
  return Packer.toBuffer(new Document({
    title: doc.title,
    creator: "Quorvell",
    sections: [{
      properties: {
        page: { size: { width: 11906, height: 16838 },
          margin: { top: 850, right: 850, bottom: 850, left: 850, header: 400, footer: 400, gutter: 0 } },
      },
      footers: { default: new Footer({ children: [para([{ text: doc.credit, color: "7A7A86" }], 9, 0, { alignment: AlignmentType.CENTER })] }) },
      children: doc.blocks.map(block),
    }],
  }));
}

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
