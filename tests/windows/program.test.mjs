// The real zemrilo.exe under Wine, as its users run it on Windows: the start on the preferred port
// with its window in Edge, saves with Hebrew titles in the roaming AppData folder and their daily
// backup, exports into Documents\Zemrilo, and the hand-over to a second start.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { until } from "../lib/program.mjs";
import { PORT, win, installEdge, edgeCalls, opened, start, launch, api, stop, within, unixPath } from "../lib/wine_program.mjs";

let run, token;
before(async () => {
  installEdge();
  ({ run, token } = await start());
});
after(async () => { await stop(run); });

const today = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};

test("it serves its page on 127.0.0.1:47958 and opens it in Edge with exactly the window arguments", async () => {
  const calls = await until("the window", () => (edgeCalls().length ? edgeCalls() : null));
  assert.deepEqual(calls[0], [
    `--app=http://127.0.0.1:${PORT}/`,
    `--user-data-dir=${win.user}\\AppData\\Local\\Lumekrastin\\window`,
    "--no-first-run",
    "--no-default-browser-check",
    "--disable-features=Translate",
    "--autoplay-policy=no-user-gesture-required",
    "--window-size=1400,900",
  ]);
  assert.deepEqual(opened(), [], "no default browser besides Edge");
});

test("saves with Hebrew titles land in AppData, are read back, and the first of the day is the backup", async () => {
  const first = { forms: [{ title: "אישור יציאה לטיול" }], cur: 0, settings: { school: "תלמוד תורה" } };
  const second = { forms: [{ title: "טופס הרשמה" }, { title: "אישור יציאה לטיול" }], cur: 1, settings: {} };
  assert.equal((await api(token, "/api/data", first)).json.ok, true);
  assert.equal((await api(token, "/api/data", second)).json.ok, true);
  const state = await api(token, "/api/state");
  assert.deepEqual(state.json.data, second);
  assert.equal(state.json.docs, `${win.user}\\Documents\\Zemrilo`);
  assert.equal(fs.readFileSync(path.join(win.roaming, "data.json"), "utf8"), JSON.stringify(second));
  assert.equal(fs.readFileSync(path.join(win.roaming, "backups", `data-${today()}.json`), "utf8"), JSON.stringify(first));
  assert.deepEqual(fs.readdirSync(win.roaming).sort(), ["backups", "data.json"], "no temporary file left");
  const backups = await api(token, "/api/backups");
  assert.equal(backups.json.length, 1);
  assert.deepEqual((await api(token, "/api/backupread", { day: today() })).json, first);
});

test("the preferences are written byte for byte, with no CR before the line ends", async () => {
  assert.deepEqual((await api(token, "/api/accept", {})).json, { ok: true });
  const bytes = fs.readFileSync(path.join(win.roaming, "prefs.json"), "latin1");
  assert.equal(bytes, '{\n "accepted": true\n}');
});

test("Word, CSV and backup files with Hebrew names go into Documents\\Zemrilo whole, numbered when taken", async () => {
  const doc = { title: "אישור טיול", credit: "c", blocks: [{ t: "p", runs: [{ text: "שלום לכם" }] }] };
  const word = await api(token, "/api/docx", { name: "אישור/טיול: \"א\"", doc });
  assert.equal(word.status, 200, word.text);
  assert.equal(word.json.path, `${win.user}\\Documents\\Zemrilo\\אישור טיול א.docx`);
  const again = await api(token, "/api/docx", { name: "אישור טיול א", doc });
  assert.equal(again.json.path, `${win.user}\\Documents\\Zemrilo\\אישור טיול א (2).docx`);
  // A reader's view of the package: every entry's checksum holds, and the body has the Hebrew text.
  const xml = execFileSync("python3", ["-c", `
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
sys.stdout.write(z.read("word/document.xml").decode("utf-8"))`, unixPath(word.json.path)], { encoding: "utf8" });
  assert.match(xml, /שלום לכם/);

  const csv = await api(token, "/api/csv", { name: "רשימת תלמידים", text: "שם,כיתה\nדנה,ג\n" });
  assert.equal(csv.json.path, `${win.user}\\Documents\\Zemrilo\\רשימת תלמידים.csv`);
  assert.deepEqual(fs.readFileSync(unixPath(csv.json.path)),
    Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from("שם,כיתה\nדנה,ג\n")]));

  const backup = await api(token, "/api/backupfile", { name: "גיבוי", data: { forms: [] } });
  assert.equal(backup.json.path, `${win.user}\\Documents\\Zemrilo\\גיבוי.velto`);
  assert.equal(fs.readFileSync(unixPath(backup.json.path), "utf8"), '{"forms":[]}');
  assert.deepEqual(fs.readdirSync(win.out).sort(),
    ["אישור טיול א (2).docx", "אישור טיול א.docx", "גיבוי.velto", "רשימת תלמידים.csv"]);
});

test("a title that Windows keeps for a device is numbered like a name that is taken", async () => {
  const csv = await api(token, "/api/csv", { name: "con", text: "a,b" });
  assert.equal(csv.status, 200, csv.text);
  assert.equal(csv.json.path, `${win.user}\\Documents\\Zemrilo\\con (2).csv`);
  assert.deepEqual(fs.readFileSync(unixPath(csv.json.path)), Buffer.from("\xef\xbb\xbfa,b", "latin1"));
});

test("a print opens the copies page in an Edge window of 1000 by 800 that prints itself", async () => {
  const before = edgeCalls().length;
  assert.deepEqual((await api(token, "/api/print", { data: { form: {} }, parts: [] })).json, { ok: true });
  const args = await until("the print window", () => edgeCalls()[before] ?? null);
  assert.match(args[0], new RegExp(`^--app=http://127\\.0\\.0\\.1:${PORT}/kit\\?auto=1&job=[0-9a-f]{20}$`));
  assert.equal(args[1], `--user-data-dir=${win.user}\\AppData\\Local\\Lumekrastin\\window`);
  assert.equal(args.at(-1), "--window-size=1000,800");
  const kit = await fetch(args[0].slice("--app=".length));
  assert.equal(kit.status, 200);
});

test("a PDF export runs Edge headless with the nine arguments and keeps its file under the cleaned name", async () => {
  const before = edgeCalls().length;
  const pdf = await api(token, "/api/pdf", { name: "טופס: תשלום", data: { form: {} }, parts: [] });
  assert.equal(pdf.status, 200, pdf.text);
  assert.equal(pdf.json.path, `${win.user}\\Documents\\Zemrilo\\טופס תשלום.pdf`);
  const args = edgeCalls()[before];
  const url = args[8];
  assert.match(url, new RegExp(`^http://127\\.0\\.0\\.1:${PORT}/kit\\?job=[0-9a-f]{20}$`));
  assert.deepEqual(args, [
    "--headless=new",
    "--disable-gpu",
    "--no-first-run",
    "--no-pdf-header-footer",
    `--user-data-dir=${win.user}\\AppData\\Local\\Lumekrastin\\print`,
    "--run-all-compositor-stages-before-draw",
    "--virtual-time-budget=8000",
    args[7],
    url,
  ]);
  // The browser writes under a temporary name in the output folder; only the whole file takes its
  // real name, and the temporary is gone.
  const temporary = args[7].slice("--print-to-pdf=".length);
  assert.equal(path.win32.dirname(temporary), `${win.user}\\Documents\\Zemrilo`);
  assert.match(path.win32.basename(temporary), /^\.Zemrilo-\d+-[0-9a-f]{8}-\d+\.part\.pdf\.part\.pdf$/);
  assert.ok(fs.statSync(unixPath(pdf.json.path)).size >= 500);
  assert.equal(fs.existsSync(unixPath(temporary)), false);
  assert.deepEqual(fs.readdirSync(win.out).filter((n) => n.startsWith(".")), []);
});

test("a link opens in the default browser through the shell, as one argument", async () => {
  const url = "https://quorvell.example/a b?c=\"d\"&e";
  assert.deepEqual((await api(token, "/api/link", { url })).json, { ok: true });
  const [got] = await until("the browser", () => (opened().length ? opened() : null));
  // Wine's shell hands it on with the space and the quotes percent-encoded.
  assert.equal(decodeURI(got), url);
});

test("a second start opens one more window onto the running copy and ends at once", async () => {
  const windows = edgeCalls().filter((a) => a[0].startsWith("--app=")).length;
  const second = launch();
  const ended = await within(second.exited, 30000);
  assert.ok(ended, "the second copy is still running");
  assert.equal(ended.code, 0);
  const apps = await until("the second window", () => {
    const now = edgeCalls().filter((a) => a[0].startsWith("--app="));
    return now.length > windows ? now : null;
  });
  assert.equal(apps.length, windows + 1);
  assert.equal(apps.at(-1)[0], `--app=http://127.0.0.1:${PORT}/`);
  assert.equal((await api(token, "/api/ping")).status, 200, "the first copy goes on serving");
});
