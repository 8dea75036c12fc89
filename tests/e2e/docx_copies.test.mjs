// Personal Word copies and the letterhead in Word, saved through the real page: the file read back
// by python-docx, converted by LibreOffice (one page per name, the name and the logo on each), and
// its XML parts checked against the Office Open XML schemas.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import fs from "node:fs";
import path from "node:path";
import { openBrowser, openEditor, until, toastText, makePng, axeFindings, SHOTS } from "./editor_harness.mjs";
import { SRC } from "../lib/program.mjs";

const run = promisify(execFile);
// The published schemas live beside the source tree, not in it.
const SCHEMAS = process.env.ZEMRILO_OOXML_SCHEMAS || path.join(SRC, "..", "shared", "ooxml-schemas");
const NAMES = ["כהן דוד", "לוי שרה", "אבי <גדול>", "מרים", "יוסף"];
const LOGO = "data:image/png;base64," + makePng(400, 200).toString("base64");
const FORM = {
  id: "trip", kind: "trip", title: "אישור יציאה לטיול", date: "2026-12-15", names: NAMES.join("\n"), tear: true,
  intro: "הורים יקרים,\nנצא לטיול ביום שלישי.",
  fields: [
    { id: "a", type: "line", label: "שם התלמיד", name: true, half: true },
    { id: "b", type: "line", label: "כיתה", value: "ה׳", half: true },
    { id: "c", type: "yesno", label: "אני מאשר" },
    { id: "d", type: "sign", label: "חתימת ההורה" },
  ],
};
const SETTINGS = { org: "ת״ת נטעי אורה", sub: "הנהלת המוסד", address: "הרקפות 17", phone: "02-5371846", logo: LOGO, signer: "ההנהלה" };

let browser, h, personal, single;

// The Word file the page saves: through the dialog with names, at once without.
async function saveWord(page, choice) {
  const res = page.waitForResponse((r) => r.url().endsWith("/api/docx"));
  await page.click("#wordBtn");
  if (choice) {
    await until("the Word dialog", () => page.isVisible("#wDlg"));
    await page.check(`input[name=wm][value=${choice}]`);
    await page.click("#wGo");
  }
  const r = await res;
  assert.equal(r.status(), 200);
  const t = await until("the toast", () => toastText(page));
  assert.equal(t.bad, false, t.text);
  return (await r.json()).path;
}

before(async () => {
  browser = await openBrowser();
  h = await openEditor(browser, { data: { forms: [FORM], cur: "trip", settings: SETTINGS } });
  const page = h.page;
  await until("the form", () => page.isVisible('[data-f="names"]'));
  await page.click("#wordBtn");
  await until("the Word dialog", () => page.isVisible("#wDlg"));
  assert.equal(await page.textContent("#wP"), "עותק אישי לכל שם (5 עותקים, כל אחד בעמוד משלו)");
  assert.equal(await page.isChecked("input[name=wm][value=p]"), true);
  assert.equal(await page.isVisible("#wWarn"), false, "the form has a field for the name");
  assert.deepEqual(await axeFindings(page), [], "the Word dialog");
  await page.keyboard.press("Escape");
  // Without a field marked for the names the dialog says the copies would carry no name.
  await page.click('[data-k="name"]');
  await page.click("#wordBtn");
  await until("the Word dialog", () => page.isVisible("#wDlg"));
  assert.equal(await page.textContent("#wWarn"), "אין בטופס שדה שמסומן ״למלא מהרשימה״, ולכן השם לא ייכתב בעותקים.");
  assert.equal(await page.isVisible("#wWarn"), true);
  await page.keyboard.press("Escape");
  await page.click('[data-k="name"]');
  personal = await saveWord(page, "p");
  single = await saveWord(page, "f");
  assert.notEqual(personal, single);
  assert.deepEqual(h.errors, []);
}, { timeout: 60000 });

after(async () => {
  await h?.done();
  await browser?.close();
});

test("a form without names saves its one Word form at once, without the dialog", async () => {
  const page = h.page;
  await page.fill('[data-f="names"]', "");
  const file = await saveWord(page, null);
  assert.equal(await page.isVisible("#wDlg"), false);
  assert.ok(fs.existsSync(file));
  await page.fill('[data-f="names"]', NAMES.join("\n"));
});

function unzip(file, dir) {
  return run("/usr/bin/python3", ["-c", "import zipfile,sys; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])", file, dir]);
}

test("the Word parts are valid against the Office Open XML schemas, with the logo stored once", async (t) => {
  if (!fs.existsSync(path.join(SCHEMAS, "wml.xsd"))) return t.skip("no schemas at " + SCHEMAS);
  for (const [file, pics] of [[personal, 1], [single, 1]]) {
    const dir = fs.mkdtempSync(path.join(h.root, "docx-"));
    await unzip(file, dir);
    assert.deepEqual(fs.readdirSync(path.join(dir, "word", "media")), ["pic1.png"].slice(0, pics));
    const checks = [
      ["wml.xsd", "word/document.xml"], ["wml.xsd", "word/styles.xml"], ["wml.xsd", "word/footer1.xml"],
      ["opc-contentTypes.xsd", "[Content_Types].xml"], ["opc-relationships.xsd", "_rels/.rels"],
      ["opc-relationships.xsd", "word/_rels/document.xml.rels"], ["opc-coreProperties.xsd", "docProps/core.xml"],
    ];
    for (const [xsd, part] of checks) {
      const { stderr } = await run("xmllint", ["--noout", "--schema", path.join(SCHEMAS, xsd), path.join(dir, part)]);
      assert.match(stderr, /validates$/m, part + ": " + stderr);
    }
    const doc = fs.readFileSync(path.join(dir, "word", "document.xml"), "utf8");
    const copies = file === personal ? NAMES.length : 1;
    assert.equal(doc.split('r:embed="img1"').length - 1, copies, "one drawing of the logo per copy");
    const ids = [...doc.matchAll(/<wp:docPr id="(\d+)"/g)].map((m) => m[1]);
    assert.equal(new Set(ids).size, ids.length, "every drawing has its own id");
  }
});

test("python-docx finds one copy per name, each after a page break, with the name and the letterhead", async () => {
  const script = `
import docx, json, sys
d = docx.Document(sys.argv[1])
body = d.element.body
W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
copies, cur = [], []
for el in body.iterchildren():
    if el.tag == W + "p" and el.findall(".//" + W + "br[@" + W + "type='page']"):
        copies.append(cur); cur = []
    elif el.tag == W + "p":
        cur.append("".join(t.text or "" for t in el.iter(W + "t")))
    elif el.tag == W + "tbl":
        cur.append(["|".join("".join(t.text or "" for t in c.iter(W + "t")) for c in el.iter(W + "tc"))])
copies.append(cur)
print(json.dumps({"copies": copies, "pictures": len(d.inline_shapes),
  "sizes": [[s.width, s.height] for s in d.inline_shapes]}))`;
  const read = async (file) => JSON.parse((await run("/usr/bin/python3", ["-c", script, file], { maxBuffer: 1 << 24 })).stdout);
  const p = await read(personal);
  assert.equal(p.copies.length, NAMES.length);
  assert.equal(p.pictures, NAMES.length);
  for (const [w, hgt] of p.sizes) assert.deepEqual([w, hgt], [85 * 12700, 43 * 12700], "the logo as large as on paper");
  p.copies.forEach((c, i) => {
    const head = c[0][0];
    assert.ok(head.startsWith("|ת״ת נטעי אורההנהלת המוסד · הרקפות 17 · 02-5371846|15.12.2026"), head);
    assert.ok(c.includes("שם התלמיד: " + NAMES[i]), NAMES[i]);
    assert.equal(c.filter((x) => typeof x === "string" && x.includes("שם התלמיד: ")).length, 1);
    assert.ok(c.includes("כיתה: ה׳"));
  });
  const s = await read(single);
  assert.equal(s.copies.length, 1);
  assert.ok(s.copies[0].includes("שם התלמיד: " + "_".repeat(38)), "the one form leaves the name to write");
});

test("LibreOffice lays out one A4 page per name, each with its name, the institution and the logo", { timeout: 240000 }, async () => {
  const pdfDir = path.join(h.root, "pdf");
  fs.mkdirSync(pdfDir, { recursive: true });
  await run("libreoffice", ["-env:UserInstallation=file://" + path.join(h.root, "lo-profile"), "--headless",
    "--convert-to", "pdf", "--outdir", pdfDir, personal, single], { timeout: 200000, env: { ...process.env, HOME: h.home } });
  const pdf = path.join(pdfDir, path.basename(personal, ".docx") + ".pdf");
  const { stdout: info } = await run("pdfinfo", [pdf]);
  assert.match(info, new RegExp(`^Pages:\\s+${NAMES.length}$`, "m"));
  const flat = (t) => t.replace(/[^\p{L}\p{N}]+/gu, "");
  for (let i = 1; i <= NAMES.length; i++) {
    const { stdout } = await run("pdftotext", ["-f", String(i), "-l", String(i), "-layout", pdf, "-"]);
    const text = flat(stdout);
    assert.ok(text.includes(flat(NAMES[i - 1])), `page ${i} holds ${NAMES[i - 1]}`);
    for (const other of NAMES) if (other !== NAMES[i - 1]) assert.ok(!text.includes(flat(other)), `page ${i} has only its own name`);
    assert.ok(text.includes(flat("ת״ת נטעי אורה")), `page ${i} has the institution`);
    assert.ok(text.includes(flat("15.12.2026")), `page ${i} has the date`);
  }
  const { stdout: images } = await run("pdfimages", ["-list", pdf]);
  const pages = images.split("\n").slice(2).filter(Boolean).map((l) => Number(l.trim().split(/\s+/)[0]));
  assert.deepEqual([...new Set(pages)], NAMES.map((_, i) => i + 1), "the logo on every page");
  const one = path.join(pdfDir, path.basename(single, ".docx") + ".pdf");
  assert.match((await run("pdfinfo", [one])).stdout, /^Pages:\s+1$/m);
  fs.mkdirSync(SHOTS, { recursive: true });
  await run("pdftoppm", ["-png", "-r", "70", "-f", "1", "-l", "2", pdf, path.join(SHOTS, "word-copies")]);
});
