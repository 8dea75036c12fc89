// The 2000-paragraph document of bench/docx_bench.cpp, built by the npm package "docx" in
// Node.js, for comparison with the program's own writer. Prints the mean time of one build.
//   node bench/docx_npm.mjs [iterations]
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);
const { Document, Packer, Paragraph, TextRun, Footer, AlignmentType, HeadingLevel } =
  require(path.join(here, "..", "node_modules", "docx"));

const TITLE = "מסמך של 2000 פסקאות";
const CREDIT = 'הופק בתוכנה החינמית "Zemrilo" של Quorvell · quorvell.example';
const LINE = "ביום ___________ נצא לטיול ל___________. היציאה בשעה _______ והחזרה משוערת בשעה _______.";
const PARAGRAPHS = 2000;

// Arial, right to left, Hebrew: the look every run of the program's own writer carries.
const run = (text, more = {}) => new TextRun({ text, font: "Arial", rightToLeft: true, ...more });

function build() {
  const children = [
    new Paragraph({ heading: HeadingLevel.HEADING_1, alignment: AlignmentType.CENTER, bidirectional: true,
      spacing: { before: 0, after: 160 }, children: [run(TITLE, { size: 44 })] }),
  ];
  for (let i = 1; i <= PARAGRAPHS; i++) {
    children.push(new Paragraph({ bidirectional: true, spacing: { before: 0, after: 120 },
      children: [run("פסקה " + i + ": ", { bold: true, size: 24 }), run(LINE, { size: 24 })] }));
  }
  const doc = new Document({
    title: TITLE,
    creator: "Zemrilo · Quorvell",
    sections: [{
      properties: {
        page: { size: { width: 11906, height: 16838 },
          margin: { top: 850, right: 850, bottom: 850, left: 850, header: 400, footer: 400, gutter: 0 } },
      },
      footers: { default: new Footer({ children: [new Paragraph({ alignment: AlignmentType.CENTER, bidirectional: true,
        children: [run(CREDIT, { size: 18, color: "7A7A86" })] })] }) },
      children,
    }],
  });
  return Packer.toBuffer(doc);
}

const iterations = Number(process.argv[2]) || 30;
let size = 0;
for (let i = 0; i < 5; i++) size = (await build()).length;  // warm-up
const start = process.hrtime.bigint();
for (let i = 0; i < iterations; i++) await build();
const ms = Number(process.hrtime.bigint() - start) / 1e6 / iterations;
console.log(`npm docx: 2000-paragraph document: ${ms.toFixed(2)} ms per build (${iterations} builds, ${size} bytes)`);
