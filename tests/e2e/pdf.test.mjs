// PDF export through the real program and Debian's Chromium, headless: what comes out, how it is
// named, and what the user is told when there is no browser.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const require = createRequire(import.meta.url);
const SRC = process.env.ZEMRILO_SOURCE_DIR || path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
const Core = require(path.join(SRC, "web/core/core.js"));
const BIN = process.env.ZEMRILO_BIN;
const SHOTS = process.env.ZEMRILO_SHOTS || path.join(os.tmpdir(), "zemrilo-pdf-shots");
const NO_BROWSER = 'לשמירה כ-PDF צריך את הדפדפן Edge שמגיע עם ווינדוס. אפשר להשתמש ב"הדפסה" ולבחור שם "Microsoft Print to PDF".';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(what, fn, ms = 15000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error("timed out waiting for " + what);
    await sleep(50);
  }
}

// A temporary home. The browser stand-in records every call; PDF runs go on to the real Chromium,
// window starts end there. Without a browser only xdg-open is on PATH.
function makeHome({ browser = true } = {}) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "zemrilo-pdf-"));
  const h = { root, bin: path.join(root, "bin"), log: path.join(root, "calls"), docs: path.join(root, "Documents") };
  h.out = path.join(h.docs, "Zemrilo");
  for (const d of [h.bin, h.log, h.docs, path.join(root, "config", "Lumekrastin")]) fs.mkdirSync(d, { recursive: true });
  fs.writeFileSync(path.join(root, "config", "Lumekrastin", "prefs.json"), '{"accepted":true}');
  for (const name of browser ? ["chromium", "xdg-open"] : ["xdg-open"]) {
    const p = path.join(h.bin, name);
    fs.writeFileSync(p, [
      "#!/bin/sh",
      `f="${h.log}/${name}-$(/bin/date +%s%N)-$$"`,
      'printf "%s\\n" "$@" > "$f.tmp" && /bin/mv "$f.tmp" "$f"',
      name === "chromium" ? 'case "$*" in *--print-to-pdf=*) exec /usr/bin/chromium "$@";; esac' : "",
      "exit 0",
      "",
    ].join("\n"));
    fs.chmodSync(p, 0o755);
  }
  h.path = browser ? h.bin + ":/usr/bin:/bin" : h.bin;
  return h;
}

function calls(h, name) {
  return fs.readdirSync(h.log)
    .filter((f) => f.startsWith(name + "-") && !f.endsWith(".tmp"))
    .sort((a, b) => (BigInt(a.split("-")[1]) < BigInt(b.split("-")[1]) ? -1 : 1))
    .map((f) => fs.readFileSync(path.join(h.log, f), "utf8").replace(/\n$/, "").split("\n"));
}

// The address of the first window: an application window, or the default browser without one.
function firstWindow(h) {
  for (const a of calls(h, "chromium")) {
    const app = a.find((x) => x.startsWith("--app="));
    if (app && !app.includes("/kit")) return app.slice(6);
  }
  for (const a of calls(h, "xdg-open")) if (a[0].startsWith("http://")) return a[0];
  return null;
}

// Starts the program; when the port is held by another copy it hands over and ends, so wait and retry.
async function startApp(h) {
  const env = {
    HOME: h.root,
    XDG_CONFIG_HOME: path.join(h.root, "config"),
    XDG_CACHE_HOME: path.join(h.root, "cache"),
    XDG_DOCUMENTS_DIR: h.docs,
    TMPDIR: h.root,
    PATH: h.path,
    LANG: "C.UTF-8",
  };
  for (let attempt = 0; attempt < 30; attempt++) {
    for (const f of fs.readdirSync(h.log)) fs.rmSync(path.join(h.log, f));
    const proc = spawn(BIN, [], { env, stdio: "ignore" });
    const exited = new Promise((r) => proc.on("exit", r));
    const url = await until("the first window", () => (proc.exitCode !== null ? "exited" : firstWindow(h)));
    await sleep(300);
    if (url !== "exited" && proc.exitCode === null) {
      h.proc = proc;
      h.exited = exited;
      h.base = url.replace(/\/$/, "");
      const page = await (await fetch(h.base + "/")).text();
      const at = page.indexOf('var TOKEN = "');
      h.token = page.slice(at + 13, at + 13 + 48);
      return h;
    }
    await exited;
    await sleep(2000);
  }
  throw new Error("the program never got a port of its own");
}

async function stopApp(h) {
  if (h.proc && h.proc.exitCode === null) {
    h.proc.kill("SIGKILL");
    await h.exited;
  }
  fs.rmSync(h.root, { recursive: true, force: true });
}

async function api(h, p, body) {
  const res = await fetch(h.base + p, {
    method: "POST",
    headers: { "X-Token": h.token, "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  return { status: res.status, json: await res.json().catch(() => null) };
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

async function app(opts) {
  const h = await startApp(makeHome(opts));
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
  const run = calls(real, "chromium").find((a) => a.some((x) => x.startsWith("--print-to-pdf=")));
  assert.equal(run[7], "--print-to-pdf=" + file + ".part.pdf");
  assert.match(run[8], new RegExp("^" + real.base.replace(/\./g, "\\.") + "/kit\\?job=[0-9a-f]{20}$"));
  await until("the file to be opened", () => calls(real, "xdg-open").some((a) => a[0] === file));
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
  const temps = calls(real, "chromium").flat().filter((x) => x.startsWith("--print-to-pdf=") && x.includes("/X"));
  assert.deepEqual(temps.sort(), [
    "--print-to-pdf=" + path.join(real.out, "X (2).pdf.part.pdf"),
    "--print-to-pdf=" + path.join(real.out, "X.pdf.part.pdf"),
  ]);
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
  assert.equal(calls(h, "xdg-open").filter((a) => !a[0].startsWith("http://")).length, 0, "nothing was opened");
  // The program goes on serving.
  assert.equal((await api(h, "/api/ping", {})).status, 200);
});
