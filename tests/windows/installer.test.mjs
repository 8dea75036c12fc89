// zemrilo-setup.exe under Wine: a silent per-user install, its shortcuts and its entry in the list
// of programs, the installed program serving, and a silent uninstall that keeps the user's forms.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { until } from "../lib/program.mjs";
import { win, installEdge, start, api, stop, unixPath } from "../lib/wine_program.mjs";

const installed = `${win.user}\\AppData\\Local\\Programs\\Zemrilo`;
const program = `${installed}\\zemrilo.exe`;
const shortcuts = [
  `${win.user}\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Zemrilo.lnk`,
  `${win.user}\\Desktop\\Zemrilo.lnk`,
];
const entry = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zemrilo";
const wine = (...args) => execFileSync("wine", args, { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });

// Whether a shortcut file names the program as its target (the shell keeps the path in ANSI or UTF-16).
const pointsAt = (lnk, target) => {
  const bytes = fs.readFileSync(unixPath(lnk));
  return bytes.includes(Buffer.from(target, "latin1")) || bytes.includes(Buffer.from(target, "utf16le"));
};

test("a silent install puts the program, its shortcuts and its uninstaller in place, and it serves", async () => {
  wine(process.env.ZEMRILO_SETUP, "/S");
  assert.ok(fs.existsSync(unixPath(program)), "the program is installed");
  assert.deepEqual(fs.readFileSync(unixPath(program)), fs.readFileSync(process.env.ZEMRILO_EXE));
  for (const lnk of shortcuts) assert.ok(pointsAt(lnk, program), `${lnk} points at the program`);
  const listed = wine("reg", "query", entry);
  assert.match(listed, /DisplayName\s+REG_SZ\s+Zemrilo/);
  assert.match(listed, /Publisher\s+REG_SZ\s+Quorvell/);
  assert.match(listed, /DisplayVersion\s+REG_SZ\s+1\.0\.0/);
  assert.ok(listed.includes(`"${installed}\\uninstall.exe"`), listed);

  installEdge();
  const { run, token } = await start(unixPath(program));
  try {
    assert.equal((await api(token, "/api/data", { forms: [{ title: "טופס שנשמר" }], cur: 0, settings: {} })).json.ok, true);
    // Installing again while the program runs puts the new program in place all the same.
    wine(process.env.ZEMRILO_SETUP, "/S");
    assert.deepEqual(fs.readFileSync(unixPath(program)), fs.readFileSync(process.env.ZEMRILO_EXE));
    assert.equal((await api(token, "/api/ping")).status, 200, "the running copy goes on");
  } finally {
    await stop(run);
  }
  wine(process.env.ZEMRILO_SETUP, "/S");
  assert.equal(fs.existsSync(unixPath(`${installed}\\zemrilo.old`)), false, "the next install removes the old file");

  wine(`${installed}\\uninstall.exe`, "/S");
  // The uninstaller works on from a copy of itself, after the one started has ended.
  await until("the uninstall", () => !fs.existsSync(unixPath(installed)), 120000);
  for (const lnk of shortcuts) assert.equal(fs.existsSync(unixPath(lnk)), false, `${lnk} is gone`);
  assert.throws(() => wine("reg", "query", entry), "the entry is gone from the list of programs");
  assert.deepEqual(JSON.parse(fs.readFileSync(path.join(win.roaming, "data.json"), "utf8")),
    { forms: [{ title: "טופס שנשמר" }], cur: 0, settings: {} }, "the user's forms stay");
});
