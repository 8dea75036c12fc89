// A Word description (the page's Core.docx) built by the npm package "docx" with the same texts,
// sizes, tables, pictures, page breaks and footer, for comparison with the program's own writer.
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);
const { Document, Packer, Paragraph, TextRun, ImageRun, PageBreak, Footer, AlignmentType, HeadingLevel, Table,
  TableRow, TableCell, WidthType, ShadingType, BorderStyle } = require(path.join(here, "..", "node_modules", "docx"));

// A picture run's bytes, decoded once per data URL as the program's writer decodes each once.
const decoded = new Map();
function picture(url, r) {
  const m = /^data:image\/(png|jpeg);base64,(.+)$/.exec(url || "");
  if (!m) return null;
  if (!decoded.has(url)) decoded.set(url, Buffer.from(m[2], "base64"));
  const w = r.w >= 1 && r.w <= 500 ? r.w : 80;
  const h = r.h >= 1 && r.h <= 700 ? r.h : w;
  // npm "docx" sizes pictures in pixels of 96 to the inch.
  return new ImageRun({ type: m[1] === "jpeg" ? "jpg" : "png", data: decoded.get(url),
    transformation: { width: (w * 4) / 3, height: (h * 4) / 3 } });
}

// The program's sizes in points: body 12, first heading 22, second 15, table cells 11.
function run(r, size, pics) {
  if (r.img || r.pic) return picture(r.img || pics[r.pic - 1], r);
  return new TextRun({
    text: r.text || "", font: "Arial", rightToLeft: true, bold: !!r.b,
    size: 2 * (r.size >= 1 && r.size <= 96 ? r.size : size), ...(r.color ? { color: r.color } : {}),
  });
}
const ALIGN = { center: AlignmentType.CENTER, end: AlignmentType.RIGHT };
const para = (runs, size, after, pics, more = {}) => new Paragraph({
  bidirectional: true, spacing: { before: 0, after: after * 20 }, children: runs.map((r) => run(r, size, pics)).filter(Boolean), ...more,
});

function block(b, pics) {
  const align = ALIGN[b.align] ? { alignment: ALIGN[b.align] } : {};
  if (b.t === "break") return [new Paragraph({ bidirectional: true, children: [new PageBreak()] })];
  if (b.t === "h1") return [para(b.runs || [], 22, 8, pics, { heading: HeadingLevel.HEADING_1, ...align })];
  if (b.t === "h2") return [para(b.runs || [], 15, 6, pics, { heading: HeadingLevel.HEADING_2, ...align })];
  if (b.t === "table") {
    const line = b.border === "none" ? { style: BorderStyle.NIL, size: 0, color: "auto" }
      : { style: b.border === "dashed" ? BorderStyle.DASHED : BorderStyle.SINGLE, size: 6, color: "9A9A9A" };
    const bottom = b.rule ? { style: BorderStyle.SINGLE, size: 15, color: b.rule } : line;
    const cols = Math.max(...(b.rows || []).map((r) => r.length));
    const widths = Array.from({ length: cols }, (_, i) => (b.widths && b.widths[i] > 0 ? Math.floor((b.widths[i] * 10200) / 100) : Math.floor(10200 / cols)));
    return [new Table({
      visuallyRightToLeft: true,
      width: { size: 10200, type: WidthType.DXA },
      columnWidths: widths,
      borders: { top: line, bottom, left: line, right: line, insideHorizontal: line, insideVertical: line },
      rows: (b.rows || []).map((cells, i) => new TableRow({
        tableHeader: !!b.head && i === 0,
        cantSplit: true,
        ...(b.height ? { height: { value: b.height * 20, rule: "atLeast" } } : {}),
        children: cells.map((c, k) => new TableCell({
          width: { size: widths[k], type: WidthType.DXA },
          ...(c.shade ? { shading: { type: ShadingType.CLEAR, color: "auto", fill: c.shade } } : {}),
          children: (c.paras && c.paras.length ? c.paras : [[]]).map((p) => para(p, 11, 2, pics,
            ALIGN[c.align] ? { alignment: ALIGN[c.align] } : {})),
        })),
      })),
    }), para([], 6, 4, pics)];
  }
  return [para(b.runs || [], 12, b.space || 6, pics, { ...align, ...(b.keep ? { keepNext: true } : {}) })];
}

export function buildDocx(doc) {
  const pics = doc.pics || [];
  return Packer.toBuffer(new Document({
    title: doc.title,
    creator: "Zemrilo · Quorvell",
    sections: [{
      properties: {
        page: { size: { width: 11906, height: 16838 },
          margin: { top: 850, right: 850, bottom: 850, left: 850, header: 400, footer: 400, gutter: 0 } },
      },
      footers: { default: new Footer({ children: [para([{ text: doc.credit, color: "7A7A86" }], 9, 0, pics, { alignment: AlignmentType.CENTER })] }) },
      children: doc.blocks.flatMap((b) => block(b, pics)),
    }],
  }));
}
