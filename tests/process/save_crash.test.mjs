// The real program killed with SIGKILL at random moments while windows keep saving: every time,
// data.json (and the day's backup) must be one whole document that was sent, byte for byte.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";

const BIN = process.env.ZEMRILO_BIN;
const ROUNDS = 40;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function makeHome() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "zemrilo-crash-"));
  const h = {
    root,
    home: path.join(root, "home"),
    bin: path.join(root, "bin"),
    window: path.join(root, "window-args"),
  };
  h.config = path.join(h.home, ".config");
  h.app = path.join(h.config, "Lumekrastin");
  for (const d of [h.home, h.bin]) fs.mkdirSync(d, { recursive: true });
  // The window is never shown: the stand-in only tells the address the program serves on.
  const browser = ["#!/bin/sh", `printf '%s\\n' "$@" > '${h.window}.tmp' && mv '${h.window}.tmp' '${h.window}'`, "exit 0", ""];
  fs.writeFileSync(path.join(h.bin, "chromium"), browser.join("\n"), { mode: 0o755 });
  for (const tool of ["xdg-open", "gdbus"]) fs.writeFileSync(path.join(h.bin, tool), "#!/bin/sh\nexit 0\n", { mode: 0o755 });
  return h;
}

function request(port, method, pathname, { token, body } = {}) {
  return new Promise((resolve, reject) => {
    const headers = { Host: "127.0.0.1:" + port };
    if (token) headers["X-Token"] = token;
    if (body !== undefined) headers["Content-Type"] = "application/json";
    const req = http.request({ host: "127.0.0.1", port, method, path: pathname, headers, agent: false }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode, body: Buffer.concat(chunks).toString("utf8") }));
      res.on("error", reject);
    });
    req.on("error", reject);
    req.end(body);
  });
}

async function until(what, fn, ms = 15000) {
  const end = Date.now() + ms;
  for (;;) {
    const got = await fn();
    if (got) return got;
    if (Date.now() > end) throw new Error("timed out waiting for " + what);
    await sleep(25);
  }
}

function start(h) {
  fs.rmSync(h.window, { force: true });
  const env = {
    ...process.env,
    HOME: h.home,
    XDG_CONFIG_HOME: h.config,
    XDG_CACHE_HOME: path.join(h.home, ".cache"),
    XDG_DOCUMENTS_DIR: path.join(h.home, "Documents"),
    PATH: h.bin + ":" + process.env.PATH,
  };
  const child = spawn(BIN, [], { env, stdio: "ignore" });
  const exited = new Promise((r) => child.on("exit", (code, signal) => r({ code, signal })));
  return { child, exited };
}

async function serving(h) {
  const args = await until("the window address", () => fs.existsSync(h.window) && fs.readFileSync(h.window, "utf8"));
  const app = args.split("\n").find((a) => a.startsWith("--app=http://127.0.0.1:"));
  assert.ok(app, "window opened with " + args);
  const port = Number(app.slice("--app=http://127.0.0.1:".length).split("/")[0]);
  const page = await request(port, "GET", "/");
  assert.equal(page.status, 200);
  const mark = 'var TOKEN = "';
  const at = page.body.indexOf(mark);
  assert.ok(at >= 0, "the page carries its token");
  const token = page.body.slice(at + mark.length, page.body.indexOf('"', at + mark.length));
  assert.match(token, /^[0-9a-f]{48}$/);
  return { port, token };
}

let serial = 0;
function newDocument() {
  serial += 1;
  // Sizes up to about 1.5 MB, so a kill often lands in the middle of writing one.
  const size = Math.floor(Math.random() * 1500000);
  return JSON.stringify({ forms: [{ title: "טופס " + serial, body: "א".repeat(size / 2) }], cur: serial });
}

// Must be one whole document from the sent ones, or no file at all when nothing was saved yet.
function checkStored(file, sent, what) {
  if (!fs.existsSync(file)) return null;
  const bytes = fs.readFileSync(file, "utf8");
  assert.doesNotThrow(() => JSON.parse(bytes), what + " is valid JSON (" + bytes.length + " bytes)");
  assert.ok(sent.has(bytes), what + " equals one of the sent documents");
  return bytes;
}

// Starts the program and waits until it serves this home. Another copy holding the preferred port
// takes the start over, so then the port is awaited and the start tried again.
async function startServing(h) {
  const docs = path.join(h.home, "Documents", "Zemrilo");
  const end = Date.now() + 180000;
  for (;;) {
    const run = start(h);
    const { port, token } = await serving(h);
    const state = await request(port, "GET", "/api/state", { token });
    if (state.status === 200 && JSON.parse(state.body).docs === docs && run.child.exitCode === null) {
      return { run, port, token, state: JSON.parse(state.body) };
    }
    run.child.kill("SIGKILL");
    await run.exited;
    if (Date.now() > end) throw new Error("another copy of the program keeps the port " + port);
    await sleep(1000);
  }
}

test("kill -9 during a stream of saves always leaves a whole sent data.json", { timeout: 600000 }, async () => {
  assert.ok(BIN, "ZEMRILO_BIN names the built program");
  const h = makeHome();
  const sent = new Set();
  let kills = 0;
  try {
    for (let round = 0; round < ROUNDS; round++) {
      const { run, port, token, state } = await startServing(h);

      // What the last life left behind is what the new one serves.
      const before = checkStored(path.join(h.app, "data.json"), sent, "data.json at start");
      assert.deepEqual(state.data, before === null ? null : JSON.parse(before));

      let stop = false;
      let firstSaved;
      const saved = new Promise((r) => (firstSaved = r));
      const saver = async () => {
        while (!stop) {
          const doc = newDocument();
          sent.add(doc);
          try {
            const got = await request(port, "POST", "/api/data", { token, body: doc });
            if (got.status === 200) firstSaved();
            else assert.fail("save answered " + got.status + " " + got.body);
          } catch {
            return; // the process is gone
          }
        }
      };
      const savers = [saver(), saver(), saver()];
      await saved;
      await sleep(Math.random() * 300);
      run.child.kill("SIGKILL");
      const end = await run.exited;
      stop = true;
      await Promise.all(savers);
      assert.equal(end.signal, "SIGKILL", "the program was killed, not ended by itself");
      kills++;

      checkStored(path.join(h.app, "data.json"), sent, "data.json after kill " + kills);
      const backups = path.join(h.app, "backups");
      for (const name of fs.existsSync(backups) ? fs.readdirSync(backups) : []) {
        if (name.endsWith(".json")) checkStored(path.join(backups, name), sent, "backup " + name);
      }
    }
    assert.equal(kills, ROUNDS);
    assert.ok(fs.existsSync(path.join(h.app, "data.json")));
  } finally {
    fs.rmSync(h.root, { recursive: true, force: true });
  }
});
