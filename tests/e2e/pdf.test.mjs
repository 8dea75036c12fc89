// PDF export through the real program and Debian's Chromium, headless: what comes out, how it is
// named, and what the user is told when there is no browser.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { SRC, makeHome, removeHome, start, stop, api, calls, until } from "../lib/program.mjs";

const require = createRequire(import.meta.url);
const { Core } = require(path.join(SRC, "tests/lib/joined.js"));
const SHOTS = process.env.ZEMRILO_SHOTS || path.join(os.tmpdir(), "zemrilo-pdf-shots");
const NO_BROWSER = 'לשמירה כ-PDF צריך את הדפדפן Edge שמגיע עם ווינדוס. אפשר להשתמש ב"הדפסה" ולבחור שם "Microsoft Print to PDF".';

// The arguments of every call of a stand-in, oldest first.
const argsOf = (h, name) => calls(h, name).map((c) => c.args);

async function stopApp(h) {
  await stop(h);
  removeHome(h);
}

const outFiles = (h) => (fs.existsSync(h.out) ? fs.readdirSync(h.out).sort() : []);
const pdfText = (file) => execFileSync("pdftotext", [file, "-"], { encoding: "utf8" });
const pdfPages = (file) => Number(/Pages:\s+(\d+)/.exec(execFileSync("pdfinfo", [file], { encoding: "utf8" }))[1]);

function firstPagePicture(file, name) {
  fs.mkdirSync(SHOTS, { recursive: true });
  execFileSync("pdftoppm", ["-png", "-r", "70", "-f", "1", "-l", "1", "-singlefile", file, path.join(SHOTS, name)]);
}

const homes = [];
after(async () => {
  for (const h of homes) await stopApp(h);
});

// A home whose browser stand-in passes PDF runs on to the real Chromium; window starts end there.
// With `browser: false` no browser is found, and the first window goes to xdg-open.
async function app({ browser = true } = {}) {
  const h = await start(makeHome("zemrilo-pdf-", { prefs: { accepted: true }, pdf: true, browser }), { own: true });
  homes.push(h);
  return h;
}

let real;

test("the sample's trip form as six personal copies gives one PDF with every name, in Hebrew letters", async () => {
  real = await app();
  const d = Core.sample();
  const form = d.forms[0];
  const job = { data: d, form, personal: true, copies: 1 };
  const r = await api(real, "/api/pdf", { name: form.title, data: job, parts: [] });
  assert.equal(r.status, 200, JSON.stringify(r.json));
  const file = path.join(real.out, form.title + ".pdf");
  assert.deepEqual(r.json, { path: file });
  assert.deepEqual(outFiles(real), [form.title + ".pdf"]);
  assert.equal(fs.readFileSync(file).subarray(0, 5).toString(), "%PDF-");
  assert.equal(pdfPages(file), 6);

  const text = pdfText(file);
  const names = Core.names(form);
  assert.equal(names.length, 6);
  for (const nm of names) assert.ok(text.includes(nm), "missing " + nm);
  assert.ok(text.includes(form.title), "missing the title");
  assert.ok(text.includes("ספח להחזרה"));
  // Every font carries its glyphs: no empty boxes where a font was missing.
  const fonts = execFileSync("pdffonts", [file], { encoding: "utf8" }).split("\n").slice(2).filter(Boolean);
  assert.ok(fonts.length > 0);
  for (const f of fonts) assert.match(f, /\byes\s+(yes|no)\s+yes\s+\d+\s+\d+$/, "font not embedded with a Unicode map: " + f);
  assert.ok(fonts.some((f) => /Liberation|DejaVu|Culmus|Noto|Miriam|David|Frank/i.test(f)), fonts.join("\n"));

  // The browser ran headless on the job's page without auto=1, then the file was opened.
  const run = argsOf(real, "chromium").find((a) => a.some((x) => x.startsWith("--print-to-pdf=")));
  // It wrote under a temporary name in the output folder, which the whole file then left.
  assert.match(run[7], new RegExp("^--print-to-pdf=" + real.out.replace(/[.*+?^${}()|[\]\\]/g, "\\$&") + "/\\.Zemrilo-\\d+-[0-9a-f]{8}-\\d+\\.part\\.pdf\\.part\\.pdf$"));
  assert.ok(!fs.existsSync(run[7].slice("--print-to-pdf=".length)));
  assert.match(run[8], new RegExp("^" + real.base.replace(/\./g, "\\.") + "/kit\\?job=[0-9a-f]{20}$"));
  await until("the file to be opened", () => argsOf(real, "xdg-open").some((a) => a[0] === file), 15000);
  firstPagePicture(file, "pdf-trip-page1");
});

test("a half-page job of four names gives two pages", async () => {
  const form = Core.form({
    title: "אישור השתתפות בחוג",
    intro: "הורים יקרים,\nהחוג יתקיים בימי שלישי בשעה ___________ באולם בית הספר.",
    half: true,
    names: "אבי כהן\nבני לוי\nגדי מזרחי\nדני פרץ",
    fields: [
      { type: "line", label: "שם התלמיד", name: true, half: true },
      { type: "line", label: "כיתה", half: true },
      { type: "yesno", label: "מאשר השתתפות" },
      { type: "sign", label: "חתימת ההורה" },
    ],
  });
  const settings = Core.sample().settings;
  const r = await api(real, "/api/pdf", { name: form.title, data: { data: { settings }, form, personal: true }, parts: [] });
  assert.equal(r.status, 200, JSON.stringify(r.json));
  assert.equal(pdfPages(r.json.path), 2);
  const text = pdfText(r.json.path);
  for (const nm of Core.names(form)) assert.ok(text.includes(nm), "missing " + nm);
  firstPagePicture(r.json.path, "pdf-half-page1");
});

test("two exports of one title at the same moment give two files, each through its own temporary file", async () => {
  const form = Core.form({ title: "X", fields: [{ type: "line", label: "שם" }] });
  const body = { name: "X", data: { form, copies: 1 }, parts: [] };
  const [a, b] = await Promise.all([api(real, "/api/pdf", body), api(real, "/api/pdf", body)]);
  assert.equal(a.status, 200, JSON.stringify(a.json));
  assert.equal(b.status, 200, JSON.stringify(b.json));
  assert.deepEqual([a.json.path, b.json.path].sort(), [path.join(real.out, "X (2).pdf"), path.join(real.out, "X.pdf")]);
  for (const f of ["X.pdf", "X (2).pdf"]) {
    const bytes = fs.readFileSync(path.join(real.out, f));
    assert.ok(bytes.length >= 500 && bytes.subarray(0, 5).toString() === "%PDF-", f);
  }
  // Each of the two wrote a temporary of its own in the output folder, and none of them stays.
  const temps = argsOf(real, "chromium").flat().filter((x) => x.startsWith("--print-to-pdf=")).slice(-2);
  assert.equal(new Set(temps).size, 2, temps.join(", "));
  for (const t of temps) assert.equal(path.dirname(t.slice("--print-to-pdf=".length)), real.out);
  assert.ok(!outFiles(real).some((f) => f.endsWith(".part.pdf")), outFiles(real).join(", "));

  // A third export of the title takes the next number.
  const c = await api(real, "/api/pdf", body);
  assert.equal(c.json.path, path.join(real.out, "X (3).pdf"));
});

test("without any browser the export gives the first message and writes nothing", async () => {
  await stopApp(homes.pop());
  const h = await app({ browser: false });
  const r = await api(h, "/api/pdf", { name: "טיול", data: { form: { title: "טיול" } }, parts: [] });
  assert.equal(r.status, 400);
  assert.deepEqual(r.json, { error: NO_BROWSER });
  assert.deepEqual(outFiles(h), []);
  assert.equal(argsOf(h, "xdg-open").filter((a) => !a[0].startsWith("http://")).length, 0, "nothing was opened");
  // The program goes on serving.
  assert.equal((await api(h, "/api/ping", {})).status, 200);
});

// Gone, or a zombie nobody has reaped yet: either way it no longer runs.
function ended(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2)[0] === "Z";
  } catch {
    return true;
  }
}

test("exports go through one browser kept running: tagged, the same pages as the one-process run, and it ends with the program", async () => {
  await stopApp(homes.pop());
  const h = await start(makeHome("zemrilo-pdf-", { prefs: { accepted: true }, warm: true }), { own: true });
  homes.push(h);
  const d = Core.sample();
  d.settings.logo = "data:image/png;base64," + fs.readFileSync(path.join(SRC, "web/ui/logo.png")).toString("base64");
  const form = d.forms[0];
  const job = { data: d, form, personal: true, copies: 1 };
  for (const name of ["first", "second"]) {
    const r = await api(h, "/api/pdf", { name, data: job, parts: [] });
    assert.equal(r.status, 200, JSON.stringify(r.json));
  }
  const runs = argsOf(h, "chromium").filter((a) => !a.some((x) => x.startsWith("--app=")));
  assert.equal(runs.length, 1, JSON.stringify(runs));
  assert.ok(runs[0].includes("--remote-debugging-pipe") && !runs[0].some((x) => x.startsWith("--remote-debugging-port")));
  const warmFile = path.join(h.out, "second.pdf");
  assert.match(execFileSync("pdfinfo", [warmFile], { encoding: "utf8" }), /Tagged:\s+yes/);
  assert.equal(pdfPages(warmFile), 6);

  // The same job printed as every export was printed before: the pages must be the same pictures.
  const print = await api(h, "/api/print", { data: job, parts: [] });
  assert.equal(print.status, 200);
  const kit = await until("the copies window", () => argsOf(h, "chromium").map((a) => a.find((x) => x.startsWith("--app=") && x.includes("/kit?"))).find(Boolean));
  const url = h.base + "/kit?job=" + new URL(kit.slice(6)).searchParams.get("job");
  const oneRun = path.join(h.root, "one-process.pdf");
  const args = ["--headless=new", "--disable-gpu", "--no-first-run", "--no-pdf-header-footer",
    "--user-data-dir=" + path.join(h.root, "one-process-profile"), "--run-all-compositor-stages-before-draw",
    "--virtual-time-budget=8000", "--print-to-pdf=" + oneRun, url];
  if (process.getuid() === 0) args.push("--no-sandbox");
  execFileSync("/usr/bin/chromium", args, { stdio: "ignore", env: h.env });
  const pictures = (file, name) => {
    execFileSync("pdftoppm", ["-png", "-r", "60", file, path.join(h.root, name)]);
    return fs.readdirSync(h.root).filter((f) => f.startsWith(name + "-") && f.endsWith(".png")).sort()
      .map((f) => fs.readFileSync(path.join(h.root, f)));
  };
  const warmPages = pictures(warmFile, "pages-warm"), onePages = pictures(oneRun, "pages-one");
  assert.equal(warmPages.length, 6);
  assert.equal(onePages.length, 6);
  warmPages.forEach((p, i) => assert.ok(p.equals(onePages[i]), "page " + (i + 1) + " differs"));

  // Its pipes close with the program, and it goes with them.
  // The stand-in's record is named for its process, which became the browser.
  const record = fs.readdirSync(h.log).find((f) => f.startsWith("chromium-") &&
    fs.readFileSync(path.join(h.log, f), "utf8").includes("--remote-debugging-pipe"));
  const pid = Number(record.split("-").pop());
  assert.ok(pid > 0 && !ended(pid), "the browser kept running is not running");
  await stop(h);
  await until("the browser to end with the program", () => ended(pid), 10000);
});
