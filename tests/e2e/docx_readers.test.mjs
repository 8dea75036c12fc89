// Word files made by the real program from every template, read back by two independent readers:
// LibreOffice (through a PDF and its text) and python-docx (paragraphs, cells, footer, properties).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { BIN, makeHome, removeHome, start, stop, calls, openBrowser, until } from "../lib/program.mjs";

const run = promisify(execFile);
const SHOTS = process.env.ZEMRILO_SHOTS || path.join(os.tmpdir(), "zemrilo-docx-shots");

let h, browser, page, exports;

before(async () => {
  assert.ok(BIN, "ZEMRILO_BIN names the built program");
  h = await start(makeHome("zemrilo-docx-"), { own: true });

  browser = await openBrowser();
  page = await browser.newPage();
  await page.goto(h.url);
  await page.waitForFunction(() => typeof Core === "object" && typeof TOKEN === "string");

  // Every template through Core.docx, posted as the editor posts it, with a full letterhead; then
  // one description that uses what Core.docx never sends (a picture, a page break, widths, a
  // dashed centred table).
  exports = await page.evaluate(async () => {
    const post = async (name, doc) => {
      const r = await fetch("/api/docx", {
        method: "POST",
        headers: { "X-Token": TOKEN, "Content-Type": "application/json" },
        body: JSON.stringify({ name, doc }),
      });
      return { status: r.status, answer: await r.json() };
    };
    const d = Core.sample();
    const list = [];
    for (const key of Object.keys(Core.TEMPLATES)) {
      const f = Core.TEMPLATES[key].make();
      const doc = Core.docx(d, f);
      list.push({ key, title: f.title, doc, ...(await post(f.title, doc)) });
    }
    const trip = d.forms[0];
    const sampleDoc = Core.docx(d, trip);
    list.push({ key: "sample", title: trip.title, doc: sampleDoc, ...(await post(trip.title, sampleDoc)) });

    const c = document.createElement("canvas");
    c.width = 40;
    c.height = 20;
    const g = c.getContext("2d");
    g.fillStyle = "#0B1D49";
    g.fillRect(0, 0, 40, 20);
    const extra = {
      title: "מסמך בדיקה",
      credit: "שורת קרדיט",
      blocks: [
        { t: "p", runs: [{ text: "לפני התמונה " }, { img: c.toDataURL("image/png"), w: 120, h: 60 }, { text: " אחרי" }] },
        { t: "break" },
        { t: "h2", runs: [{ text: "טבלה מקווקות" }] },
        { t: "table", border: "dashed", center: true, widths: [50], keep: true,
          rows: [[{ paras: [[{ text: "א" }]] }, { paras: [[{ text: "ב" }], [{ text: "ג" }]] }], [{ paras: [] }]] },
        { t: "p", align: "center", runs: [{ text: "שורה\nשנייה", size: 20, b: true, color: "AA0000" }] },
      ],
    };
    list.push({ key: "extra", title: extra.title, doc: extra, ...(await post("בדיקה", extra)) });
    return list;
  });
}, { timeout: 120000 });

after(async () => {
  await browser?.close().catch(() => {});
  if (!h) return;
  await stop(h);
  if (!process.env.ZEMRILO_KEEP_TMP) removeHome(h);
});

// What a reader should find: one paragraph per heading or paragraph block, the empty spacer after
// each table, and each table's cells (a cell's paragraphs joined by line feeds).
function expected(doc) {
  const text = (runs) => (runs || []).map((r) => (r.img ? "" : r.text || "")).join("");
  const paragraphs = [];
  const tables = [];
  for (const b of doc.blocks) {
    if (b.t === "p" || b.t === "h1" || b.t === "h2") paragraphs.push(text(b.runs));
    if (b.t === "break") paragraphs.push("\n");
    if (b.t === "table") {
      const cols = Math.max(...b.rows.map((r) => r.length));
      tables.push(b.rows.map((r) => Array.from({ length: cols }, (_, k) =>
        r[k] && r[k].paras.length ? r[k].paras.map(text).join("\n") : "")));
      paragraphs.push("");
    }
  }
  return { paragraphs, tables };
}

// pdftotext marks direction changes with bidi controls and moves neutral characters (spaces,
// punctuation, quotes) at such a change, so texts are compared by their letters, digits and marks.
const flat = (s) => s.replace(/[^\p{L}\p{N}_\u2610\u2702]+/gu, "");

test("every export answers with a new .docx in the output folder and opens it", async () => {
  assert.equal(exports.length, 11);
  const paths = [];
  for (const e of exports) {
    assert.equal(e.status, 200, e.key + ": " + JSON.stringify(e.answer));
    assert.equal(path.dirname(e.answer.path), h.out);
    assert.ok(e.answer.path.endsWith(".docx"));
    assert.ok(fs.statSync(e.answer.path).size > 1000, e.key);
    paths.push(e.answer.path);
  }
  assert.equal(new Set(paths).size, paths.length, "every export has its own file");
  assert.ok(paths.includes(path.join(h.out, "טופס רישום.docx")));
  assert.ok(paths.includes(path.join(h.out, "אישור הורים ליציאה לטיול (2).docx")), "the sample's trip is numbered");
  // The file is opened by a program started without waiting for it, so its call may come after the answer.
  const opened = await until("every file opened", () => {
    const args = calls(h, "xdg-open").map((c) => c.args[0]);
    return paths.every((p) => args.includes(p)) ? args : null;
  }).catch(() => calls(h, "xdg-open").map((c) => c.args[0]));
  for (const p of paths) assert.ok(opened.includes(p), "opened " + p);
});

test("python-docx reads back every paragraph, cell, footer and title", async () => {
  const script = `
import docx, json, sys
res = []
for p in sys.argv[1:]:
    d = docx.Document(p)
    s = d.sections[0]
    res.append({
        "paragraphs": [x.text for x in d.paragraphs],
        "styles": [x.style.name for x in d.paragraphs],
        "tables": [[[c.text for c in row.cells] for row in t.rows] for t in d.tables],
        "footer": [x.text for x in s.footer.paragraphs],
        "title": d.core_properties.title,
        "author": d.core_properties.author,
        "page": [s.page_width, s.page_height, s.top_margin, s.right_margin],
        "pictures": len(d.inline_shapes),
    })
print(json.dumps(res))`;
  const { stdout } = await run("/usr/bin/python3", ["-c", script, ...exports.map((e) => e.answer.path)],
    { maxBuffer: 1 << 24 });
  const read = JSON.parse(stdout);
  for (const [i, e] of exports.entries()) {
    const r = read[i];
    const want = expected(e.doc);
    assert.deepEqual(r.paragraphs, want.paragraphs, e.key);
    assert.deepEqual(r.tables, want.tables, e.key);
    assert.deepEqual(r.footer, [e.doc.credit], e.key);
    assert.equal(r.title, e.title, e.key);
    assert.equal(r.author, "Zemrilo · Quorvell");
    assert.deepEqual(r.page, [11906 * 635, 16838 * 635, 850 * 635, 850 * 635], "A4 with 15 mm margins");
    const kinds = e.doc.blocks.flatMap((b) => (b.t === "table" ? ["Normal"] : b.t === "break" ? ["Normal"] : [
      b.t === "h1" ? "Heading 1" : b.t === "h2" ? "Heading 2" : "Normal"]));
    assert.deepEqual(r.styles, kinds, e.key);
    assert.equal(r.pictures, e.key === "extra" ? 1 : 0, e.key);
  }
  const trip = read[exports.findIndex((e) => e.key === "trip")];
  assert.ok(trip.paragraphs.some((p) => p.startsWith("✂ - - -")), "the cut line");
  assert.ok(trip.paragraphs.includes("אישור הורים ליציאה לטיול · ספח להחזרה"));
});

test("LibreOffice converts every export to a PDF holding its Hebrew title and labels", { timeout: 300000 }, async () => {
  const pdfDir = path.join(h.root, "pdf");
  fs.mkdirSync(pdfDir, { recursive: true });
  const profile = "file://" + path.join(h.root, "lo-profile");
  const files = exports.map((e) => e.answer.path);
  await run("libreoffice", ["-env:UserInstallation=" + profile, "--headless", "--convert-to", "pdf",
    "--outdir", pdfDir, ...files], { timeout: 280000, env: { ...process.env, HOME: h.home } });
  for (const e of exports) {
    const pdf = path.join(pdfDir, path.basename(e.answer.path, ".docx") + ".pdf");
    assert.ok(fs.existsSync(pdf), "converted " + e.key);
    const { stdout } = await run("pdftotext", ["-layout", pdf, "-"], { maxBuffer: 1 << 24 });
    const text = flat(stdout);
    assert.ok(text.includes(flat(e.title)) || e.key === "extra", e.key + ": title in " + text.slice(0, 300));
    const labels = e.doc.blocks.flatMap((b) => (b.runs || []).filter((r) => r.b).map((r) => flat(r.text.replace(/:\s*$/, ""))));
    for (const l of labels) if (l) assert.ok(text.includes(l), e.key + ": label " + l);
    assert.ok(text.includes(flat(e.doc.credit)), e.key + ": credit in the footer");
    const { stdout: info } = await run("pdfinfo", [pdf]);
    assert.match(info, e.key === "extra" ? /^Pages:\s+2$/m : /^Pages:\s+1$/m, e.key + ": pages");
    assert.match(info, /^Page size:\s+595\.\d+ x 841\.\d+ pts \(A4\)/m, e.key);
  }
  // One page as a person sees it.
  fs.mkdirSync(SHOTS, { recursive: true });
  for (const key of ["trip", "pay", "extra"]) {
    const e = exports.find((x) => x.key === key);
    const pdf = path.join(pdfDir, path.basename(e.answer.path, ".docx") + ".pdf");
    await run("pdftoppm", ["-png", "-r", "60", "-f", "1", "-l", "1", pdf, path.join(SHOTS, "docx-" + key)]);
  }
});

// Which schema each part of a package follows.
// The published schemas sit beside the checkout; a checkout without them skips the schema checks.
const SCHEMAS = process.env.ZEMRILO_OOXML_SCHEMAS ||
  path.resolve(process.env.ZEMRILO_SOURCE_DIR || path.join(path.dirname(new URL(import.meta.url).pathname), "../.."), "../shared/ooxml-schemas");
const noSchemas = fs.existsSync(path.join(SCHEMAS, "wml.xsd")) ? false : "no schemas at " + SCHEMAS;
function schemaOf(part) {
  if (part === "[Content_Types].xml") return "opc-contentTypes.xsd";
  if (part.endsWith(".rels")) return "opc-relationships.xsd";
  if (part === "docProps/core.xml") return "opc-coreProperties.xsd";
  if (part === "docProps/app.xml") return "shared-documentPropertiesExtended.xsd";
  if (part.startsWith("word/") && part.endsWith(".xml")) return "wml.xsd";
  return null;
}

// Every XML part of a Word file, checked by xmllint against the transitional schemas.
async function validate(file, into) {
  fs.mkdirSync(into, { recursive: true });
  const { stdout } = await run("/usr/bin/python3", ["-c",
    "import zipfile,sys,json\nz=zipfile.ZipFile(sys.argv[1])\nz.extractall(sys.argv[2])\nprint(json.dumps(z.namelist()))", file, into]);
  const parts = JSON.parse(stdout).filter((p) => p.endsWith(".xml") || p.endsWith(".rels"));
  const failed = [];
  for (const part of parts) {
    const schema = schemaOf(part);
    if (!schema) { failed.push(part + ": no schema known for it"); continue; }
    try {
      await run("xmllint", ["--noout", "--schema", path.join(SCHEMAS, schema), path.join(into, part)]);
    } catch (e) {
      failed.push(part + ": " + e.stderr);
    }
  }
  return { parts, failed };
}

test("every part of every file the page makes is valid against the Office Open XML schemas", { timeout: 300000, skip: noSchemas }, async () => {
  let checked = 0;
  for (const [i, e] of exports.entries()) {
    const { parts, failed } = await validate(e.answer.path, path.join(h.root, "parts", String(i)));
    assert.deepEqual(failed, [], e.key);
    assert.ok(parts.includes("word/document.xml") && parts.includes("[Content_Types].xml"), e.key + ": " + parts);
    checked += parts.length;
  }
  assert.ok(checked >= 7 * exports.length, checked + " parts");
});

test("measures outside the schema's range are brought into it, so the file stays valid", { timeout: 120000, skip: noSchemas }, async () => {
  const doc = {
    title: "מידות קיצוניות",
    blocks: [
      { t: "p", space: -60, runs: [{ text: "רווח שלילי" }] },
      { t: "p", space: 9007199254740991, runs: [{ text: "רווח עצום" }] },
      { t: "table", height: 9007199254740991, widths: [9007199254740991, -4, 50],
        rows: [[{ paras: [[{ text: "א" }]] }, { paras: [[{ text: "ב" }]] }, { paras: [[{ text: "ג" }]] }]] },
      { t: "table", height: -30, rows: [[{ paras: [[{ text: "ד" }]] }]] },
    ],
  };
  const r = await page.evaluate(async (body) => {
    const res = await fetch("/api/docx", { method: "POST", headers: { "X-Token": TOKEN, "Content-Type": "application/json" }, body });
    return { status: res.status, answer: await res.json() };
  }, JSON.stringify({ name: "מידות", doc }));
  assert.equal(r.status, 200, JSON.stringify(r.answer));
  const into = path.join(h.root, "parts", "measures");
  const { failed } = await validate(r.answer.path, into);
  assert.deepEqual(failed, []);
  const xml = fs.readFileSync(path.join(into, "word/document.xml"), "utf8");
  assert.ok(xml.includes('w:after="0"') && xml.includes('w:after="31680"'), "spacing within 0 to 1584 points");
  assert.ok(xml.includes('<w:trHeight w:val="31680"'), "row height at most 1584 points");
  assert.ok(xml.includes('<w:gridCol w:w="31620"/>'), "a column at most as wide as the widest page");
});
